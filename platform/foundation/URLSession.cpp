/*
 * Runs data tasks through a transport made by a factory from a module loaded at run time.
 * startTask reads SSL_CERT_FILE on the calling thread, then posts a step to the session's serial
 * queue. That step makes the transport if needed, builds a URLTransportRequest, records a
 * URLSessionTransfer in `running`, and starts the pump. The pump calls the transport's turn once
 * per posted step and reposts itself until turn returns false. The transfer handed to start
 * receives the response, data and completion; at completion it leaves `running` and reports
 * through Engine::finish. Invalidation sets a flag, cancels running tasks on the queue, and lets
 * go of the delegate once nothing runs.
 */
#include "platform/foundation/URLSession.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/NSURLError.h"
#include "platform/foundation/URLTransport.h"
#include "platform/runtime/ProgrammingError.h"

namespace {

constexpr const char* kModuleFileName = "libkb_url_transport.so";

NSError errorOf(const URLTransportFailure& failure) {
  return NSError(NSURLErrorDomain, failure.code, failure.description, failure.reason);
}

NSError cancelledError() {
  return NSError(NSURLErrorDomain, NSURLErrorCancelled, "cancelled");
}

// Where the transport module is looked for: the file KB_URL_TRANSPORT_MODULE names, else the
// one next to the program, else the one of the build that made the program.
std::vector<std::string> moduleCandidates() {
  // A non-empty variable is the only candidate, even when no file exists there.
  if (const char* named = std::getenv("KB_URL_TRANSPORT_MODULE"); named && *named) {
    return {named};
  }
  std::vector<std::string> candidates;
  std::error_code ec;
  // When /proc/self/exe cannot be read, the module beside the program is not tried.
  auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto beside = program.parent_path() / kModuleFileName;
    if (std::filesystem::exists(beside, ec)) candidates.push_back(beside.string());
  }
  candidates.emplace_back(KB_URL_TRANSPORT_MODULE_PATH);
  return candidates;
}

// The module's factory, loaded once a process; a failure is not kept, so a later task tries
// again. Each session makes a transport of its own from it.
URLTransport* makeTransport(std::string& error) {
  static std::mutex mutex;
  static URLTransportFactory factory = nullptr;
  std::lock_guard lock(mutex);
  if (!factory) {
    for (const auto& path : moduleCandidates()) {
      // Never closed: transfers may run until the process ends.
      void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        const char* why = ::dlerror();
        // `error` is overwritten for each candidate, so a total failure reports the last one.
        error = why ? why : path + ": cannot be loaded";
        continue;
      }
      auto* found =
          reinterpret_cast<URLTransportFactory>(::dlsym(module, kURLTransportFactoryName));
      if (!found) {
        error = path + " has no " + kURLTransportFactoryName;
        continue;
      }
      factory = found;
      break;
    }
    if (!factory) return nullptr;
  }
  // The factory runs on every call, so each session gets its own transport; startTask treats a
  // null result as a load failure.
  return factory(kURLTransportInterfaceVersion, &error);
}

}  // namespace

// One task as its transport sees it. Lives on the delegate queue.
struct URLSessionTransfer final : URLTransferSink {
  std::shared_ptr<URLSessionTask> task;
  URLSession* session = nullptr;

  bool isCancelled() const override { return task->isCancelled(); }

  void receiveResponse(long status, const URLTransportHeaders& headers) override {
    task->setResponse(URLResponse(status, headers));
  }

  void receiveData(const std::string& bytes) override;
  void complete(const std::optional<URLTransportFailure>& failure) override;
};

struct URLSession::Engine {
  std::shared_ptr<NSURLSessionDataDelegate> delegate;
  // Made at the first task; read from any thread to wake it.
  std::atomic<URLTransport*> transport{nullptr};
  // The members below belong to the delegate queue.
  std::unordered_map<std::uint64_t, std::shared_ptr<URLSessionTransfer>> running;
  // Keeps schedulePump from starting a second chain of pump steps.
  bool pumping = false;
  // Atomic, because dataTaskWithRequest reads it outside the delegate queue; identifiers start at
  // 1.
  std::atomic<std::uint64_t> nextIdentifier{1};
  std::atomic<bool> invalidated{false};

  ~Engine() {
    running.clear();
    delete transport.load();
  }

  void finish(URLSession& session, URLSessionTask& task, const std::optional<NSError>& error) {
    // The delegate is called only when markCompleted returns true and a delegate is still held.
    if (task.markCompleted(error) && delegate) delegate->didCompleteWithError(session, task, error);
  }
};

void URLSessionTransfer::receiveData(const std::string& bytes) {
  task->deliverUnlessCancelled([&] {
    if (auto& delegate = session->engine_->delegate) {
      delegate->didReceiveData(*session, static_cast<URLSessionDataTask&>(*task), bytes);
    }
  });
}

void URLSessionTransfer::complete(const std::optional<URLTransportFailure>& failure) {
  // Moving the entry out before erasing it keeps this transfer alive until complete returns;
  // erasing it alone could destroy the object mid-call.
  auto keep = std::move(session->engine_->running[task->taskIdentifier()]);
  session->engine_->running.erase(task->taskIdentifier());
  std::optional<NSError> error;
  if (failure) error = errorOf(*failure);
  session->engine_->finish(*session, *task, error);
}

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(
    const URLSessionConfiguration& configuration,
    std::shared_ptr<NSURLSessionDataDelegate> delegate) {
  // Private can be named only by URLSession, so sessions are made only here, owned by a
  // shared_ptr, which sharedAs relies on.
  return std::make_shared<URLSession>(Private{}, configuration, std::move(delegate));
}

URLSession::URLSession(Private, const URLSessionConfiguration& configuration,
                       std::shared_ptr<NSURLSessionDataDelegate> delegate)
    : configuration_(configuration),
      queue_(DispatchQueue::makeSerial("URLSession delegate queue")),
      engine_(std::make_unique<Engine>()) {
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
  // Before the first task has run, there is no transport and this does nothing.
  if (URLTransport* transport = engine_->transport.load()) transport->wakeUp();
}

void URLSession::startTask(std::shared_ptr<URLSessionTask> task) {
  std::optional<std::string> caFile;
  if (const char* env = std::getenv("SSL_CERT_FILE"); env && *env) caFile = env;
  auto self = sharedAs<URLSession>();
  // Capturing `self` keeps the session alive until the step has run.
  queue_->async([self, task = std::move(task), caFile = std::move(caFile)] {
    Engine& e = *self->engine_;
    // A task cancelled before its step runs, or a session already invalidated, completes as
    // cancelled without reaching the transport.
    if (task->isCancelled() || e.invalidated.load()) {
      return e.finish(*self, *task, cancelledError());
    }
    if (!e.transport.load()) {
      std::string why;
      URLTransport* transport = makeTransport(why);
      if (!transport) {
        return e.finish(*self, *task,
                        NSError(NSURLErrorDomain, NSURLErrorCannotLoadFromNetwork,
                                "the network module could not be loaded", why));
      }
      // The transport is stored only on success, so after a failure the next task calls
      // makeTransport again.
      e.transport.store(transport);
    }

    const NSURLRequest& original = task->originalRequest();
    URLTransportRequest request;
    request.url = original.url().absoluteString();
    request.https = original.url().scheme() == "https";
    request.method = original.HTTPMethod();
    for (const auto& [name, value] : original.allHTTPHeaderFields()) {
      request.headers.emplace_back(name, value);
    }
    request.body = original.HTTPBody();
    // A timeout of zero or less is replaced by the default.
    request.timeoutSeconds = original.timeoutInterval() > 0 ? original.timeoutInterval()
                                                            : NSURLRequest::kDefaultTimeoutInterval;
    request.caFile = caFile;

    auto transfer = std::make_shared<URLSessionTransfer>();
    transfer->task = task;
    transfer->session = self.get();
    // The entry keeps the transfer alive while the transport works, until complete moves it out.
    e.running[task->taskIdentifier()] = transfer;
    e.transport.load()->start(request, transfer);
    self->schedulePump();
  });
  wakeUp();
}

void URLSession::schedulePump() {
  // The pump runs only when no chain is already running and there are transfers to turn.
  if (engine_->pumping || engine_->running.empty()) return;
  engine_->pumping = true;
  queue_->async([self = sharedAs<URLSession>()] { self->pump(); });
}

// One turn of the transfers, then the next queued behind whatever else waits on the delegate
// queue.
void URLSession::pump() {
  Engine& e = *engine_;
  // turn returning true means more work remains. Reposting instead of looping lets other queued
  // steps, such as new tasks or invalidation, run between turns.
  if (e.transport.load()->turn()) {
    queue_->async([self = sharedAs<URLSession>()] { self->pump(); });
    return;
  }
  e.pumping = false;
  // This drops the delegate for sessions invalidated while transfers were still running.
  if (e.invalidated.load()) e.delegate.reset();
}

void URLSession::invalidateAndWait() {
  // stopAndJoin called on the queue's own thread would wait for itself.
  if (queue_->isCurrent()) programmingError("URLSession::invalidateAndWait on its delegate queue");
  invalidateAndCancel();
  // The pump ends the cancelled transfers in its next turn and then posts nothing more.
  queue_->stopAndJoin();
}

void URLSession::invalidateAndCancel() {
  // exchange makes a second call return at once.
  if (engine_->invalidated.exchange(true)) return;
  queue_->async([self = sharedAs<URLSession>()] {
    Engine& e = *self->engine_;
    // This only marks tasks cancelled; their completions arrive through the transfers on later
    // pump turns.
    for (auto& [identifier, transfer] : e.running) transfer->task->cancel();
    // With transfers still running the pump lets go of the delegate after their completions.
    if (e.running.empty()) e.delegate.reset();
  });
  wakeUp();
}
