#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/views/KeyboardHostTestSupport.h"

namespace {

class KeyboardViewPictureTest : public KeyboardHostTest {};

// The whole keyboard in its base state on a 390 x 844 phone, in both appearances, kept as
// artefacts for a person to look at.
TEST_F(KeyboardViewPictureTest, BaseStateInLightAndDark) {
  struct Case {
    const char* file;
    UIKeyboardAppearance appearance;
  };
  for (const Case& c : {Case{"keyboard-base-light.png", UIKeyboardAppearance::Light},
                        Case{"keyboard-base-dark.png", UIKeyboardAppearance::Dark}}) {
    SCOPED_TRACE(c.file);
    Host::Settings settings;
    settings.screenSize = {390, 844};
    settings.keyboardAppearance = c.appearance;
    start(settings);
    host().runFor(1);
    const std::filesystem::path path = std::filesystem::path(KB_ARTIFACTS_DIR) / c.file;
    std::filesystem::remove(path);
    ASSERT_TRUE(host().screenshot(path.string()));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);

    // What the picture must show: the accessory bar above the letters.
    ASSERT_TRUE(host().isOnScreen(*view().accessoryView));
    ASSERT_TRUE(host().isOnScreen(*view().accessoryCollectionView));
    EXPECT_EQ(view().accessoryCollectionView->numberOfItemsInSection(0), 7);
    EXPECT_FALSE(view().accessoryCollectionView->visibleCells().empty());
    for (const char* letter : {"Q", "A", "Z"}) EXPECT_TRUE(key(letter)) << letter;
    EXPECT_LT(host().visibleFrame(*view().accessoryView)->maxY(),
              host().visibleFrame(*view().stackRow3)->minY() + 0.5);
  }
}

}  // namespace

namespace {

// Each panel and overlay of the nib opened over the keyboard, as laid out before any answer
// arrives; for a person to look at.
TEST_F(KeyboardViewPictureTest, EveryPanelAsTheNibLaysItOut) {
  const std::vector<std::vector<std::string>> panels = {
      {"checkGrammerView", "checkGrammerResultView"},
      {"spellCheckView"},
      {"paraphraseView"},
      {"continueTextView"},
      {"askAIView", "askAIResultView"},
      {"tranaslateView"},
      {"tranaslateView", "languagesSelectionView"},
      {"writeMainView"},
      {"writeResultView"},
      {"replyView"},
      {"generatingTextView", "activityIndicator"},
      {"noTextView"},
      {"emojiView"},
  };
  start("Some text before the cursor|");
  for (const auto& names : panels) {
    SCOPED_TRACE(names.front());
    view().resetPanels();
    for (const auto& name : names) {
      auto panel = std::dynamic_pointer_cast<UIView>(view().outletValue(name));
      ASSERT_TRUE(panel);
      panel->setHidden(false);
    }
    if (names.front() == "generatingTextView") view().lblTitle->setText("Improve");
    if (names.front() == "noTextView") view().lblTitleNoTextView->setText("Improve");
    if (names.front() == "emojiView") {
      view().keyboardView->setHidden(true);
      view().accessoryView->setHidden(true);
    }
    host().layout();
    std::string file = "keyboard-panel";
    for (const auto& name : names) file += "-" + name;
    const std::filesystem::path path = std::filesystem::path(KB_ARTIFACTS_DIR) / (file + ".png");
    ASSERT_TRUE(host().screenshot(path.string()));
    // An open panel shows on screen in full.
    auto panel = std::dynamic_pointer_cast<UIView>(view().outletValue(names.back()));
    EXPECT_TRUE(host().isOnScreen(*panel));
  }
}

}  // namespace
