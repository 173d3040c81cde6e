// On a machine without fonts text draws as empty boxes; the process says so, once for each font
// it asked for, and carries on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/render/Renderer.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

// Counts matches that may overlap, since each search resumes one character after the last match.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Runs the drawing test below in a process of its own, where fontconfig may know no font.
ChildProcess::Result drawInAProcessOfItsOwn(ChildProcess::Options options) {
  // Separate output keeps the child's standard output, which holds the gtest summary, apart from
  // its standard error, where the font messages are checked.
  options.output = ChildProcess::Output::separate;
  // /proc/self/exe reruns this same test binary, filtered down to the one drawing test.
  return ChildProcess::run(
      {"/proc/self/exe",
       "--gtest_filter=MissingFontTest.LabelsAndSymbolsDrawWhateverFontsThereAre"},
      options);
}

TEST(MissingFontTest, LabelsAndSymbolsDrawWhateverFontsThereAre) {
  auto window = std::make_shared<UIWindow>(CGRect{0, 0, 300, 400});
  // Twelve labels in sizes 14 to 25, alternating regular and bold, request the text font in
  // several faces.
  for (int i = 0; i < 12; ++i) {
    auto label = std::make_shared<UILabel>(CGRect{10, 10.0 + 30 * i, 200, 24});
    label->setText("key " + std::to_string(i));
    label->setFont(UIFont::systemFontOfSize(14 + i, i % 2 ? UIFontWeightBold : 0));
    window->addSubview(label);
  }
  auto button = UIButton::buttonWithType(UIButtonType::system);
  button->setFrame({220, 10, 60, 60});
  button->setImage(UIImage::systemImageNamed("globe"), UIControlStateNormal);
  window->addSubview(button);
  window->layoutIfNeeded();
  // Three fresh renderers draw the window again, so a message repeated per render or per renderer
  // would appear more than once.
  for (int frame = 0; frame < 3; ++frame) {
    Renderer renderer;
    RenderedImage image = renderer.renderLayer(*window->layer(), 2);
    // At scale 2 the 300 wide window renders 600 pixels wide, whatever fonts exist.
    EXPECT_EQ(image.width(), 600);
  }
}

TEST(MissingFontTest, WithNoFontAtAllEachMissingFontIsNamedOnce) {
  TemporaryDirectory dir("kb-no-fonts-");
  const auto config = dir.path() / "fonts.conf";
  {
    std::ofstream out(config);
    // The config names only a cache directory inside the temporary one and no font directory, so
    // fontconfig has no fonts to offer.
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
        << "<fontconfig><cachedir>" << (dir.path() / "cache").string()
        << "</cachedir></fontconfig>\n";
  }
  ChildProcess::Options options;
  options.environment = {{"FONTCONFIG_FILE", config.string()}};
  // Unsetting FONTCONFIG_PATH keeps fontconfig from reading another configuration directory.
  options.unset = {"FONTCONFIG_PATH"};
  const auto result = drawInAProcessOfItsOwn(options);
  ASSERT_EQ(result.status, 0) << result.error << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
  EXPECT_EQ(occurrences(result.err, "fonts: the font \"Inter\" is not installed, nor any other"),
            1u)
      << result.err;
  EXPECT_EQ(occurrences(result.err, "fonts: the font \"Material Icons\" is not installed"), 1u)
      << result.err;
  // Exactly two font messages in all: nothing else is reported.
  EXPECT_EQ(occurrences(result.err, "fonts: "), 2u) << result.err;
}

// Where the fonts are there, nothing is said.
TEST(MissingFontTest, InstalledFontsAreNotReported) {
  // With default options the child inherits this process's environment and fonts.
  const auto result = drawInAProcessOfItsOwn({});
  ASSERT_EQ(result.status, 0) << result.error << result.out << result.err;
  EXPECT_EQ(result.err.find("fonts: "), std::string::npos) << result.err;
}

}  // namespace
