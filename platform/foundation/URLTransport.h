#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What URLSession and its transport hand each other. The transport (libcurl and OpenSSL) is a
// module of its own, loaded at a session's first task, so that a keyboard that makes no request
// neither maps nor initialises them. Both sides are built from this tree by one compiler, so C++
// types cross; the module calls into the program only through these interfaces and links none
// of its libraries.

// Bumped whenever anything below changes, so that a stale module is refused, not misread.
inline constexpr int kURLTransportInterfaceVersion = 1;

using URLTransportHeaders = std::vector<std::pair<std::string, std::string>>;

// Why a transfer failed: an error of the URL loading system's domain.
struct URLTransportFailure {
  long code = 0;
  std::string description;
  std::string reason;
};

struct URLTransportRequest {
  std::string url;
  bool https = false;
  std::string method;
  URLTransportHeaders headers;
  std::optional<std::string> body;
  double timeoutSeconds = 60;
  // Replaces the system's trust store when set.
  std::optional<std::string> caFile;
};

// One transfer as its task sees it. Called on the session's delegate queue only.
class URLTransferSink {
 public:
  virtual bool isCancelled() const = 0;
  virtual void receiveResponse(long status, const URLTransportHeaders& headers) = 0;
  // Dropped when the task is cancelled.
  virtual void receiveData(const std::string& bytes) = 0;
  // The last call of a transfer.
  virtual void complete(const std::optional<URLTransportFailure>& failure) = 0;

 protected:
  ~URLTransferSink() = default;
};

// The transfers of one session, driven from its delegate queue.
class URLTransport {
 public:
  virtual ~URLTransport() = default;
  // Starts a transfer; a request that cannot start completes at once. On the delegate queue.
  virtual void start(const URLTransportRequest& request, std::shared_ptr<URLTransferSink> sink) = 0;
  // One turn of the transfers: what became ready is read and handed out, what ended completes,
  // then the sockets are waited for (a bounded wait). True while transfers remain, and the
  // caller queues the next turn behind whatever else waits on the delegate queue.
  virtual bool turn() = 0;
  // Ends the wait of a turn under way. From any thread.
  virtual void wakeUp() = 0;
};

// The module's entry point, looked up by this name: a transport, or none with `error` said.
extern "C" {
using URLTransportFactory = URLTransport* (*)(int interfaceVersion, std::string* error);
}
inline constexpr const char* kURLTransportFactoryName = "kbMakeURLTransport";
