// How much work the real keyboard's layout does, counted rather than timed: once the host has
// laid the window out after something happened, another layout pass finds nothing to do.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assistant/Message.h"
#include "platform/quartz/TextLayout.h"
#include "platform/uikit/LayoutEngine.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/views/KeyboardHostTestSupport.h"

namespace {

class KeyboardLayoutWorkTest : public KeyboardHostTest {
 protected:
  // layoutSubviews run by one more pass over the window.
  std::uint64_t layoutsOfASecondPass() {
    auto before = UIView::layoutSubviewsCount();
    host().window()->layoutIfNeeded();
    return UIView::layoutSubviewsCount() - before;
  }
};

TEST_F(KeyboardLayoutWorkTest, ASecondPassAfterAnyStepLaysNothingOut) {
  start("Hello|");
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"start", [] {}},
      {"a letter", [&] { tap("a"); }},
      {"the same letter again", [&] { tap("a"); }},
      {"shift", [&] { tap("shift"); }},
      {"a capital", [&] { tap("B"); }},
      {"space", [&] { tap("space"); }},
      {"delete", [&] { tap("delete"); }},
      {"the numbers layout", [&] { tap("123"); }},
      {"a digit", [&] { tap("1"); }},
      {"back to letters", [&] { tap("ABC"); }},
      {"a touch held down", [&] { host().touchDown(host().visibleFrame(*key("q"))->center()); }},
      {"the touch lifted", [&] { host().touchUp(host().visibleFrame(*key("q"))->center()); }},
      {"time passing", [&] { host().runFor(1); }},
      {"the host's text changing", [&] { host().setDocument("Another text|"); }},
  };
  for (const auto& step : steps) {
    step.run();
    EXPECT_EQ(layoutsOfASecondPass(), 0u) << "after " << step.what;
  }
}

TEST_F(KeyboardLayoutWorkTest, ATouchThatChangesNothingLaysNothingOutBeyondTheKey) {
  start("Hello|");
  tap("a");
  // A key press highlights and restyles one key: only a few views are laid out, not the tree.
  auto before = UIView::layoutSubviewsCount();
  tap("a");
  EXPECT_LT(UIView::layoutSubviewsCount() - before, 10u);
}

TEST_F(KeyboardLayoutWorkTest, ALetterPressChecksNoConstraintsOfTheKeyboard) {
  start("Hello|");
  tap("a");  // the first balloon puts its overlay into the main view, once; shift goes off
  // Middle and edge balloons, a letter again and a new one, each finger down 40 ms, 100 ms apart.
  for (const char* letter : {"a", "s", "q", "p", "m"}) {
    SCOPED_TRACE(letter);
    const CGPoint point = host().visibleFrame(*key(letter))->center();
    const auto checks = LayoutEngine::constraintChecks();
    const auto layouts = UIView::layoutSubviewsCount();
    host().touchDown(point);
    host().runFor(0.04);
    host().touchUp(point);
    host().runFor(0.06);
    EXPECT_EQ(LayoutEngine::constraintChecks() - checks, 0u);
    // The pressed key and the balloon's own views, nothing above them.
    EXPECT_LE(UIView::layoutSubviewsCount() - layouts, 6u);
  }
  EXPECT_EQ(document(), "HelloAasqpm|");
}

// Key titles are the same few texts over and over: once each has been shown, a shift change or
// a switch of layouts lays out no text to measure it again.
TEST_F(KeyboardLayoutWorkTest, ShiftChangesAndLayoutSwitchesMeasureNoTitleTwice) {
  start("Hello|");
  struct Step {
    const char* what;
    const char* key;
  };
  const std::vector<Step> steps = {
      {"shift on", "shift"},         {"shift off", "shift"},     {"the numbers layout", "123"},
      {"the symbols layout", "#+="}, {"back to numbers", "123"}, {"back to letters", "ABC"},
  };
  // Every title and layout shown once.
  for (const auto& step : steps) tap(step.key);
  for (const auto& step : steps) {
    const auto layouts = TextLayout::layoutsMade();
    tap(step.key);
    EXPECT_EQ(TextLayout::layoutsMade() - layouts, 0u) << step.what;
  }
}

TEST_F(KeyboardLayoutWorkTest, KeysWorkWhileAHugeAnswerIsMeasuredAndNothingOfItIsLost) {
  start("Hi|");
  view().showImprovePanel();
  view().showGeneratingView("Improve");
  host().runUntilIdle();
  // One piece of 900 kB without a space: the largest a stream line may carry.
  const std::string word(900 * 1024, 'w');
  view().appendImproveText(Message("assistant", word));
  host().runUntilIdle();
  ASSERT_EQ(view().resultTextView->text(), word);

  // The panel draws the beginning of the answer without laying out all of it.
  EXPECT_LE(view().resultTextView->layer()->textContent()->text.size(),
            UITextView::kWholeTextBytes);
  // Touches are served between passes that each lay out a bounded part of the answer: Apply
  // takes the whole answer, then the keys type after it.
  auto apply = host().viewForOutlet("btnApplyResult");
  ASSERT_TRUE(apply);
  auto bytes = TextLayout::bytesLaidOut();
  ASSERT_TRUE(host().tapView(*apply));
  EXPECT_LT(TextLayout::bytesLaidOut() - bytes, 64u * 1024);
  ASSERT_TRUE(host().tapView(*view().btnHideCheckGrammerView));
  for (int i = 0; i < 3; ++i) {
    bytes = TextLayout::bytesLaidOut();
    tap("a");
    EXPECT_LT(TextLayout::bytesLaidOut() - bytes, 64u * 1024) << "tap " << i;
  }
  // The answer was made by no request, so Apply has nothing it was made from to replace: the
  // document keeps its text, and once the panel is closed the keys type after it.
  // Shift is as the keyboard started: on.
  EXPECT_EQ(document(), "HiAaa|");
}

}  // namespace
