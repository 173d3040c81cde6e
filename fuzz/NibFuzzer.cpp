// The nib loader, given any text as a nib, either makes its objects or stops with its message
// naming the nib; it never crashes. The stop is caught here instead of ending the process.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/UINib.h"

namespace {
struct Stopped {
  std::string message;
};
}  // namespace

// Replaces the process-ending one for this program.
void programmingError(const std::string& message) {
  throw Stopped{message};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto owner = std::make_shared<NSObject>();
  try {
    auto nib = UINib::nibWithData(std::string(reinterpret_cast<const char*>(data), size), "Fuzz");
    auto objects = nib->instantiateWithOwner(owner);
    for (const auto& object : objects) FUZZ_CHECK(object != nullptr);
  } catch (const Stopped& stopped) {
    FUZZ_CHECK(stopped.message.find("nib 'Fuzz'") != std::string::npos);
  }
  return 0;
}
