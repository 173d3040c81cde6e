// What a keyboard that draws nothing maps into memory: its one SVG icon must not pull in the
// SVG library and its XML parser (several megabytes) until the icon is drawn.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/quartz/SvgLibrary.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "tests/views/KeyboardHostTestSupport.h"

namespace {

bool mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(library) != std::string::npos) return true;
  return false;
}

class KeyboardAtRestTest : public KeyboardHostTest {};

TEST_F(KeyboardAtRestTest, TypingAndSwitchingLayoutsMapNoSvgLibrary) {
  if (SvgLibrary::isLoaded()) GTEST_SKIP() << "an earlier test in this process drew an SVG";
  start("Hello|");
  tap("a");
  tap("123");
  tap("ABC");
  host().runFor(1);
  EXPECT_FALSE(SvgLibrary::isLoaded());
  EXPECT_FALSE(mapped("librsvg"));
  EXPECT_FALSE(mapped("libxml2"));

  // The emoji key still has its icon at the size the file states.
  bool found = false;
  for (const auto& button : host().visibleButtons()) {
    auto image = button->imageForState(UIControlStateNormal);
    if (!image || image->CGImage()->kind() != CGImage::Kind::svg) continue;
    found = true;
    EXPECT_EQ(image->size(), (CGSize{24, 24}));
  }
  EXPECT_TRUE(found) << "no key shows the SVG icon";
}

}  // namespace
