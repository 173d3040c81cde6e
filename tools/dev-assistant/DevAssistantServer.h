#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/dev-assistant/DevCertificate.h"

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

// How the service answers. Every knob can also be set per request with a header (in brackets),
// which wins over the option.
struct DevAssistantOptions {
  int port = 0;  // 0: any free port
  std::filesystem::path certificateDirectory = DevCertificate::defaultDirectory();
  std::size_t pieceSize = 8;                   // characters per piece [X-Dev-Piece-Size]
  std::chrono::milliseconds delay{0};          // between bursts of lines [X-Dev-Delay-Ms]
  std::size_t burstLines = 1;                  // lines written at once, 0: all of them; a line
                                               // split in parts goes alone [X-Dev-Burst-Lines]
  std::size_t splitBytes = 0;                  // >0: each line written in parts of this many bytes
                                               // [X-Dev-Split-Bytes]
  std::chrono::milliseconds splitDelay{10};    // between those parts [X-Dev-Split-Delay-Ms]
  std::optional<std::size_t> disconnectAfter;  // lines, then the connection is dropped
                                               // [X-Dev-Disconnect-After]
  std::optional<std::size_t> stallAfter;       // lines, then nothing more, connection held open
                                               // [X-Dev-Stall-After]
  std::optional<int> status;  // answer with this HTTP status and one error line [X-Dev-Status]
  std::optional<std::size_t> invalidUtf8Line;  // this line (from 1) carries a byte that is not
                                               // UTF-8 [X-Dev-Invalid-Utf8-Line]
  bool emptyLines = false;         // an empty line after every line [X-Dev-Empty-Lines: 1]
  bool omitFinalLineFeed = false;  // the last line ends without its line feed
                                   // [X-Dev-No-Final-Line-Feed: 1]
  // Called after each answer line (index from 0) has gone out, with the time its last write
  // began; on a server thread.
  std::function<void(std::size_t line, std::chrono::steady_clock::time_point)> onLineWritten;
  // Called before each answer line (index from 0) goes out, on a server thread; it may block, to
  // hold the answer until a test lets it go.
  std::function<void(std::size_t line)> beforeLine;
};

// The local assistant service: HTTPS on 127.0.0.1, POST /chat streams newline-delimited
// ChatResponse lines whose pieces make the deterministic answer of DevAssistantAnswer.
class DevAssistantServer {
 public:
  explicit DevAssistantServer(DevAssistantOptions options = {});
  ~DevAssistantServer();
  DevAssistantServer(const DevAssistantServer&) = delete;
  DevAssistantServer& operator=(const DevAssistantServer&) = delete;

  // Makes or loads the certificate, binds and starts serving on a thread of its own.
  bool start(std::string& error);
  // Ends every answer under way and stops. Also done by the destructor.
  void stop();

  int port() const { return port_; }
  // "127.0.0.1:<port>", the value for ASSISTANT_SERVICE_HOST.
  std::string hostAndPort() const;
  std::string chatUrl() const { return "https://" + hostAndPort() + "/chat"; }
  // The certificate to trust (SSL_CERT_FILE).
  const std::filesystem::path& certificatePath() const { return certificatePath_; }
  std::size_t requestCount() const { return requests_.load(); }
  // The body and Content-Type of the latest request to /chat.
  std::string lastRequestBody() const;
  std::string lastContentType() const;

  // Changes the options for requests that arrive from now on.
  void setOptions(DevAssistantOptions options);
  DevAssistantOptions options() const;

 private:
  void handleChat(const httplib::Request& request, httplib::Response& response);
  // Sleeps up to `d`; false when the server is stopping.
  bool pause(std::chrono::milliseconds d) const;

  mutable std::mutex mutex_;
  DevAssistantOptions options_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::filesystem::path certificatePath_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> requests_{0};
  std::atomic<std::size_t> nextId_{1};
  std::string lastBody_;
  std::string lastContentType_;
  int port_ = 0;
};
