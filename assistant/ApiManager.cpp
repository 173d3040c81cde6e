#include "assistant/ApiManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "assistant/ControlCharacters.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSMutableURLRequest.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/RunLoop.h"
#include "platform/runtime/ProgrammingError.h"

namespace {
// A diagnostic line is one line whatever the service sent, and cannot steer a terminal.
std::string printable(std::string line) {
  return hasControlCharacters(line) ? escapingControlCharacters(line) : line;
}

nlohmann::ordered_json optionalString(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}
}  // namespace

namespace {
std::mutex sharedMutex;
// Kept for the life of the process, and never destroyed: it is stopped, not torn down.
std::shared_ptr<ApiManager>* sharedInstance = nullptr;
}  // namespace

std::shared_ptr<ApiManager> ApiManager::shared() {
  std::lock_guard lock(sharedMutex);
  if (!sharedInstance)
    sharedInstance = new std::shared_ptr<ApiManager>(makeWithApiUrl(defaultApiUrl()));
  return *sharedInstance;
}

void ApiManager::invalidateSharedSession() {
  std::shared_ptr<ApiManager> api;
  {
    std::lock_guard lock(sharedMutex);
    if (sharedInstance) api = *sharedInstance;
  }
  if (api) api->invalidateSession();
}

std::shared_ptr<ApiManager> ApiManager::makeWithApiUrl(std::string apiUrl) {
  return std::make_shared<ApiManager>(Private{}, std::move(apiUrl));
}

std::string ApiManager::defaultApiUrl() {
  std::string host;
  if (const char* env = std::getenv("ASSISTANT_SERVICE_HOST"); env && *env) {
    host = env;
  } else {
    host = Bundle::main().objectForInfoDictionaryKey("AssistantServiceHost").value_or("");
  }
  return "https://" + host + "/chat";
}

ApiManager::ApiManager(Private, std::string apiUrl) : apiUrl_(std::move(apiUrl)) {}

void ApiManager::setLogSink(LogSink sink) {
  std::lock_guard lock(logMutex_);
  logSink_ = std::move(sink);
}

void ApiManager::log(const std::string& line) {
  logLines({line});
}

void ApiManager::logLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::lock_guard lock(logMutex_);
  if (logSink_) {
    for (const auto& line : lines) logSink_(printable(line));
    return;
  }
  // Standard output gets the lines of one chunk in one write.
  std::string text;
  for (const auto& line : lines) {
    text += printable(line);
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

nlohmann::ordered_json ApiManager::requestBody(const std::vector<Message>& messages) {
  auto conversation = nlohmann::ordered_json::array();
  for (const auto& m : messages) {
    conversation.push_back(
        {{"role", optionalString(m.role())}, {"content", optionalString(m.content())}});
  }
  return {{"userConversation", std::move(conversation)}};
}

std::optional<std::string> ApiManager::writeRequestBody(const nlohmann::ordered_json& body) {
  try {
    return body.dump(2);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::uint64_t ApiManager::sendChat(const std::vector<Message>& messages, ChatCompletion completion,
                                   ChatFinish finish) {
  if (!RunLoop::isMainThread()) programmingError("ApiManager::sendChat called off the main thread");
  // The new handlers and the end of the previous request come before anything that can fail.
  chatCompletion_ = [completion = std::move(completion)](std::optional<Message> message) {
    if (completion) completion(std::move(message));
  };
  chatFinish_ = std::move(finish);
  stopCurrentTask();

  // A request that cannot be made fails like one that cannot reach the service. Its identifier
  // is one no task of the session has.
  auto unsent = [this](const std::string& reason) {
    currentTaskIdentifier_ = kUnsentRequest | ++unsentRequests_;
    NSError error(NSURLErrorDomain, NSURLErrorBadURL, reason);
    finishLater(currentTaskIdentifier_, error);
    return currentTaskIdentifier_;
  };
  auto url = URL::URLWithString(apiUrl_);
  if (!url) return unsent("the service's address " + apiUrl_ + " is not a URL");
  auto body = requestBody(messages);
  log(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  auto bytes = writeRequestBody(body);
  if (!bytes) return unsent("the request cannot be written as JSON");

  NSMutableURLRequest request(*url, NSURLRequestCachePolicy::UseProtocolCachePolicy,
                              requestTimeoutInterval_);
  request.setHTTPMethod("POST");
  request.setHTTPBody(std::move(*bytes));
  request.setValueForHTTPHeaderField("application/json", "Content-Type");

  if (!session_) {
    session_ = URLSession::sessionWithConfiguration(
        URLSessionConfiguration::defaultSessionConfiguration(), sharedAs<ApiManager>());
  }
  currentTask_ = session_->dataTaskWithRequest(request);
  currentTaskIdentifier_ = currentTask_->taskIdentifier();
  wantedTask_.store(currentTaskIdentifier_);
  armPieceTimer();
  currentTask_->resume();
  return currentTaskIdentifier_;
}

void ApiManager::stopCurrentTask() {
  disarmPieceTimer();
  currentTaskIdentifier_ = 0;
  {
    std::lock_guard lock(flowMutex_);
    wantedTask_.store(0);
  }
  flowChanged_.notify_all();
  if (currentTask_) {
    currentTask_->cancel();
    currentTask_.reset();
  }
}

void ApiManager::cancelChat(std::uint64_t identifier) {
  if (identifier == 0 || identifier != currentTaskIdentifier_) return;
  chatCompletion_ = nullptr;
  chatFinish_ = nullptr;
  stopCurrentTask();
}

std::string ApiManager::failureCause(const NSError& error) const {
  if (error.domain() != NSURLErrorDomain) return {};
  const std::string& what = error.localizedDescription();
  const auto startsWith = [&](const std::string& lead) { return what.rfind(lead, 0) == 0; };
  switch (error.code()) {
    case NSURLErrorServerCertificateUntrusted:
      return "The service's certificate is not trusted.";
    case NSURLErrorSecureConnectionFailed:
      return "No secure connection to the service could be made.";
    case NSURLErrorCannotConnectToHost:
      return "The service refused the connection.";
    case NSURLErrorCannotFindHost:
      return "The service's address was not found.";
    case NSURLErrorBadURL:
    case NSURLErrorUnsupportedURL:
      return "The service's address is not valid.";
    case NSURLErrorTimedOut: {
      char text[64];
      std::snprintf(text, sizeof text, "No answer within %g seconds.", requestTimeoutInterval_);
      return text;
    }
    case NSURLErrorNetworkConnectionLost:
      return startsWith("the answer was cut off") ? "The answer was cut off."
                                                  : "The connection to the service was lost.";
    case NSURLErrorBadServerResponse: {
      const std::string status = "the service answered with HTTP status ";
      if (startsWith(status))
        return "The service answered with HTTP status " + what.substr(status.size()) + ".";
      return "The service's answer could not be read.";
    }
    case NSURLErrorZeroByteResource:
      return "The service sent no answer.";
    case NSURLErrorCannotDecodeContentData:
      return "The service sent a compressed answer.";
    case NSURLErrorDataLengthExceedsMaximum:
      return "The answer is too long.";
    case NSURLErrorCannotLoadFromNetwork:
      return "The keyboard's network module could not be loaded.";
    default:
      return {};
  }
}

void ApiManager::invalidateSession() {
  if (!RunLoop::isMainThread()) {
    programmingError("ApiManager::invalidateSession called off the main thread");
  }
  chatCompletion_ = nullptr;
  chatFinish_ = nullptr;
  // Lets a delivery that waits for room go before the session waits for its queue.
  stopCurrentTask();
  if (auto session = std::exchange(session_, nullptr)) session->invalidateAndWait();
}

void ApiManager::failCurrent(std::uint64_t identifier, const NSError& error) {
  if (identifier == 0 || identifier != currentTaskIdentifier_) return;
  ChatFinish finish = std::move(chatFinish_);
  chatCompletion_ = nullptr;
  chatFinish_ = nullptr;
  stopCurrentTask();
  log("Error: " + error.description());
  if (finish) finish(error);
}

void ApiManager::armPieceTimer() {
  disarmPieceTimer();
  const std::uint64_t identifier = currentTaskIdentifier_;
  const TimeInterval seconds = requestTimeoutInterval_;
  std::weak_ptr<ApiManager> weak = sharedAs<ApiManager>();
  pieceTimer_ = std::make_shared<DispatchWorkItem>([weak, identifier, seconds] {
    auto self = weak.lock();
    if (!self) return;
    char text[96];
    std::snprintf(text, sizeof text, "no part of the answer arrived within %g seconds", seconds);
    self->failCurrent(identifier, NSError(NSURLErrorDomain, NSURLErrorTimedOut, text));
  });
  DispatchQueue::main().asyncAfter(DispatchTime::now() + seconds, pieceTimer_);
}

void ApiManager::disarmPieceTimer() {
  if (pieceTimer_) pieceTimer_->cancel();
  pieceTimer_.reset();
}

std::function<void()> ApiManager::finishBlock(std::uint64_t identifier,
                                              std::optional<NSError> error) {
  return [self = sharedAs<ApiManager>(), identifier, error = std::move(error)] {
    if (self->currentTaskIdentifier_ != identifier) return;
    self->disarmPieceTimer();
    // Printed here, so that a request ended by its piece timer meanwhile prints one line.
    if (error) self->log("Error: " + error->description());
    if (auto finish = self->chatFinish_) finish(error);
  };
}

void ApiManager::finishLater(std::uint64_t identifier, std::optional<NSError> error) {
  DispatchQueue::main().async(finishBlock(identifier, std::move(error)));
}

std::function<void()> ApiManager::overLimitBlock(std::uint64_t identifier) {
  const std::size_t limit = maxAnswerBytes_;
  return [self = sharedAs<ApiManager>(), identifier, limit] {
    self->failCurrent(identifier,
                      NSError(NSURLErrorDomain, NSURLErrorDataLengthExceedsMaximum,
                              "the answer is longer than " + std::to_string(limit) +
                                  " bytes, the most the keyboard takes; the rest was not read"));
  };
}

std::size_t ApiManager::queuedPieceBytes() {
  std::lock_guard lock(flowMutex_);
  return queuedBytes_;
}

void ApiManager::piecesReleased(std::size_t bytes) {
  {
    std::lock_guard lock(flowMutex_);
    queuedBytes_ -= std::min(bytes, queuedBytes_);
  }
  flowChanged_.notify_all();
}

// The delegate queue waits here while the main queue has more than enough to deliver: libcurl
// reads nothing meanwhile, so the service is held back by the connection's own flow control.
void ApiManager::awaitRoom(std::uint64_t taskIdentifier) {
  std::unique_lock lock(flowMutex_);
  flowChanged_.wait(lock, [&] {
    return queuedBytes_ <= kMaxQueuedPieceBytes || wantedTask_.load() != taskIdentifier;
  });
}

ChatStreamReader::Sink ApiManager::lineHandler(ChunkResult& result) {
  return [&result](ChatStreamReader::Line line) {
    if (line.error) result.diagnostics.push_back("Error decoding JSON chunk: " + *line.error);
    if (!line.piece) {
      result.diagnostics.push_back("Failed to extract content from chunk");
      return;
    }
    result.diagnostics.push_back("Extracted content: " + *line.piece);
    result.pieces.push_back(withoutControlCharacters(*line.piece));
  };
}

namespace {
// What a piece costs while it waits: its text and the string and message around it.
constexpr std::size_t kPieceOverheadBytes = 64;

std::size_t keepingOf(const std::vector<std::string>& pieces) {
  std::size_t bytes = 0;
  for (const auto& piece : pieces) bytes += piece.size() + kPieceOverheadBytes;
  return bytes;
}
}  // namespace

void ApiManager::deliver(std::uint64_t taskIdentifier, ChunkResult result,
                         std::function<void()> then) {
  logLines(result.diagnostics);
  std::optional<std::chrono::steady_clock::time_point> frameEnd;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(flowMutex_);
    // A request that has been replaced or cancelled since wants nothing more.
    if (wantedTask_.load() == taskIdentifier) {
      if (!result.pieces.empty()) {
        queuedBytes_ += keepingOf(result.pieces);
        if (!waitingPieces_.empty() && waitingPieces_.back().taskIdentifier == taskIdentifier) {
          auto& pieces = waitingPieces_.back().pieces;
          pieces.insert(pieces.end(), std::make_move_iterator(result.pieces.begin()),
                        std::make_move_iterator(result.pieces.end()));
        } else {
          waitingPieces_.push_back({taskIdentifier, std::move(result.pieces)});
        }
        // While a hand-off waits, on the main queue or for its frame, it takes these too.
        if (handOff_ == HandOffState::none) {
          const auto now = std::chrono::steady_clock::now();
          if (now >= lastHandOff_ + handOffInterval_) {
            postHandOff({});
          } else {
            handOff_ = HandOffState::scheduled;
            generation = ++handOffGeneration_;
            frameEnd = lastHandOff_ + handOffInterval_;
          }
        }
      }
      // The end, and a failure, wait for no frame: they go now, in one block with what waits.
      if (then && handOff_ == HandOffState::scheduled) {
        postHandOff(std::exchange(then, nullptr));
        frameEnd.reset();
      }
    }
  }
  // Whatever they follow is on the main queue already.
  if (then) DispatchQueue::main().async(std::move(then));
  if (frameEnd) {
    if (!pacer_) pacer_ = DispatchQueue::makeSerial("ApiManager hand-off pacer");
    // The pacer's delays run on real time, measured from the main clock's now.
    const TimeInterval wait =
        std::chrono::duration<double>(*frameEnd - std::chrono::steady_clock::now()).count();
    std::weak_ptr<ApiManager> weak = sharedAs<ApiManager>();
    pacer_->asyncAfter(DispatchTime::now() + std::max(wait, 0.0), [weak, generation] {
      if (auto self = weak.lock()) self->handOffAtFrame(generation);
    });
  }
  awaitRoom(taskIdentifier);
}

void ApiManager::postHandOff(std::function<void()> then) {
  handOff_ = HandOffState::posted;
  lastHandOff_ = std::chrono::steady_clock::now();
  // Dropped unrun (a reset loop), the block lets go of what waited for it.
  struct HandOff {
    explicit HandOff(std::shared_ptr<ApiManager> s) : self(std::move(s)) {}
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;
    ~HandOff() {
      if (!ran) self->dropHandOff();
    }
    std::shared_ptr<ApiManager> self;
    bool ran = false;
  };
  auto handOff = std::make_shared<HandOff>(sharedAs<ApiManager>());
  // Posted under the lock, so that an end queued after it cannot overtake it.
  DispatchQueue::main().async([handOff, then = std::move(then)] {
    handOff->ran = true;
    handOff->self->handOffPieces();
    if (then) then();
  });
}

void ApiManager::handOffAtFrame(std::uint64_t generation) {
  std::lock_guard lock(flowMutex_);
  if (handOff_ == HandOffState::scheduled && handOffGeneration_ == generation) postHandOff({});
}

// Takes what waits for the hand-off; pieces read from now on need a new one.
std::vector<ApiManager::WaitingPieces> ApiManager::takeWaitingPieces() {
  std::lock_guard lock(flowMutex_);
  handOff_ = HandOffState::none;
  return std::exchange(waitingPieces_, {});
}

void ApiManager::released(const std::vector<WaitingPieces>& groups) {
  std::size_t bytes = 0;
  for (const auto& group : groups) bytes += keepingOf(group.pieces);
  piecesReleased(bytes);
}

void ApiManager::handOffPieces() {
  const std::vector<WaitingPieces> waiting = takeWaitingPieces();
  // The handler is looked up when the pieces are delivered: pieces of a request that has been
  // replaced since, also by the handler itself, are dropped here.
  for (const auto& group : waiting) {
    if (currentTaskIdentifier_ != group.taskIdentifier || !chatCompletion_) continue;
    armPieceTimer();
    ChatCompletion completion = chatCompletion_;
    for (const auto& piece : group.pieces) {
      if (currentTaskIdentifier_ != group.taskIdentifier) break;
      completion(Message("assistant", piece));
    }
  }
  released(waiting);
}

void ApiManager::dropHandOff() {
  released(takeWaitingPieces());
}

// Keeps the pieces within the answer's limit; the piece that would cross it and all after it
// are dropped, and the request fails.
bool ApiManager::limitAnswer(TaskStream& stream, ChunkResult& result) const {
  for (std::size_t i = 0; i < result.pieces.size(); ++i) {
    const std::size_t n = result.pieces[i].size();
    if (stream.textBytes + n > maxAnswerBytes_) {
      result.pieces.resize(i);
      stream.overlong = true;
      return true;
    }
    stream.textBytes += n;
  }
  return false;
}

void ApiManager::processChunk(std::uint64_t taskIdentifier, std::string_view data) {
  auto& stream = streams_[taskIdentifier];
  if (stream.overlong) return;
  ChunkResult result;
  stream.reader.feed(data, lineHandler(result));
  const bool overlong = limitAnswer(stream, result);
  deliver(taskIdentifier, std::move(result), overlong ? overLimitBlock(taskIdentifier) : nullptr);
}

namespace {
// Only a 2xx response carries an answer; a redirect is not followed and is no answer either.
std::optional<long> failedStatus(const URLSessionTask& task) {
  const auto response = task.response();
  if (!response) return 0L;
  const long status = response->statusCode();
  if (status >= 200 && status < 300) return std::nullopt;
  return status;
}
}  // namespace

void ApiManager::didReceiveData(URLSession&, URLSessionDataTask& dataTask, std::string_view data) {
  // An error page's lines are not pieces of an answer.
  if (failedStatus(dataTask)) return;
  processChunk(dataTask.taskIdentifier(), data);
}

void ApiManager::didCompleteWithError(URLSession&, URLSessionTask& task,
                                      const std::optional<NSError>& error) {
  // Cancelled here, by a newer request or a keyboard that went away: no failure of anyone's.
  const bool cancelled =
      error && error->domain() == NSURLErrorDomain && error->code() == NSURLErrorCancelled;
  std::optional<NSError> failure = error;
  std::optional<long> status = failedStatus(task);
  if (!error && status) {
    failure =
        NSError(NSURLErrorDomain, NSURLErrorBadServerResponse,
                *status == 0 ? std::string("the service sent no response")
                             : "the service answered with HTTP status " + std::to_string(*status));
  }
  bool gotText = false, overlong = false, read = false, overNow = false;
  ChunkResult last;
  auto it = streams_.find(task.taskIdentifier());
  if (it != streams_.end()) {
    // A replaced request's last line is of no use to anyone.
    if (!cancelled && !it->second.overlong) {
      it->second.reader.finish(lineHandler(last));
      overNow = limitAnswer(it->second, last);
      read = true;
    }
    gotText = it->second.textBytes > 0;
    overlong = it->second.overlong;
    streams_.erase(it);
  }
  if (cancelled) return;
  // Its last line takes the answer past its limit: that is how it ends.
  if (overNow)
    return deliver(task.taskIdentifier(), std::move(last), overLimitBlock(task.taskIdentifier()));
  // An answer cut at its limit has failed already.
  if (overlong) return;
  if (failure && failure->domain() == NSURLErrorDomain && failure->code() == NSURLErrorTimedOut &&
      task.response()) {
    // The service answered, then sent nothing for the whole timeout.
    char text[96];
    std::snprintf(text, sizeof text, "no part of the answer arrived within %g seconds",
                  requestTimeoutInterval_);
    failure = NSError(NSURLErrorDomain, NSURLErrorTimedOut, text);
  }
  if (!failure && !gotText) {
    const long code = task.response() ? task.response()->statusCode() : 0;
    failure =
        NSError(NSURLErrorDomain, NSURLErrorZeroByteResource,
                "the service's response (HTTP status " + std::to_string(code) + ") held no answer");
  }
  if (read) {
    deliver(task.taskIdentifier(), std::move(last), finishBlock(task.taskIdentifier(), failure));
  } else {
    finishLater(task.taskIdentifier(), failure);
  }
}
