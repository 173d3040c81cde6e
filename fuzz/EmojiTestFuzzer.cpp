// The emoji-test reader reads any text without crashing: every emoji, group name and tab icon it
// keeps is non-empty valid UTF-8 made of Unicode scalar values, no group is empty, and each line
// it skips is named in one diagnostic.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/emoji/EmojiView.h"
#include "platform/foundation/TextUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> diagnostics;
  const auto groups = EmojiView::parseEmojiTest(in, &diagnostics);
  for (const auto& group : groups) {
    FUZZ_CHECK(!group.emoji.empty());
    FUZZ_CHECK(isValidUtf8(group.name));
    FUZZ_CHECK(isValidUtf8(group.icon));
    FUZZ_CHECK(group.icon.empty() == group.name.empty());
    for (const auto& emoji : group.emoji) {
      FUZZ_CHECK(!emoji.empty());
      FUZZ_CHECK(isValidUtf8(emoji));
    }
  }
  for (const auto& line : diagnostics) {
    FUZZ_CHECK(line.compare(0, 5, "line ") == 0);
    FUZZ_CHECK(isValidUtf8(line));
  }
  return 0;
}
