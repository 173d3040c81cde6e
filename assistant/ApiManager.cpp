#include "assistant/ApiManager.h"

#include <cstdio>
#include <cstdlib>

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

std::shared_ptr<ApiManager> ApiManager::shared() {
  static std::shared_ptr<ApiManager> instance = makeWithApiUrl(defaultApiUrl());
  return instance;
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

void ApiManager::sendChat(const std::vector<Message>& messages, ChatCompletion completion) {
  if (!RunLoop::isMainThread()) programmingError("ApiManager::sendChat called off the main thread");
  // The new handler and the end of the previous request come before anything that can fail.
  chatCompletion_ = [completion = std::move(completion)](std::optional<Message> message) {
    if (completion) completion(std::move(message));
  };
  currentTaskIdentifier_ = 0;
  if (currentTask_) {
    currentTask_->cancel();
    currentTask_.reset();
  }

  auto url = URL::URLWithString(apiUrl_);
  if (!url) return;
  auto body = requestBody(messages);
  log(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  auto bytes = writeRequestBody(body);
  if (!bytes) return;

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
  currentTask_->resume();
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

void ApiManager::deliver(std::uint64_t taskIdentifier, ChunkResult result) {
  logLines(result.diagnostics);
  if (result.pieces.empty()) return;
  // The pieces of one chunk go to the main queue together and reach the handler one by one, in
  // order. The handler is looked up when they are delivered: pieces of a request that has been
  // replaced since, also by the handler itself, are dropped there.
  DispatchQueue::main().async(
      [self = sharedAs<ApiManager>(), taskIdentifier, pieces = std::move(result.pieces)] {
        if (self->currentTaskIdentifier_ != taskIdentifier || !self->chatCompletion_) return;
        ChatCompletion completion = self->chatCompletion_;
        for (const auto& piece : pieces) {
          if (self->currentTaskIdentifier_ != taskIdentifier) return;
          completion(Message("assistant", piece));
        }
      });
}

void ApiManager::processChunk(std::uint64_t taskIdentifier, std::string_view data) {
  ChunkResult result;
  readers_[taskIdentifier].feed(data, lineHandler(result));
  deliver(taskIdentifier, std::move(result));
}

void ApiManager::didReceiveData(URLSession&, URLSessionDataTask& dataTask, std::string_view data) {
  processChunk(dataTask.taskIdentifier(), data);
}

void ApiManager::didCompleteWithError(URLSession&, URLSessionTask& task,
                                      const std::optional<NSError>& error) {
  auto it = readers_.find(task.taskIdentifier());
  if (it != readers_.end()) {
    // A replaced request's last line is of no use to anyone.
    bool replaced =
        error && error->domain() == NSURLErrorDomain && error->code() == NSURLErrorCancelled;
    if (!replaced) {
      ChunkResult result;
      it->second.finish(lineHandler(result));
      deliver(task.taskIdentifier(), std::move(result));
    }
    readers_.erase(it);
  }
  if (error) log("Error: " + error->description());
}
