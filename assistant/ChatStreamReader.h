#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Cuts a response body into lines as its chunks arrive and reads each non-empty line as a
// ChatResponse. A line may be split anywhere over chunks, also inside a UTF-8 character: the
// unfinished tail of a chunk is kept and joined to the next, and the bytes are cut at each line
// feed before they are read as text. A line longer than the limit is reported once and dropped
// without being kept, so memory stays bounded whatever the service sends.
class ChatStreamReader {
 public:
  static constexpr std::size_t kMaxLineBytes = 1024 * 1024;

  // What one non-empty line gave: a piece, nothing (a valid line without one), or a failure.
  struct Line {
    std::optional<std::string> piece;
    std::optional<std::string> error;
  };
  using Sink = std::function<void(Line)>;

  explicit ChatStreamReader(std::size_t maxLineBytes = kMaxLineBytes)
      : maxLineBytes_(maxLineBytes) {}

  // Hands each line completed by `bytes` to `sink`, in order.
  void feed(std::string_view bytes, const Sink& sink);
  // The end of the body: a last line without a line feed is read now.
  void finish(const Sink& sink);
  // Bytes of an unfinished line held for the next chunk.
  std::size_t carriedBytes() const { return tail_.size(); }

  // Reads one complete line (without its line feed); nothing for an empty line.
  static std::optional<Line> readLine(std::string_view line);

 private:
  void emit(std::string_view line, const Sink& sink);
  void reportOverlong(const Sink& sink);

  std::size_t maxLineBytes_;
  std::string tail_;
  bool discarding_ = false;  // inside an overlong line, until its line feed
};
