// What fontconfig sorts for the keyboard's start: Pango makes one font set (a sort of every
// installed font) for each description of text it lays out with the system's fonts. The symbol
// font's glyphs come in many sizes and need no fallback, so none of its sizes makes one.
// The patterns are counted as Pango hands them to fontconfig's substitution, on the thread that
// lays out (the sorts themselves run on Pango's own threads). A program of its own, so that the
// count starts with the process.

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "apps/driver/KeyboardDriver.h"
#include "platform/host/Host.h"
#include "platform/uikit/AssetCatalog.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/support/TestSupport.h"

namespace {

std::mutex patternsMutex;
// Family -> patterns made for the system's font map, each the start of a font set.
std::map<std::string, int> patterns;

void record(FcConfig* config, FcPattern* pattern, FcMatchKind kind) {
  // Pango's patterns carry the pixel size of their description; a lookup by family alone does
  // not.
  double pixelSize = 0;
  FcChar8* family = nullptr;
  if (kind != FcMatchPattern ||
      FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &pixelSize) != FcResultMatch ||
      FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch) {
    return;
  }
  if (config && config != FcConfigGetCurrent()) return;  // a font map of its own
  std::lock_guard lock(patternsMutex);
  ++patterns[reinterpret_cast<const char*>(family)];
}

}  // namespace

// Seen by Pango's font map in place of fontconfig's own, which it then calls.
extern "C" FcBool FcConfigSubstitute(FcConfig* config, FcPattern* pattern, FcMatchKind kind) {
  using Real = FcBool (*)(FcConfig*, FcPattern*, FcMatchKind);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "FcConfigSubstitute"));
  record(config, pattern, kind);
  return real(config, pattern, kind);
}

namespace {

class FontSetsTest : public ManualClockTest {};

TEST_F(FontSetsTest, TheSymbolFontsSizesMakeNoFontSetOfTheSystemsFonts) {
  SettingsFolder defaults;
  Host host;
  ASSERT_EQ(host.start(), "");
  KeyboardDriver driver(host);
  EXPECT_EQ(driver.type("Hi 12"), "");
  host.runUntilIdle();

  std::lock_guard lock(patternsMutex);
  ASSERT_GT(patterns.size(), 0u) << "no pattern was seen: fontconfig's substitution was not "
                                    "interposed";
  const std::string symbols = AssetCatalog::kSymbolFontFamily;
  EXPECT_EQ(patterns.count(symbols), 0u) << patterns[symbols] << " font sets of " << symbols;
  int sets = 0;
  std::string seen;
  for (const auto& [family, count] : patterns) {
    sets += count;
    seen += " " + family + " " + std::to_string(count);
  }
  // The text font's descriptions at start, its sizes and weights: each one more costs a sort
  // of every installed font (about 5 M instructions), so this grows only knowingly.
  EXPECT_LE(sets, 14) << seen;
}

}  // namespace
