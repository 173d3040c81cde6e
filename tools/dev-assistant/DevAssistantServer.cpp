#include "tools/dev-assistant/DevAssistantServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <charconv>
#include <ctime>
#include <nlohmann/json.hpp>
#include <vector>

#include "tools/dev-assistant/DevAssistantAnswer.h"

namespace {

using json = nlohmann::json;

constexpr const char* kNdjson = "application/x-ndjson";
// Stands in for the byte that is not UTF-8 until the line is serialised.
constexpr const char* kInvalidMarker = "\x01INVALID\x01";

std::string errorLine(const std::string& message) {
  // The replace handler turns bytes that are not UTF-8, such as a header value echoed into the
  // message, into U+FFFD instead of throwing.
  return json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Reads a whole non-negative number from a knob header; false when it is there but malformed.
template <class T>
bool knob(const httplib::Request& request, const char* header, T& out, std::string& error) {
  // A missing header leaves out as it was, so the option's own value stands. An empty value, any
  // sign, spaces or trailing text are all errors.
  if (!request.has_header(header)) return true;
  std::string text = request.get_header_value(header);
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    error = std::string("bad ") + header + " header: " + text;
    return false;
  }
  out = value;
  return true;
}

template <class T>
bool knob(const httplib::Request& request, const char* header, std::optional<T>& out,
          std::string& error) {
  if (!request.has_header(header)) return true;
  T value{};
  if (!knob(request, header, value, error)) return false;
  out = value;
  return true;
}

bool knob(const httplib::Request& request, const char* header, std::chrono::milliseconds& out,
          std::string& error) {
  // Starting from the current count keeps the option's delay when the header is absent.
  long long ms = out.count();
  if (!knob(request, header, ms, error)) return false;
  out = std::chrono::milliseconds(ms);
  return true;
}

// The prompt: the content of the last user message. `error` is set for a body that does not
// have the expected shape.
std::optional<std::string> promptOf(const std::string& body, std::string& error) {
  json document = json::parse(body, nullptr, false);
  if (document.is_discarded()) {
    error = "the body is not valid JSON";
    return std::nullopt;
  }
  if (!document.is_object() || !document.contains("userConversation") ||
      !document["userConversation"].is_array()) {
    error = "the body must be an object with a \"userConversation\" array";
    return std::nullopt;
  }
  std::string prompt;
  for (const auto& message : document["userConversation"]) {
    if (!message.is_object()) {
      error = "each element of \"userConversation\" must be an object";
      return std::nullopt;
    }
    for (const char* key : {"role", "content"}) {
      if (message.contains(key) && !message[key].is_string() && !message[key].is_null()) {
        error = std::string("\"") + key + "\" must be a string or null";
        return std::nullopt;
      }
    }
    // The prompt is the content of the last user message whose content is a string. A conversation
    // with no such message gives an empty prompt, not an error, and that answer has no lines.
    if (message.value("role", json()).is_string() && message["role"] == "user" &&
        message.value("content", json()).is_string()) {
      prompt = message["content"].get<std::string>();
    }
  }
  return prompt;
}

}  // namespace

DevAssistantServer::DevAssistantServer(DevAssistantOptions options)
    : options_(std::move(options)) {}

DevAssistantServer::~DevAssistantServer() {
  stop();
}

void DevAssistantServer::setOptions(DevAssistantOptions options) {
  std::lock_guard lock(mutex_);
  options_ = std::move(options);
}

DevAssistantOptions DevAssistantServer::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

std::string DevAssistantServer::lastRequestBody() const {
  std::lock_guard lock(mutex_);
  return lastBody_;
}

std::string DevAssistantServer::lastContentType() const {
  std::lock_guard lock(mutex_);
  return lastContentType_;
}

std::string DevAssistantServer::hostAndPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

// Sleeps in steps of at most 2 ms, so stop ends even a ten-minute stall within milliseconds; a
// zero d only reports whether the server is stopping.
bool DevAssistantServer::pause(std::chrono::milliseconds d) const {
  auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    if (stopping_.load()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(2), until - std::chrono::steady_clock::now()));
  }
  return !stopping_.load();
}

bool DevAssistantServer::start(std::string& error) {
  DevAssistantOptions o = options();
  auto certificate = DevCertificate::ensure(o.certificateDirectory, error);
  if (!certificate) return false;
  certificatePath_ = certificate->certificatePath();
  server_ = std::make_unique<httplib::SSLServer>(certificate->certificatePath().c_str(),
                                                 certificate->keyPath().c_str());
  if (!server_->is_valid()) {
    error = "cannot use the certificate in " + o.certificateDirectory.string();
    return false;
  }
  server_->set_tcp_nodelay(true);
  // The library's default also shares the port with any other server (SO_REUSEPORT); a second
  // service on a taken port must fail instead.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // One request per connection: stopping never waits for an idle kept-alive connection.
  server_->set_keep_alive_max_count(1);
  server_->set_payload_max_length(4 * 1024 * 1024);
  server_->Post("/chat", [this](const httplib::Request& request, httplib::Response& response) {
    handleChat(request, response);
  });
  // bind_to_any_port returns the chosen port or -1, and bind_to_port only reports success, so both
  // paths leave a port or -1 in port_.
  if (o.port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", o.port) ? o.port : -1;
  }
  if (port_ <= 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(o.port);
    port_ = 0;
    return false;
  }
  // listen_after_bind blocks this thread until stop; start polls is_running every millisecond for
  // up to ten seconds, and on timeout stops, which joins the thread, before failing.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      error = "the server did not start";
      stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void DevAssistantServer::stop() {
  stopping_.store(true);
  // Only a started server has a thread, so stop does nothing harmful before start, after a failed
  // start or when the destructor calls it again.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

void DevAssistantServer::handleChat(const httplib::Request& request, httplib::Response& response) {
  DevAssistantOptions o;
  {
    // The body, its Content-Type and the options are taken under one lock, so a request sees a
    // setOptions call entirely or not at all; they are recorded before any check, and rejected
    // requests are counted too.
    std::lock_guard lock(mutex_);
    lastBody_ = request.body;
    lastContentType_ = request.get_header_value("Content-Type");
    o = options_;
  }
  ++requests_;
  std::string error;
  // The two flags go through size_t locals because the header parser reads numbers; any non-zero
  // value turns a flag on.
  std::size_t emptyLines = o.emptyLines, omitFinalLineFeed = o.omitFinalLineFeed;
  // The && chain stops at the first malformed header, which is the one named in the 400 answer.
  bool knobsOk = knob(request, "X-Dev-Piece-Size", o.pieceSize, error) &&
                 knob(request, "X-Dev-Delay-Ms", o.delay, error) &&
                 knob(request, "X-Dev-Burst-Lines", o.burstLines, error) &&
                 knob(request, "X-Dev-Split-Bytes", o.splitBytes, error) &&
                 knob(request, "X-Dev-Split-Delay-Ms", o.splitDelay, error) &&
                 knob(request, "X-Dev-Disconnect-After", o.disconnectAfter, error) &&
                 knob(request, "X-Dev-Stall-After", o.stallAfter, error) &&
                 knob(request, "X-Dev-Status", o.status, error) &&
                 knob(request, "X-Dev-Invalid-Utf8-Line", o.invalidUtf8Line, error) &&
                 knob(request, "X-Dev-Empty-Lines", emptyLines, error) &&
                 knob(request, "X-Dev-No-Final-Line-Feed", omitFinalLineFeed, error);
  o.emptyLines = emptyLines != 0;
  o.omitFinalLineFeed = omitFinalLineFeed != 0;
  if (!knobsOk) {
    response.status = 400;
    response.set_content(errorLine(error), kNdjson);
    return;
  }
  // A requested status other than 200 is answered before the body is read, so even a malformed
  // body gets that status.
  if (o.status && *o.status != 200) {
    response.status = *o.status;
    response.set_content(errorLine("dev-assistant: answering with status " +
                                   std::to_string(*o.status) + " as asked"),
                         kNdjson);
    return;
  }
  auto prompt = promptOf(request.body, error);
  if (!prompt) {
    response.status = 400;
    response.set_content(errorLine(error), kNdjson);
    return;
  }

  std::string id = "chatcmpl-dev-" + std::to_string(nextId_++);
  auto created = static_cast<std::int64_t>(std::time(nullptr));
  std::vector<std::string> lines;
  auto pieces = DevAssistantAnswer::pieces(DevAssistantAnswer::answerFor(*prompt), o.pieceSize);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // invalidUtf8Line counts from 1: a value of 2 spoils the line with i == 1, and 0 or a value
    // past the last line spoils none.
    bool spoil = o.invalidUtf8Line && *o.invalidUtf8Line == i + 1;
    nlohmann::ordered_json line = {
        {"id", id},
        {"object", "chat.completion.chunk"},
        {"created", created},
        {"model", "dev-assistant"},
        {"choices",
         {{{"index", 0},
           {"delta",
            {{"role", "assistant"}, {"content", pieces[i] + (spoil ? kInvalidMarker : "")}}},
           {"finish_reason", nullptr}}}}};
    std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace);
    if (spoil) text.replace(text.find("\\u0001INVALID\\u0001"), 19, "\xFF");
    lines.push_back(text + "\n");
    if (o.emptyLines) lines.back() += "\n";
  }
  // Every trailing line feed of the last line is removed, including the extra one added for
  // emptyLines.
  if (o.omitFinalLineFeed && !lines.empty()) {
    while (!lines.back().empty() && lines.back().back() == '\n') lines.back().pop_back();
  }

  response.set_chunked_content_provider(
      kNdjson, [this, o, lines = std::move(lines)](std::size_t, httplib::DataSink& sink) {
        // The provider writes the whole answer in this one call and finishes with done; returning
        // false without done drops the connection mid-answer.
        const std::size_t burst = o.burstLines == 0 ? lines.size() : o.burstLines;
        for (std::size_t i = 0;;) {
          // The stall and drop checks come before the end check, so a stallAfter equal to the line
          // count sends every line and then holds the connection unfinished; when both name the
          // same line, the stall wins.
          if (o.stallAfter && i == *o.stallAfter) {
            pause(std::chrono::minutes(10));
            return false;
          }
          if (o.disconnectAfter && i == *o.disconnectAfter) return false;
          if (i == lines.size()) break;
          // The delay goes between bursts, or between lines when lines are split, and never before
          // the first.
          if (i > 0 && o.delay.count() > 0 && !pause(o.delay)) return false;
          if (o.beforeLine) {
            o.beforeLine(i);
            if (stopping_.load()) return false;
          }
          std::chrono::steady_clock::time_point lastWrite;
          // A split line is always written alone, whatever burstLines says, and lastWrite is when
          // its last part began.
          if (o.splitBytes > 0) {
            const std::string& line = lines[i];
            for (std::size_t at = 0; at < line.size(); at += o.splitBytes) {
              if (at > 0 && !pause(o.splitDelay)) return false;
              lastWrite = std::chrono::steady_clock::now();
              if (!sink.write(line.data() + at, std::min(o.splitBytes, line.size() - at)))
                return false;
            }
            if (o.onLineWritten) o.onLineWritten(i, lastWrite);
            ++i;
            continue;
          }
          // One write for the burst, which ends early where the answer stalls or drops.
          std::size_t end = std::min(lines.size(), i + burst);
          if (o.stallAfter && *o.stallAfter > i) end = std::min(end, *o.stallAfter);
          if (o.disconnectAfter && *o.disconnectAfter > i) end = std::min(end, *o.disconnectAfter);
          std::string text;
          for (std::size_t k = i; k < end; ++k) text += lines[k];
          lastWrite = std::chrono::steady_clock::now();
          if (!sink.write(text.data(), text.size())) return false;
          for (; i < end; ++i) {
            // Every line of a burst reports the same write time.
            if (o.onLineWritten) o.onLineWritten(i, lastWrite);
          }
        }
        sink.done();
        return true;
      });
}
