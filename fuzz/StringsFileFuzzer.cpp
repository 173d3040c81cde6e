// The strings-file parser reads any text without crashing; it reports a fault or succeeds,
// and from valid UTF-8 it makes only valid UTF-8 keys and values.
#include <cstdint>
#include <map>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TextUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> entries;
  std::string error;
  bool ok = parseStringsFile(text, entries, error);
  FUZZ_CHECK(ok == error.empty());
  if (!ok) FUZZ_CHECK(error.compare(0, 5, "line ") == 0);
  if (isValidUtf8(text)) {
    for (const auto& [key, value] : entries) {
      FUZZ_CHECK(isValidUtf8(key));
      FUZZ_CHECK(isValidUtf8(value));
    }
  }
  return 0;
}
