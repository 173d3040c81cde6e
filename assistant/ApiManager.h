#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "assistant/ChatStreamReader.h"
#include "assistant/Message.h"
#include "platform/foundation/URLSession.h"
#include "platform/runtime/NSObject.h"

// The keyboard's client of the assistant service: POSTs a conversation to the service's /chat
// endpoint and hands each streamed piece of the answer to the caller's handler on the main queue.
// A new request cancels the one before it, and no piece of an earlier request reaches a newer
// handler. How a request ended reaches its finish handler after its last piece: a response whose
// status is not 2xx (a redirect included, which is never followed) is a failure, and its body is
// no answer.
class ApiManager : public NSObject, public NSURLSessionDataDelegate {
  struct Private {};

 public:
  using ChatCompletion = std::function<void(std::optional<Message>)>;
  // Called once on the main queue after the request's last piece: no error when the transfer
  // completed with a 2xx status. Not called for a request that was cancelled (by a newer one or
  // by cancelChat).
  using ChatFinish = std::function<void(const std::optional<NSError>& error)>;
  // Where the diagnostic lines go (standard output unless replaced); called from any thread.
  using LogSink = std::function<void(const std::string& line)>;

  // The process's one client, for the endpoint of the deployment setting.
  static std::shared_ptr<ApiManager> shared();
  // A client for another endpoint (tests and tools).
  static std::shared_ptr<ApiManager> makeWithApiUrl(std::string apiUrl);
  // "https://<host>/chat", the host (with an optional port) taken from the environment variable
  // ASSISTANT_SERVICE_HOST when set, else from Info's AssistantServiceHost.
  static std::string defaultApiUrl();

  // The request body: {"userConversation": [{"role": ..., "content": ...}, ...]}, both keys
  // always present, null for an absent value.
  static nlohmann::ordered_json requestBody(const std::vector<Message>& messages);
  // The body as pretty-printed UTF-8 JSON; none when it cannot be written (text that is not
  // valid UTF-8).
  static std::optional<std::string> writeRequestBody(const nlohmann::ordered_json& body);

  ApiManager(Private, std::string apiUrl);

  const std::string& apiUrl() const { return apiUrl_; }
  // Made by the first request, then kept.
  const std::shared_ptr<URLSession>& session() const { return session_; }
  void setLogSink(LogSink sink);
  // The request timeout (60 s): the longest wait for the connection or for further data.
  TimeInterval requestTimeoutInterval() const { return requestTimeoutInterval_; }
  void setRequestTimeoutInterval(TimeInterval seconds) { requestTimeoutInterval_ = seconds; }

  // Main thread only. Makes `completion` and `finish` the only handlers (even when nothing can
  // be sent: `finish` then learns of that failure), cancels the previous request and sends this
  // one. Returns at once, with the request's identifier.
  std::uint64_t sendChat(const std::vector<Message>& messages, ChatCompletion completion,
                         ChatFinish finish = {});
  // Main thread only. Cancels the request `identifier` if it is still the current one and lets
  // go of its handlers; nothing more reaches them.
  void cancelChat(std::uint64_t identifier);

  void didReceiveData(URLSession& session, URLSessionDataTask& dataTask,
                      std::string_view data) override;
  void didCompleteWithError(URLSession& session, URLSessionTask& task,
                            const std::optional<NSError>& error) override;

 private:
  // What the lines of one chunk gave: their diagnostic lines and their pieces, in order.
  struct ChunkResult {
    std::vector<std::string> diagnostics;
    std::vector<std::string> pieces;
  };

  void log(const std::string& line);
  void logLines(const std::vector<std::string>& lines);
  // Delegate queue: the lines a chunk completes, printed and delivered.
  void processChunk(std::uint64_t taskIdentifier, std::string_view data);
  ChatStreamReader::Sink lineHandler(ChunkResult& result);
  void deliver(std::uint64_t taskIdentifier, ChunkResult result);
  // Main queue, after what is queued already: the request's finish handler, if it is still the
  // current request.
  void finishLater(std::uint64_t identifier, std::optional<NSError> error);

  static constexpr std::uint64_t kUnsentRequest = std::uint64_t{1} << 63;

  const std::string apiUrl_;
  TimeInterval requestTimeoutInterval_ = 60.0;
  // Main thread only.
  std::shared_ptr<URLSession> session_;
  ChatCompletion chatCompletion_;
  ChatFinish chatFinish_;
  std::shared_ptr<URLSessionDataTask> currentTask_;
  std::uint64_t currentTaskIdentifier_ = 0;  // 0: no request whose pieces are wanted
  std::uint64_t unsentRequests_ = 0;
  // Delegate queue only: each running task's unfinished line.
  std::unordered_map<std::uint64_t, ChatStreamReader> readers_;

  std::mutex logMutex_;
  LogSink logSink_;  // none: standard output
};
