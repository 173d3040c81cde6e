// The chat-line decoder reads any line without crashing: it gives a response or an error, never
// both, and a valid UTF-8 line gives a valid UTF-8 piece. The reader's line function agrees.
#include <cstdint>
#include <string>
#include <string_view>

#include "assistant/ChatResponse.h"
#include "assistant/ChatStreamReader.h"
#include "fuzz/FuzzCheck.h"
#include "platform/foundation/TextUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto response = ChatResponse::decode(line, error);
  FUZZ_CHECK(response.has_value() != !error.empty());
  bool utf8 = isValidUtf8(line);
  if (response && utf8) {
    if (auto piece = response->piece()) FUZZ_CHECK(isValidUtf8(*piece));
  }

  auto read = ChatStreamReader::readLine(line);
  FUZZ_CHECK(read.has_value() == !line.empty());
  if (!read) return 0;
  FUZZ_CHECK(!(read->piece && read->error));
  if (!utf8) {
    FUZZ_CHECK(read->error.has_value());
  } else {
    FUZZ_CHECK(read->error.has_value() == !response.has_value());
    if (response) FUZZ_CHECK(read->piece == response->piece());
  }
  return 0;
}
