// The transport of URLSession over libcurl and OpenSSL, built as a module of its own that a
// session loads at its first task (see URLTransport.h).

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/NSURLError.h"
#include "platform/foundation/URLTransport.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The longest the pump sleeps in one poll, so that other blocks on the delegate queue get a turn.
constexpr std::chrono::milliseconds kMaxPollWait{100};
// How much is read from the socket at once beneath TLS: many small records come in one call.
constexpr long kTlsReadBufferBytes = 64 * 1024;
// Records handed out of the TLS buffer in one turn at most; the buffer bounds it anyway.
constexpr int kMaxBufferedReads = 4096;
// Bytes handed to the delegate in one turn at most: what the socket holds beyond waits there,
// so that a delegate that holds the transfer back holds back the service too.
constexpr std::size_t kMaxTurnBytes = 256 * 1024;
// What a response's header lines (informational responses included) may come to: a real one
// takes a few hundred bytes.
constexpr std::size_t kMaxResponseHeaderBytes = 64 * 1024;
// What the trailer of a chunked body may come to; it is read and dropped.
constexpr std::size_t kMaxTrailerBytes = 16 * 1024;

bool curlUsesOpenSsl() {
  static const bool openSsl = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version && std::string(info->ssl_version).rfind("OpenSSL", 0) == 0;
  }();
  return openSsl;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using NSError = URLTransportFailure;

NSError urlError(long code, std::string description, std::string reason = {}) {
  return NSError{code, std::move(description), std::move(reason)};
}

NSError cancelledError() {
  return urlError(NSURLErrorCancelled, "cancelled");
}

NSError timedOutError() {
  return urlError(NSURLErrorTimedOut, "The request timed out.");
}

NSError cutOffError(std::string reason) {
  return urlError(NSURLErrorNetworkConnectionLost,
                  "the answer was cut off: the connection ended before the service finished it",
                  std::move(reason));
}

std::string lowercased(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// `requestSent`: the request went out, so what failed is what the service sent back (libcurl
// names a response it cannot read after an error of its own kind: out of memory for a header
// too large, an unsupported protocol for a status line that is none).
NSError errorForCurl(CURLcode code, const char* detail, bool requestSent) {
  std::string reason = (detail && *detail) ? detail : curl_easy_strerror(code);
  if (requestSent) {
    switch (code) {
      case CURLE_OUT_OF_MEMORY:
#if LIBCURL_VERSION_NUM >= 0x080600
      case CURLE_TOO_LARGE:
#endif
        return urlError(NSURLErrorBadServerResponse,
                        "a header of the service's response is too large",
                        "longer than libcurl accepts");
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_WEIRD_SERVER_REPLY:
        return urlError(NSURLErrorBadServerResponse,
                        "the service's response has no valid status line", reason);
      case CURLE_BAD_CONTENT_ENCODING:
        return urlError(NSURLErrorCannotDecodeContentData,
                        "the service's response is encoded in a way that cannot be decoded",
                        reason);
      default:
        break;
    }
  }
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

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A chunked body as libcurl hands it over undecoded (libcurl still checks its syntax): the
// chunks' data goes on, sizes and trailer are dropped, and the last chunk is seen, so that an
// answer is whole even when its trailer is not read to its end.
class ChunkedBody {
 public:
  // Appends the data of the chunks in `raw` to `out`; false once the trailer is past its bound.
  bool feed(std::string_view raw, std::string& out) {
    std::size_t i = 0;
    while (i < raw.size()) {
      const char c = raw[i];
      switch (state_) {
        case State::size:
          if (int digit = hexValue(c); digit >= 0) {
            if (size_ >> 60 == 0) size_ = size_ * 16 + std::uint64_t(digit);
            ++i;
          } else {
            state_ = State::sizeLineEnd;
          }
          break;
        case State::sizeLineEnd:
          ++i;
          if (c == '\n') state_ = size_ == 0 ? State::trailer : State::data;
          break;
        case State::data: {
          const auto take = std::size_t(std::min<std::uint64_t>(size_, raw.size() - i));
          out.append(raw.substr(i, take));
          i += take;
          size_ -= take;
          if (size_ == 0) state_ = State::dataEnd;
          break;
        }
        case State::dataEnd:
          ++i;
          if (c == '\n') state_ = State::size;
          break;
        case State::trailer:
          trailerBytes_ += raw.size() - i;
          return trailerBytes_ <= kMaxTrailerBytes;
      }
    }
    return true;
  }
  bool sawLastChunk() const { return state_ == State::trailer; }

 private:
  enum class State { size, sizeLineEnd, data, dataEnd, trailer };
  State state_ = State::size;
  std::uint64_t size_ = 0;
  std::size_t trailerBytes_ = 0;
};

// Whether the peer's close_notify arrived on a TLS connection. Kept with the connection's SSL
// (which may outlive a transfer when the connection is reused) and with the transfer that reads.
struct TlsCloseNotify {
  std::atomic<bool> received{false};
};

int closeNotifyIndex() {
  static const int index = SSL_get_ex_new_index(
      0, nullptr, nullptr, nullptr, [](void*, void* p, CRYPTO_EX_DATA*, int, long, void*) {
        delete static_cast<std::shared_ptr<TlsCloseNotify>*>(p);
      });
  return index;
}

void onTlsInfo(const SSL* ssl, int where, int value) {
  if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (value & 0xff) != SSL3_AD_CLOSE_NOTIFY) {
    return;
  }
  auto* watch =
      static_cast<std::shared_ptr<TlsCloseNotify>*>(SSL_get_ex_data(ssl, closeNotifyIndex()));
  if (watch) (*watch)->received.store(true);
}

// One running load. Lives on the delegate queue only.
struct Transfer {
  std::shared_ptr<URLTransferSink> sink;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  std::chrono::steady_clock::duration timeout{};
  SteadyTime lastActivity{};
  curl_off_t uploaded = 0;
  bool timedOut = false;
  bool responseSeen = false;
  bool paused = false;  // this turn has its fill; libcurl keeps the rest for the next
  bool https = false;
  bool head = false;
  // The request asked for encodings of its own: libcurl decodes them, and the chunks too.
  bool encodingAsked = false;
  long status = 0;
  int httpMajor = 0;
  std::vector<std::pair<std::string, std::string>> responseHeaders;
  std::size_t headerBytes = 0;
  std::size_t informational = 0;  // informational (1xx) responses so far
  // The final response's framing.
  bool hasLength = false;
  bool chunked = false;
  std::optional<ChunkedBody> chunks;  // a chunked body that libcurl passes on undecoded
  // Why the transfer was stopped from a callback: what the service sent is refused.
  std::optional<NSError> refusal;
  std::shared_ptr<TlsCloseNotify> closeNotify = std::make_shared<TlsCloseNotify>();
  SSL* watchedSsl = nullptr;
  // The body bytes of this turn, handed to the delegate as one chunk at its end.
  std::string received;
  std::uint64_t callbacks = 0;  // header lines and body parts handed over by libcurl
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  bool idleTooLong(SteadyTime now) const { return now - lastActivity >= timeout; }

  void publishResponse() {
    if (responseSeen) return;
    responseSeen = true;
    sink->receiveResponse(status, responseHeaders);
  }

  bool answered() const { return responseSeen && status >= 200 && status < 300; }

  // A body that only the closing of the connection ends.
  bool closeDelimited() const {
    return answered() && httpMajor == 1 && !hasLength && !chunked && status != 204 && !head;
  }

  // The final response's header is in: its framing, and whether its encoding was asked for.
  // False when the response is refused.
  bool takeFinalHeader() {
    for (const auto& [name, value] : responseHeaders) {
      const std::string key = lowercased(name);
      if (key == "content-length") hasLength = true;
      if (key == "content-encoding") {
        const std::string coding = lowercased(trim(value));
        if (!coding.empty() && coding != "identity" && !encodingAsked) {
          return refuseCompressed("Content-Encoding: " + value);
        }
      }
      if (key == "transfer-encoding") {
        std::string rest = lowercased(value);
        for (std::size_t start = 0; start <= rest.size();) {
          auto comma = rest.find(',', start);
          if (comma == std::string::npos) comma = rest.size();
          const std::string coding = trim(rest.substr(start, comma - start));
          start = comma + 1;
          if (coding == "chunked") {
            chunked = true;
          } else if (!coding.empty() && coding != "identity" && !encodingAsked) {
            return refuseCompressed("Transfer-Encoding: " + value);
          }
        }
      }
    }
    if (chunked && !encodingAsked) chunks.emplace();
    return true;
  }

  bool refuseCompressed(const std::string& header) {
    refusal = urlError(
        NSURLErrorCannotDecodeContentData,
        "the service sent a compressed answer (" + header + "), which the request did not ask for",
        "a compressed body is not decoded: it could grow past any bound");
    return false;
  }

  // How a transfer that libcurl ended with `result` ended for its task.
  std::optional<NSError> outcome(CURLcode result, bool requestSent) const {
    if (refusal) return refusal;
    // Past the last chunk the answer is whole, however its trailer ended.
    if (chunks && chunks->sawLastChunk()) return std::nullopt;
    if (result != CURLE_OK) {
      if (answered() && (result == CURLE_PARTIAL_FILE || result == CURLE_RECV_ERROR)) {
        return cutOffError(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
      }
      return errorForCurl(result, errorBuffer, requestSent);
    }
    // A close without close_notify may be anyone's: no proof that the body is whole.
    if (https && watchedSsl && closeDelimited() && !closeNotify->received.load()) {
      return cutOffError("the connection closed without TLS close_notify");
    }
    return std::nullopt;
  }

  // Learns of the peer's close_notify on `ssl` from now on.
  void watchCloseNotify(SSL* ssl) {
    if (ssl == watchedSsl) return;
    watchedSsl = ssl;
    delete static_cast<std::shared_ptr<TlsCloseNotify>*>(SSL_get_ex_data(ssl, closeNotifyIndex()));
    SSL_set_ex_data(ssl, closeNotifyIndex(), new std::shared_ptr<TlsCloseNotify>(closeNotify));
    SSL_set_info_callback(ssl, onTlsInfo);
  }

  // Hands this turn's bytes to the delegate; dropped when the task is cancelled.
  void deliverReceived() {
    if (received.empty()) return;
    sink->receiveData(received);
    received.clear();
    if (received.capacity() > 4 * static_cast<std::size_t>(kTlsReadBufferBytes)) {
      received.shrink_to_fit();
    }
  }

  // Bytes read from the socket beneath TLS and not yet taken by it, or -1 when the transfer
  // has no TLS connection (yet). TLS reads from the socket through a large buffer of its own, so
  // that the records of one read cost one system call; OpenSSL's own read-ahead would move the
  // rest of its buffer down at every record.
  // The transfer's TLS connection, when it has one on OpenSSL (yet).
  SSL* tls() {
    if (!curlUsesOpenSsl()) return nullptr;
    curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info) return nullptr;
    if (info->backend != CURLSSLBACKEND_OPENSSL) return nullptr;
    return static_cast<SSL*>(info->internals);
  }

  long bufferedTlsBytes() {
    SSL* ssl = tls();
    if (!ssl) return -1;
    watchCloseNotify(ssl);
    BIO* readBio = SSL_get_rbio(ssl);
    if (!readBio) return -1;
    if (BIO_method_type(readBio) != BIO_TYPE_BUFFER) {
      BIO* buffer = BIO_new(BIO_f_buffer());
      if (!buffer) return -1;
      BIO_set_read_buffer_size(buffer, kTlsReadBufferBytes);
      // The buffer holds a reference of its own to the socket's BIO, which stays the write BIO.
      BIO_up_ref(readBio);
      BIO_push(buffer, readBio);
      SSL_set0_rbio(ssl, buffer);
      readBio = buffer;
    }
    return static_cast<long>(BIO_ctrl_pending(readBio)) + SSL_pending(ssl);
  }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->lastActivity = std::chrono::steady_clock::now();
  ++t->callbacks;
  t->headerBytes += n;
  if (t->headerBytes > kMaxResponseHeaderBytes) {
    const std::string limit = std::to_string(kMaxResponseHeaderBytes / 1024) + " kB";
    t->refusal =
        t->status < 200
            ? urlError(NSURLErrorBadServerResponse,
                       "the service sent informational responses (HTTP 1xx) without end: " +
                           std::to_string(t->informational) + " of them, more than " + limit +
                           ", and no final response")
            : urlError(NSURLErrorBadServerResponse,
                       "the service's response headers are longer than " + limit);
    return 0;
  }
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 100 Continue, say) starts the header over.
    t->responseHeaders.clear();
    auto firstSpace = line.find(' ');
    t->status = firstSpace == std::string::npos ? 0 : std::atol(line.c_str() + firstSpace + 1);
    t->httpMajor = line.size() > 5 ? line[5] - '0' : 0;
    if (t->status >= 100 && t->status < 200) ++t->informational;
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    t->responseHeaders.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  } else if (trim(line).empty() && t->status >= 200) {
    // Before any of the body is read, and so before the alert that may end it.
    if (SSL* ssl = t->tls()) t->watchCloseNotify(ssl);
    const bool taken = t->takeFinalHeader();
    t->publishResponse();
    if (!taken) return 0;
  }
  return n;
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->lastActivity = std::chrono::steady_clock::now();
  t->publishResponse();
  // A cancelled task gets no more data: stop the transfer here.
  if (t->sink->isCancelled()) return 0;
  if (t->received.size() >= kMaxTurnBytes) {
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (t->chunks) {
    // Stops reading a trailer past its bound; the answer before it is whole.
    if (!t->chunks->feed(std::string_view(data, n), t->received)) return 0;
  } else {
    t->received.append(data, n);
  }
  ++t->callbacks;
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  auto now = std::chrono::steady_clock::now();
  if (ulnow > t->uploaded) {
    t->uploaded = ulnow;
    t->lastActivity = now;
  }
  if (t->sink->isCancelled()) return 1;
  if (t->idleTooLong(now)) {
    t->timedOut = true;
    return 1;
  }
  return 0;
}

// The transfers are driven by readiness: a turn polls the sockets libcurl names and tells it
// which are ready, so libcurl does not poll each socket again before every read.
class CurlTransport final : public URLTransport {
 public:
  // False when libcurl or the kernel cannot give what the transport needs.
  bool open(std::string& error) {
    globalInit();
    multi_ = curl_multi_init();
    if (!multi_) {
      error = "libcurl could not make a transfer handle";
      return false;
    }
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
      error = "no eventfd for the delegate queue";
      return false;
    }
    // libcurl names the sockets to watch and its own timeout; the turns do the waiting.
    auto onSocket = +[](CURL* easy, curl_socket_t socket, int what, void* user, void*) -> int {
      auto* self = static_cast<CurlTransport*>(user);
      if (what == CURL_POLL_REMOVE) {
        self->sockets_.erase(socket);
        if (auto it = self->transferSockets_.find(easy);
            it != self->transferSockets_.end() && it->second == socket) {
          self->transferSockets_.erase(it);
        }
      } else {
        self->sockets_[socket] = what;
        self->transferSockets_[easy] = socket;
      }
      return 0;
    };
    auto onTimer = +[](CURLM*, long timeoutMs, void* user) -> int {
      auto* self = static_cast<CurlTransport*>(user);
      if (timeoutMs < 0) {
        self->timerDeadline_.reset();
      } else {
        self->timerDeadline_ =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      }
      return 0;
    };
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    return true;
  }

  ~CurlTransport() override {
    transfers_.clear();
    if (multi_) curl_multi_cleanup(multi_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }

  void wakeUp() override {
    std::uint64_t one = 1;
    // A full counter already wakes the turn; nothing is lost when this write fails.
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
  }

  void start(const URLTransportRequest& request, std::shared_ptr<URLTransferSink> sink) override {
    auto t = std::make_unique<Transfer>();
    t->sink = std::move(sink);
    auto failNow = [&](const NSError& error) { t->sink->complete(error); };
    const double timeout = request.timeoutSeconds;
    t->timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeout));
    t->lastActivity = std::chrono::steady_clock::now();

    for (const auto& [name, value] : request.headers) {
      if (!isSendableHeader(name, value)) {
        return failNow(urlError(NSURLErrorUnknown,
                                "The request has a header field that cannot be sent.", name));
      }
      t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    }
    // curl would otherwise wait for a 100 Continue before sending larger bodies.
    t->headers = curl_slist_append(t->headers, "Expect:");
    bool encodingAsked = false;
    for (const auto& [name, value] : request.headers) {
      encodingAsked = encodingAsked || lowercased(name) == "accept-encoding";
    }
    if (!encodingAsked) t->headers = curl_slist_append(t->headers, "Accept-Encoding: identity");
    t->encodingAsked = encodingAsked;
    t->https = request.https;
    t->head = request.method == "HEAD";

    CURL* h = curl_easy_init();
    if (!h) return failNow(urlError(NSURLErrorUnknown, "An unknown error occurred."));
    t->easy = h;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.caFile) {
      curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile->c_str());
      curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max(1.0, timeout * 1000.0)));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    if (encodingAsked) {
      // What the request asked for is decoded.
      curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    } else {
      // Nothing is decoded, and chunks come undecoded too, so that the end of the last chunk
      // is known whatever follows it.
      curl_easy_setopt(h, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    }
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->headers);

    const std::string& method = request.method;
    if (request.body) {
      t->body = *request.body;
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, t->body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
      if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    if (curl_multi_add_handle(multi_, h) != CURLM_OK) {
      return failNow(urlError(NSURLErrorUnknown, "An unknown error occurred."));
    }
    transfers_.emplace(h, std::move(t));
  }

  // Tells libcurl what became ready, hands each transfer's bytes of this turn on as one chunk,
  // completes what ended, then waits for the sockets.
  bool turn() override {
    auto now = std::chrono::steady_clock::now();
    // What the last turn could not take comes first.
    for (auto& [easy, t] : transfers_) {
      if (!t->paused) continue;
      t->paused = false;
      curl_easy_pause(easy, CURLPAUSE_CONT);
    }
    std::vector<std::pair<curl_socket_t, int>> ready;
    ready.swap(ready_);
    for (auto [socket, bits] : ready) act(socket, bits);
    if (timerDeadline_ && *timerDeadline_ <= now) {
      timerDeadline_.reset();
      act(CURL_SOCKET_TIMEOUT, 0);
    }
    // Records that arrived in the same read wait in the buffer beneath TLS, where no poll sees
    // them: hand them out now, until only an unfinished record is left (then nothing moves).
    for (auto& [easy, t] : transfers_) {
      long buffered = t->bufferedTlsBytes();
      for (int step = 0;
           step < kMaxBufferedReads && buffered > 0 && t->received.size() < kMaxTurnBytes; ++step) {
        auto socket = transferSockets_.find(easy);
        if (socket == transferSockets_.end()) break;
        auto before = t->callbacks;
        act(socket->second, CURL_CSELECT_IN);
        long now = t->bufferedTlsBytes();
        if (now == buffered && t->callbacks == before) break;
        buffered = now;
      }
    }
    for (auto& [easy, t] : transfers_) t->deliverReceived();

    std::vector<std::pair<CURL*, std::optional<NSError>>> ended;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = transfers_.find(msg->easy_handle);
      if (it == transfers_.end()) continue;
      Transfer& t = *it->second;
      std::optional<NSError> error;
      if (t.sink->isCancelled()) {
        error = cancelledError();
      } else if (t.timedOut) {
        error = timedOutError();
      } else {
        long requestBytes = 0;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_REQUEST_SIZE, &requestBytes);
        error = t.outcome(msg->data.result, requestBytes > 0);
      }
      ended.emplace_back(msg->easy_handle, std::move(error));
    }
    now = std::chrono::steady_clock::now();
    auto nextDeadline = now + kMaxPollWait;
    for (auto& [easy, t] : transfers_) {
      bool alreadyEnded = std::any_of(ended.begin(), ended.end(),
                                      [easy = easy](const auto& p) { return p.first == easy; });
      if (alreadyEnded) continue;
      if (t->sink->isCancelled()) {
        ended.emplace_back(easy, cancelledError());
      } else if (t->idleTooLong(now)) {
        ended.emplace_back(easy, timedOutError());
      } else {
        nextDeadline = std::min(nextDeadline, t->lastActivity + t->timeout);
      }
    }

    for (auto& [easy, error] : ended) {
      auto it = transfers_.find(easy);
      std::unique_ptr<Transfer> t = std::move(it->second);
      transfers_.erase(it);
      curl_multi_remove_handle(multi_, easy);
      transferSockets_.erase(easy);
      if (!error) t->publishResponse();
      t->sink->complete(error);
    }

    if (transfers_.empty()) return false;
    if (timerDeadline_) nextDeadline = std::min(nextDeadline, *timerDeadline_);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextDeadline - now);
    int waitMs = static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, kMaxPollWait.count()));
    if (timerDeadline_ && *timerDeadline_ <= now) waitMs = 0;
    for (auto& [easy, t] : transfers_) {
      if (t->paused) waitMs = 0;
    }

    std::vector<pollfd> fds;
    fds.reserve(sockets_.size() + 1);
    fds.push_back({wakeFd_, POLLIN, 0});
    for (auto [socket, what] : sockets_) {
      short events = 0;
      if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= POLLIN;
      if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= POLLOUT;
      fds.push_back({socket, events, 0});
    }
    if (::poll(fds.data(), fds.size(), waitMs) > 0) {
      if (fds[0].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] auto got = ::read(wakeFd_, &count, sizeof count);
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        short r = fds[i].revents;
        if (!r) continue;
        int bits = 0;
        if (r & (POLLIN | POLLHUP)) bits |= CURL_CSELECT_IN;
        if (r & POLLOUT) bits |= CURL_CSELECT_OUT;
        if (r & (POLLERR | POLLNVAL)) bits |= CURL_CSELECT_ERR;
        ready_.emplace_back(fds[i].fd, bits);
      }
    }
    return true;
  }

 private:
  void act(curl_socket_t socket, int bits) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, bits, &running);
  }

  CURLM* multi_ = nullptr;
  int wakeFd_ = -1;  // an eventfd that ends a turn's wait
  // The members below belong to the delegate queue.
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
  std::unordered_map<curl_socket_t, int> sockets_;  // socket -> CURL_POLL_* wanted
  std::unordered_map<CURL*, curl_socket_t> transferSockets_;
  std::vector<std::pair<curl_socket_t, int>> ready_;  // socket -> CURL_CSELECT_* seen
  std::optional<SteadyTime> timerDeadline_;           // libcurl's own timeout
};

}  // namespace

extern "C" __attribute__((visibility("default"))) URLTransport* kbMakeURLTransport(
    int interfaceVersion, std::string* error) {
  if (interfaceVersion != kURLTransportInterfaceVersion) {
    *error = "the module was built for another version of the program (interface " +
             std::to_string(kURLTransportInterfaceVersion) + ", asked for " +
             std::to_string(interfaceVersion) + ")";
    return nullptr;
  }
  auto transport = std::make_unique<CurlTransport>();
  if (!transport->open(*error)) return nullptr;
  return transport.release();
}
