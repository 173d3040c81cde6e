// The keyboard-cli script reader reads any text without crashing: it either gives steps, numbered
// from 1 in order with the values their kind needs, or fails with a message and no steps.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/keyboard-cli/CliScript.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  std::vector<CliStep> steps;
  std::string error;
  const bool ok = parseCliScript(script, steps, error);
  FUZZ_CHECK(ok == error.empty());
  if (!ok) {
    FUZZ_CHECK(steps.empty());
    return 0;
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const CliStep& step = steps[i];
    FUZZ_CHECK(step.number == int(i + 1));
    FUZZ_CHECK(std::isfinite(step.seconds) && step.seconds >= 0 && step.seconds <= 86400);
    FUZZ_CHECK(std::isfinite(step.point.x) && std::isfinite(step.point.y));
    if (step.kind == CliStep::Kind::rotate) FUZZ_CHECK(step.size.width > 0 && step.size.height > 0);
  }
  return 0;
}
