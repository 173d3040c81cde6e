#include "platform/foundation/URLSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/foundation/NSURLError.h"
#include "platform/runtime/ProgrammingError.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The longest the pump sleeps in one poll, so that other blocks on the delegate queue get a turn.
constexpr std::chrono::milliseconds kMaxPollWait{100};

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

NSError urlError(long code, std::string description, std::string reason = {}) {
  return NSError(NSURLErrorDomain, code, std::move(description), std::move(reason));
}

NSError cancelledError() {
  return urlError(NSURLErrorCancelled, "cancelled");
}

NSError timedOutError() {
  return urlError(NSURLErrorTimedOut, "The request timed out.");
}

NSError errorForCurl(CURLcode code, const char* detail) {
  std::string reason = (detail && *detail) ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return urlError(NSURLErrorUnsupportedURL, "unsupported URL", reason);
    case CURLE_URL_MALFORMAT:
      return urlError(NSURLErrorBadURL, "bad URL", reason);
    case CURLE_COULDNT_RESOLVE_HOST:
      return urlError(NSURLErrorCannotFindHost,
                      "A server with the specified hostname could not be found.", reason);
    case CURLE_COULDNT_CONNECT:
      return urlError(NSURLErrorCannotConnectToHost, "Could not connect to the server.", reason);
    case CURLE_OPERATION_TIMEDOUT:
      return urlError(NSURLErrorTimedOut, "The request timed out.", reason);
    case CURLE_PEER_FAILED_VERIFICATION:
      return urlError(NSURLErrorServerCertificateUntrusted,
                      "The certificate for this server is invalid.", reason);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
      return urlError(NSURLErrorSecureConnectionFailed,
                      "An SSL error has occurred and a secure connection to the server cannot be "
                      "made.",
                      reason);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return urlError(NSURLErrorNetworkConnectionLost, "The network connection was lost.", reason);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return urlError(NSURLErrorBadServerResponse, "The server's response could not be read.",
                      reason);
    default:
      return urlError(NSURLErrorUnknown, "An unknown error occurred.", reason);
  }
}

// A header that would break the request's framing is never sent.
bool isSendableHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c == ':' || c == 0x7f) return false;
  }
  for (unsigned char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

std::string trim(std::string s) {
  auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

}  // namespace

// One running load. Lives on the delegate queue only.
struct URLSessionTransfer {
  std::shared_ptr<URLSessionTask> task;
  URLSession* session = nullptr;
  NSURLSessionDataDelegate* delegate = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  std::chrono::steady_clock::duration timeout{};
  SteadyTime lastActivity{};
  curl_off_t uploaded = 0;
  bool timedOut = false;
  bool responseSeen = false;
  long status = 0;
  std::vector<std::pair<std::string, std::string>> responseHeaders;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~URLSessionTransfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  bool idleTooLong(SteadyTime now) const { return now - lastActivity >= timeout; }

  void publishResponse() {
    if (responseSeen) return;
    responseSeen = true;
    task->setResponse(URLResponse(status, responseHeaders));
  }

  // Returns false when the task is cancelled and the data was not delivered.
  bool deliver(std::string_view data) {
    return task->deliverUnlessCancelled([&] {
      if (!data.empty() && delegate) {
        delegate->didReceiveData(*session, static_cast<URLSessionDataTask&>(*task), data);
      }
    });
  }
};

struct URLSession::Engine {
  CURLM* multi = nullptr;
  std::shared_ptr<NSURLSessionDataDelegate> delegate;
  // The members below belong to the delegate queue.
  std::unordered_map<CURL*, std::unique_ptr<URLSessionTransfer>> transfers;
  bool pumping = false;
  std::atomic<std::uint64_t> nextIdentifier{1};
  std::atomic<bool> invalidated{false};

  ~Engine() {
    transfers.clear();
    if (multi) curl_multi_cleanup(multi);
  }
};

namespace {

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<URLSessionTransfer*>(user);
  size_t n = size * count;
  t->lastActivity = std::chrono::steady_clock::now();
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 100 Continue, say) starts the header over.
    t->responseHeaders.clear();
    auto firstSpace = line.find(' ');
    t->status = firstSpace == std::string::npos ? 0 : std::atol(line.c_str() + firstSpace + 1);
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    t->responseHeaders.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  } else if (trim(line).empty() && t->status >= 200) {
    t->publishResponse();
  }
  return n;
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<URLSessionTransfer*>(user);
  size_t n = size * count;
  t->lastActivity = std::chrono::steady_clock::now();
  t->publishResponse();
  // A cancelled task gets no more data: stop the transfer here.
  return t->deliver(std::string_view(data, n)) ? n : 0;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<URLSessionTransfer*>(user);
  auto now = std::chrono::steady_clock::now();
  if (ulnow > t->uploaded) {
    t->uploaded = ulnow;
    t->lastActivity = now;
  }
  if (t->task->isCancelled()) return 1;
  if (t->idleTooLong(now)) {
    t->timedOut = true;
    return 1;
  }
  return 0;
}

}  // namespace

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(
    const URLSessionConfiguration& configuration,
    std::shared_ptr<NSURLSessionDataDelegate> delegate) {
  return std::make_shared<URLSession>(Private{}, configuration, std::move(delegate));
}

URLSession::URLSession(Private, const URLSessionConfiguration& configuration,
                       std::shared_ptr<NSURLSessionDataDelegate> delegate)
    : configuration_(configuration),
      queue_(DispatchQueue::makeSerial("URLSession delegate queue")),
      engine_(std::make_unique<Engine>()) {
  globalInit();
  engine_->multi = curl_multi_init();
  if (!engine_->multi) programmingError("URLSession: libcurl could not make a transfer handle");
  engine_->delegate = std::move(delegate);
}

URLSession::~URLSession() = default;

std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithRequest(const NSURLRequest& request) {
  if (engine_->invalidated.load()) {
    programmingError("URLSession: dataTaskWithRequest called on an invalidated session");
  }
  return std::make_shared<URLSessionDataTask>(sharedAs<URLSession>(), engine_->nextIdentifier++,
                                              request);
}

void URLSession::wakeUp() {
  curl_multi_wakeup(engine_->multi);
}

void URLSession::startTask(std::shared_ptr<URLSessionTask> task) {
  std::optional<std::string> caFile;
  if (const char* env = std::getenv("SSL_CERT_FILE"); env && *env) caFile = env;
  auto self = sharedAs<URLSession>();
  queue_->async([self, task = std::move(task), caFile = std::move(caFile)] {
    Engine& e = *self->engine_;
    auto finishNow = [&](const NSError& error) {
      if (task->markCompleted(error) && e.delegate) {
        e.delegate->didCompleteWithError(*self, *task, error);
      }
    };
    if (task->isCancelled() || e.invalidated.load()) return finishNow(cancelledError());

    auto t = std::make_unique<URLSessionTransfer>();
    t->task = task;
    t->session = self.get();
    t->delegate = e.delegate.get();
    const NSURLRequest& request = task->originalRequest();
    TimeInterval timeout = request.timeoutInterval() > 0 ? request.timeoutInterval()
                                                         : NSURLRequest::kDefaultTimeoutInterval;
    t->timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeout));
    t->lastActivity = std::chrono::steady_clock::now();

    for (const auto& [name, value] : request.allHTTPHeaderFields()) {
      if (!isSendableHeader(name, value)) {
        return finishNow(urlError(NSURLErrorUnknown,
                                  "The request has a header field that cannot be sent.", name));
      }
      t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    }
    // curl would otherwise wait for a 100 Continue before sending larger bodies.
    t->headers = curl_slist_append(t->headers, "Expect:");

    CURL* h = curl_easy_init();
    if (!h) return finishNow(urlError(NSURLErrorUnknown, "An unknown error occurred."));
    t->easy = h;
    curl_easy_setopt(h, CURLOPT_URL, request.url().absoluteString().c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (caFile) {
      curl_easy_setopt(h, CURLOPT_CAINFO, caFile->c_str());
      curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max(1.0, timeout * 1000.0)));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->headers);

    const std::string& method = request.HTTPMethod();
    if (request.HTTPBody()) {
      t->body = *request.HTTPBody();
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, t->body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
      if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    if (curl_multi_add_handle(e.multi, h) != CURLM_OK) {
      return finishNow(urlError(NSURLErrorUnknown, "An unknown error occurred."));
    }
    e.transfers.emplace(h, std::move(t));
    self->schedulePump();
  });
  wakeUp();
}

void URLSession::schedulePump() {
  if (engine_->pumping) return;
  engine_->pumping = true;
  queue_->async([self = sharedAs<URLSession>()] { self->pump(); });
}

// One turn of the transfers: move them on, deliver what ended, then wait briefly for the sockets
// and queue the next turn behind whatever else is waiting on the delegate queue.
void URLSession::pump() {
  Engine& e = *engine_;
  int running = 0;
  curl_multi_perform(e.multi, &running);

  std::vector<std::pair<CURL*, std::optional<NSError>>> ended;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(e.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    auto it = e.transfers.find(msg->easy_handle);
    if (it == e.transfers.end()) continue;
    URLSessionTransfer& t = *it->second;
    std::optional<NSError> error;
    if (t.task->isCancelled()) {
      error = cancelledError();
    } else if (t.timedOut) {
      error = timedOutError();
    } else if (msg->data.result != CURLE_OK) {
      error = errorForCurl(msg->data.result, t.errorBuffer);
    }
    ended.emplace_back(msg->easy_handle, std::move(error));
  }
  auto now = std::chrono::steady_clock::now();
  auto nextDeadline = now + kMaxPollWait;
  for (auto& [easy, t] : e.transfers) {
    bool alreadyEnded = std::any_of(ended.begin(), ended.end(),
                                    [easy = easy](const auto& p) { return p.first == easy; });
    if (alreadyEnded) continue;
    if (t->task->isCancelled()) {
      ended.emplace_back(easy, cancelledError());
    } else if (t->idleTooLong(now)) {
      ended.emplace_back(easy, timedOutError());
    } else {
      nextDeadline = std::min(nextDeadline, t->lastActivity + t->timeout);
    }
  }

  for (auto& [easy, error] : ended) {
    auto it = e.transfers.find(easy);
    std::unique_ptr<URLSessionTransfer> t = std::move(it->second);
    e.transfers.erase(it);
    curl_multi_remove_handle(e.multi, easy);
    if (!error) t->publishResponse();
    if (t->task->markCompleted(error) && e.delegate) {
      e.delegate->didCompleteWithError(*this, *t->task, error);
    }
  }

  if (e.transfers.empty()) {
    e.pumping = false;
    if (e.invalidated.load()) e.delegate.reset();
    return;
  }
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextDeadline - now);
  int waitMs = static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, kMaxPollWait.count()));
  curl_multi_poll(e.multi, nullptr, 0, waitMs, nullptr);
  queue_->async([self = sharedAs<URLSession>()] { self->pump(); });
}

void URLSession::invalidateAndCancel() {
  if (engine_->invalidated.exchange(true)) return;
  queue_->async([self = sharedAs<URLSession>()] {
    Engine& e = *self->engine_;
    for (auto& [easy, t] : e.transfers) t->task->cancel();
    // With transfers still running the pump lets go of the delegate after their completions.
    if (e.transfers.empty()) e.delegate.reset();
  });
  wakeUp();
}
