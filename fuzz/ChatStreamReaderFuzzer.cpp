// The stream line reader, fed arbitrary bytes in arbitrary chunks, gives the same lines as when
// the body arrives whole, and as a plain split at each line feed; it never holds more than its
// limit.
//
// Input: one byte choosing the line limit, one byte N, N chunk sizes (used in turn), the body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/ChatStreamReader.h"
#include "fuzz/FuzzCheck.h"

namespace {

struct Seen {
  std::optional<std::string> piece;
  std::optional<std::string> error;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> collect(ChatStreamReader& reader, std::string_view body,
                          const std::vector<std::size_t>& chunks, std::size_t limit) {
  std::vector<Seen> seen;
  auto sink = [&](ChatStreamReader::Line line) {
    FUZZ_CHECK(!(line.piece && line.error));
    seen.push_back({std::move(line.piece), std::move(line.error)});
  };
  std::size_t next = 0;
  while (!body.empty()) {
    std::size_t size = chunks.empty() ? body.size() : chunks[next++ % chunks.size()];
    if (size == 0) {
      reader.feed({}, sink);  // an empty chunk, then at least one byte
      size = 1;
    }
    if (size > body.size()) size = body.size();
    reader.feed(body.substr(0, size), sink);
    body.remove_prefix(size);
    FUZZ_CHECK(reader.carriedBytes() <= limit);
  }
  reader.finish(sink);
  FUZZ_CHECK(reader.carriedBytes() == 0);
  return seen;
}

// What the body holds, line by line, read without the reader's buffering; none for a line over
// the limit, which the reader reports as a failure of its own.
std::vector<std::optional<Seen>> model(std::string_view body, std::size_t limit) {
  std::vector<std::optional<Seen>> seen;
  for (;;) {
    std::size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    if (line.size() > limit) {
      seen.push_back(std::nullopt);
    } else if (auto read = ChatStreamReader::readLine(line)) {
      seen.push_back(Seen{std::move(read->piece), std::move(read->error)});
    }
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return seen;
}

void expectModel(const std::vector<std::optional<Seen>>& expected, const std::vector<Seen>& got) {
  FUZZ_CHECK(expected.size() == got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (expected[i]) {
      FUZZ_CHECK(*expected[i] == got[i]);
    } else {
      FUZZ_CHECK(got[i].error.has_value() && !got[i].piece.has_value());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Small limits make lines overlong often; the top bit picks the reader's own limit.
  std::size_t limit = data[0] & 0x80 ? ChatStreamReader::kMaxLineBytes : 1 + (data[0] & 0x3F);
  std::size_t count = data[1];
  if (size < 2 + count) return 0;
  std::vector<std::size_t> chunks(data + 2, data + 2 + count);
  std::string_view body(reinterpret_cast<const char*>(data) + 2 + count, size - 2 - count);

  ChatStreamReader whole(limit);
  ChatStreamReader chunked(limit);
  auto once = collect(whole, body, {}, limit);
  auto inChunks = collect(chunked, body, chunks, limit);
  FUZZ_CHECK(once == inChunks);
  expectModel(model(body, limit), once);
  return 0;
}
