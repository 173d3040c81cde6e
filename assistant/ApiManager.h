#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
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
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/URLSession.h"
#include "platform/runtime/NSObject.h"

// The keyboard's client of the assistant service: POSTs a conversation to the service's /chat
// endpoint and hands each streamed piece of the answer to the caller's handler on the main queue.
// A new request cancels the one before it, and no piece of an earlier request reaches a newer
// handler. How a request ended reaches its finish handler after its last piece. A request fails
// (with one "Error: " line naming the cause) when:
// - the response's status is not 2xx (a redirect included, which is never followed): its body is
//   no answer;
// - a 2xx response holds no text (a 204, an empty body, lines without pieces);
// - no piece has arrived within the request timeout (60 s) of the start or of the previous
//   piece, whatever else arrives (headers, empty lines, informational responses, parts of a
//   line);
// - the answer's text grows past kMaxAnswerBytes: the pieces up to there are delivered, the rest
//   is not read;
// - the transfer fails.
// What waits between the socket and the handler is bounded: while more than
// kMaxQueuedPieceBytes of pieces wait for the main queue, the transfer pauses.
// Pieces wake the main thread at most once a frame (kHandOffInterval) and wait for nothing else:
// a piece that finds no hand-off waiting goes to the main queue at once, pieces read while one
// waits join it, and a piece read within a frame of the latest hand-off is handed off when that
// frame is over. The end of the answer, and its failure, go at once with whatever waits. The
// transfer never rests; each piece still reaches the handler on its own.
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
  // The request timeout (60 s): the longest wait for the connection, and for the first piece of
  // the answer and each next one (measured on the main run loop's clock).
  TimeInterval requestTimeoutInterval() const { return requestTimeoutInterval_; }
  void setRequestTimeoutInterval(TimeInterval seconds) { requestTimeoutInterval_ = seconds; }
  // The longest answer, in bytes of text: 1 MiB (a long answer is some kilobytes).
  static constexpr std::size_t kMaxAnswerBytes = std::size_t(1) << 20;
  std::size_t maxAnswerBytes() const { return maxAnswerBytes_; }
  // Before the first request only (tests).
  void setMaxAnswerBytes(std::size_t bytes) { maxAnswerBytes_ = bytes; }
  // Bytes of pieces that may wait for the main queue before the transfer pauses.
  static constexpr std::size_t kMaxQueuedPieceBytes = std::size_t(256) << 10;
  // What waits for the main queue now (each piece's text and its keeping).
  std::size_t queuedPieceBytes();
  // The shortest time between two hand-offs of pieces to the main queue: one frame. Real time,
  // whatever clock the main run loop keeps: a test's manual clock must not hold pieces back.
  static constexpr std::chrono::milliseconds kHandOffInterval{16};
  // Before the first request only (tests).
  void setHandOffInterval(std::chrono::milliseconds interval) { handOffInterval_ = interval; }

  // Main thread only. Makes `completion` and `finish` the only handlers (even when nothing can
  // be sent: `finish` then learns of that failure), cancels the previous request and sends this
  // one. Returns at once, with the request's identifier.
  std::uint64_t sendChat(const std::vector<Message>& messages, ChatCompletion completion,
                         ChatFinish finish = {});
  // Main thread only. Cancels the request `identifier` if it is still the current one and lets
  // go of its handlers; nothing more reaches them.
  void cancelChat(std::uint64_t identifier);
  // Why a request failed, in a few plain words for the person who asked (the certificate is not
  // trusted, the connection was refused, the HTTP status, no answer in time, the answer was cut
  // off, ...); empty when there is nothing more to say than that it failed.
  std::string failureCause(const NSError& error) const;
  // Main thread only. Cancels the current request (its handlers are let go of, as by
  // cancelChat) and ends the session: returns once its thread has stopped. The next request
  // makes a new session. A program calls this before it exits, on every way out.
  void invalidateSession();
  // invalidateSession on the shared client, if it was made.
  static void invalidateSharedSession();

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
  // Delegate queue only: a running task's unfinished line and how much text it gave.
  struct TaskStream {
    ChatStreamReader reader;
    std::size_t textBytes = 0;
    bool overlong = false;  // past the answer's limit: nothing more is read
  };
  bool limitAnswer(TaskStream& stream, ChunkResult& result) const;

  void log(const std::string& line);
  void logLines(const std::vector<std::string>& lines);
  // Delegate queue: the lines a chunk completes, printed and delivered.
  void processChunk(std::uint64_t taskIdentifier, std::string_view data);
  ChatStreamReader::Sink lineHandler(ChunkResult& result);
  // Queues the pieces for the main queue, then `then` (the end of the transfer or its failure,
  // if this is it) after them, at once; then waits while too much is queued.
  void deliver(std::uint64_t taskIdentifier, ChunkResult result, std::function<void()> then);
  // Main queue, after what is queued already: the request's finish handler, if it is still the
  // current request.
  void finishLater(std::uint64_t identifier, std::optional<NSError> error);
  std::function<void()> finishBlock(std::uint64_t identifier, std::optional<NSError> error);
  // Main queue: the current request `identifier` fails, its answer past the limit.
  std::function<void()> overLimitBlock(std::uint64_t identifier);
  // Main thread: ends the current request `identifier` now as a failure: its transfer stops,
  // the error is printed and the finish handler told.
  void failCurrent(std::uint64_t identifier, const NSError& error);
  // Main thread: the current request's transfer is no longer wanted; a delivery waiting for
  // room is let go before the task is cancelled (the cancel waits for that delivery).
  void stopCurrentTask();
  // Main thread: (re)starts the wait for the current request's next piece.
  void armPieceTimer();
  void disarmPieceTimer();
  // Pieces handed to the main queue and not yet delivered (or dropped).
  void piecesReleased(std::size_t bytes);
  void awaitRoom(std::uint64_t taskIdentifier);
  // Pieces read and not yet taken by the block on the main queue that hands them off.
  struct WaitingPieces {
    std::uint64_t taskIdentifier;
    std::vector<std::string> pieces;
  };
  // Under flowMutex_: puts a block on the main queue that hands off what waits, then runs
  // `then`.
  void postHandOff(std::function<void()> then);
  // The pacer, at the end of the frame it waited for: the hand-off `generation` goes now unless
  // it has gone already.
  void handOffAtFrame(std::uint64_t generation);
  // Main queue: hands the pieces that wait to their handler, one by one.
  void handOffPieces();
  // The hand-off block was dropped unrun (the main loop was reset): so are its pieces.
  void dropHandOff();
  std::vector<WaitingPieces> takeWaitingPieces();
  void released(const std::vector<WaitingPieces>& groups);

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
  std::shared_ptr<DispatchWorkItem> pieceTimer_;
  std::size_t maxAnswerBytes_ = kMaxAnswerBytes;
  std::chrono::milliseconds handOffInterval_ = kHandOffInterval;
  std::unordered_map<std::uint64_t, TaskStream> streams_;

  // Flow between the delegate queue and the main queue.
  std::mutex flowMutex_;
  std::condition_variable flowChanged_;
  std::size_t queuedBytes_ = 0;
  std::atomic<std::uint64_t> wantedTask_{0};
  std::vector<WaitingPieces> waitingPieces_;  // for the hand-off block, in the order read
  enum class HandOffState {
    none,       // nothing waits
    scheduled,  // the pacer posts the block when the frame of the latest one is over
    posted,     // a block that takes them is on the main queue
  };
  HandOffState handOff_ = HandOffState::none;
  std::uint64_t handOffGeneration_ = 0;                // of the scheduled hand-off
  std::chrono::steady_clock::time_point lastHandOff_;  // when the latest block was posted
  // Waits out the frames of trickling pieces; made by the first piece that needs it (delegate
  // queue only).
  std::shared_ptr<DispatchQueue> pacer_;

  std::mutex logMutex_;
  LogSink logSink_;  // none: standard output
};
