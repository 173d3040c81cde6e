/*
 * Splits streamed bytes into lines and hands each non-empty one, read as a Line, to the sink. feed
 * keeps an unfinished line in tail_ across calls. Once a line passes maxLineBytes_, feed reports
 * it and sets discarding_ so the rest of it is skipped up to the next line feed. finish flushes
 * whatever tail is left.
 */
#include "assistant/ChatStreamReader.h"

#include <cstring>

#include "assistant/ChatResponse.h"

std::optional<ChatStreamReader::Line> ChatStreamReader::readLine(std::string_view line) {
  // Blank lines give no Line at all, so the sink never sees them.
  if (line.empty()) return std::nullopt;
  // The decoder checks the text as UTF-8 first and names the first bad byte.
  std::string error;
  auto response = ChatResponse::decode(line, error);
  if (!response) return Line{std::nullopt, std::move(error)};
  return Line{response->piece(), std::nullopt};
}

void ChatStreamReader::emit(std::string_view line, const Sink& sink) {
  if (auto result = readLine(line)) sink(std::move(*result));
}

void ChatStreamReader::reportOverlong(const Sink& sink) {
  sink(Line{std::nullopt,
            "the line is longer than " + std::to_string(maxLineBytes_) + " bytes and was dropped"});
}

void ChatStreamReader::feed(std::string_view bytes, const Sink& sink) {
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (!found) {
      if (discarding_) return;
      if (tail_.size() + bytes.size() > maxLineBytes_) {
        reportOverlong(sink);
        tail_.clear();
        // Releasing the buffer means an overlong line costs no memory while the rest of it keeps
        // arriving.
        tail_.shrink_to_fit();
        discarding_ = true;
        return;
      }
      tail_.append(bytes);
      return;
    }
    std::size_t end = static_cast<const char*>(found) - bytes.data();
    std::string_view segment = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (discarding_) {
      discarding_ = false;  // the overlong line ends here; it was reported when it grew too long
      continue;
    }
    // Example with a limit of 10: 6 carried bytes plus a 5-byte segment make 11, so the line is
    // reported and dropped; a line of exactly 10 bytes passes, the line feed not counted.
    if (tail_.size() + segment.size() > maxLineBytes_) {
      reportOverlong(sink);
      tail_.clear();
      continue;
    }
    // A line wholly inside this chunk is read in place, without copying it into tail_.
    if (tail_.empty()) {
      emit(segment, sink);
    } else {
      tail_.append(segment);
      std::string line = std::move(tail_);
      tail_.clear();
      emit(line, sink);
    }
  }
}

void ChatStreamReader::finish(const Sink& sink) {
  if (discarding_) {
    discarding_ = false;
    // The overlong line was already reported when it grew too long, so ending the body inside it
    // sends nothing more.
    return;
  }
  std::string line = std::move(tail_);
  tail_.clear();
  // An empty tail reaches readLine as an empty line and so gives the sink nothing.
  emit(line, sink);
}
