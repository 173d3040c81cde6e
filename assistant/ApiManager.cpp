#include "assistant/ApiManager.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSMutableURLRequest.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/RunLoop.h"
#include "platform/runtime/ProgrammingError.h"

namespace {
void printToStandardOutput(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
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

ApiManager::ApiManager(Private, std::string apiUrl)
    : apiUrl_(std::move(apiUrl)), logSink_(printToStandardOutput) {}

void ApiManager::setLogSink(LogSink sink) {
  std::lock_guard lock(logMutex_);
  logSink_ = sink ? std::move(sink) : LogSink(printToStandardOutput);
}

void ApiManager::log(const std::string& line) {
  std::lock_guard lock(logMutex_);
  logSink_(line);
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

ChatStreamReader::Sink ApiManager::lineHandler(std::uint64_t taskIdentifier) {
  return [this, taskIdentifier](ChatStreamReader::Line line) {
    if (line.error) log("Error decoding JSON chunk: " + *line.error);
    if (!line.piece) {
      log("Failed to extract content from chunk");
      return;
    }
    log("Extracted content: " + *line.piece);
    // The handler is looked up when the piece is delivered; a piece of a request that has been
    // replaced since is dropped there.
    DispatchQueue::main().async(
        [self = sharedAs<ApiManager>(), taskIdentifier, piece = std::move(*line.piece)] {
          if (self->currentTaskIdentifier_ != taskIdentifier || !self->chatCompletion_) return;
          self->chatCompletion_(Message("assistant", piece));
        });
  };
}

void ApiManager::processChunk(std::uint64_t taskIdentifier, std::string_view data) {
  readers_[taskIdentifier].feed(data, lineHandler(taskIdentifier));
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
    if (!replaced) it->second.finish(lineHandler(task.taskIdentifier()));
    readers_.erase(it);
  }
  if (error) log("Error: " + error->description());
}
