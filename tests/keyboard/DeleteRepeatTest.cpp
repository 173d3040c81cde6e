/*
 * Tests the delete key's repeat when held. After the hold is recognised, a timer deletes in stages
 * that speed up, stops on release or cancellation, and starts slow again on the next hold. The
 * fixture makes a keyboard and lets it idle a second, and holdDelete puts a finger down and waits
 * out the recogniser, so timed deletions are counted from a baseline that excludes the
 * touch-down's own deletion. Other tests check the held key's symbol and colours, one click and
 * impact per timed deletion, and that the timer still works without a delegate or from a
 * recogniser on another view.
 */
#include <gtest/gtest.h>

#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "tests/keyboard/KeyboardTestSupport.h"

namespace {
// The platform recogniser's default hold before the delete key counts as held.
constexpr TimeInterval kHoldRecognised = 0.5;

class DeleteRepeatTest : public KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    keyboard = TestKeyboard::make();
    runFor(1.0);
    // Every test needs the delete key, so SetUp stops here if the layout has none.
    del = keyboard->keyWithTag(KeyType::delete_);
    ASSERT_TRUE(del);
  }
  // Puts a finger on delete and waits until the hold is recognised; the touch-down's own
  // deletion is not counted.
  void holdDelete() {
    keyboard->touchDown(del);
    runFor(kHoldRecognised);
    baseline = keyboard->document->count("delete");
  }
  // Counts only the deletions made after holdDelete took its baseline.
  int timedDeletions() const { return keyboard->document->count("delete") - baseline; }
  std::string symbol() const {
    auto image = del->imageForState(UIControlStateNormal);
    // Gives an empty string when the key has no image for the normal state.
    return image ? image->symbolName() : "";
  }

  std::shared_ptr<TestKeyboard> keyboard;
  UIButtonPtr del;
  int baseline = 0;
};
}  // namespace

TEST_F(DeleteRepeatTest, DeletionsAfterHoldingFor) {
  struct Case {
    TimeInterval held;
    int deletions;
  };
  // 0.1 s apart up to the 20th (2.0 s), then 0.07 s apart from 2.07 s, then 0.04 s after the 50th.
  const Case cases[] = {{0.09, 0}, {0.1, 1},   {1.0, 10},  {2.0, 20}, {2.08, 21},
                        {3.0, 34}, {4.11, 50}, {4.15, 51}, {5.12, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    holdDelete();
    ASSERT_EQ(baseline, 1) << "the touch-down deleted once";
    runFor(c.held);
    EXPECT_EQ(timedDeletions(), c.deletions);
    // Releasing must stop the timer even partway through a stage.
    keyboard->touchUp(del);
    // A further second shows no deletion slipped in after the release.
    runFor(1.0);
    EXPECT_EQ(timedDeletions(), c.deletions) << "nothing after the release";
    EXPECT_FALSE(keyboard->viewModel->backspaceTimer);
    // Clearing the log lets the next case's baseline again be just the touch-down's deletion.
    keyboard->document->calls.clear();
  }
}

// At exactly 2.0 s the 20th deletion has fired and the timer has already switched to the 0.07 s
// interval.
TEST_F(DeleteRepeatTest, ReleaseRightAfterTheTwentiethStopsTheMediumStage) {
  holdDelete();
  runFor(2.0);
  ASSERT_EQ(timedDeletions(), 20);
  ASSERT_TRUE(keyboard->viewModel->backspaceTimer);
  EXPECT_DOUBLE_EQ(keyboard->viewModel->backspaceTimer->timeInterval(), 0.07);
  // A reference is kept so the released timer itself can be checked after the view model drops it.
  auto medium = keyboard->viewModel->backspaceTimer;
  keyboard->touchUp(del);
  EXPECT_FALSE(medium->isValid());
  runFor(1.0);
  EXPECT_EQ(timedDeletions(), 20);
}

// After a 3 s hold that reached the medium stage, a new hold runs at 0.1 s: 0.35 s gives deletions
// at 0.1, 0.2 and 0.3.
TEST_F(DeleteRepeatTest, ANewHoldStartsSlowAgain) {
  holdDelete();
  runFor(3.0);
  keyboard->touchUp(del);
  runFor(1.0);
  holdDelete();
  runFor(0.35);
  EXPECT_EQ(timedDeletions(), 3);
  EXPECT_DOUBLE_EQ(keyboard->viewModel->backspaceTimer->timeInterval(), 0.1);
  keyboard->touchUp(del);
}

TEST_F(DeleteRepeatTest, FilledSymbolWhileHeld) {
  holdDelete();
  EXPECT_EQ(symbol(), "delete.left.fill");
  EXPECT_TRUE(UIColorEqual(del->ownTintColor(), UIColor::labelColor()));
  EXPECT_TRUE(UIColorEqual(del->backgroundColor(), UIColor::colorNamed("key-bg-color")));
  keyboard->touchUp(del);
  EXPECT_EQ(symbol(), "delete.left");
  EXPECT_TRUE(UIColorEqual(del->ownTintColor(), UIColor::labelColor()));
  // The special-key background returns at the release itself, and the later row refresh keeps it.
  EXPECT_TRUE(UIColorEqual(del->backgroundColor(), UIColor::colorNamed("special-key-bg-color")))
      << "a special key again at once";
  keyboard->updateKeyRows();
  EXPECT_TRUE(UIColorEqual(del->backgroundColor(), UIColor::colorNamed("special-key-bg-color")));
}

TEST_F(DeleteRepeatTest, EveryTimedDeletionClicksAndTapsUnthrottled) {
  setSettings(true, true);
  holdDelete();
  AudioServices::resetRecord();
  UIImpactFeedbackGenerator::resetRecord();
  runFor(3.0);
  // 34 matches the 3.0 s case in the table, so feedback comes at every tick, even at the 0.07 s
  // spacing.
  EXPECT_EQ(AudioServices::playCount(1104), 34);
  EXPECT_EQ(UIImpactFeedbackGenerator::impactCount(), 34);
  keyboard->touchUp(del);
}

// The delegate is dropped, so no deletion reaches the document, yet the timer still ticks ten
// times in a second and clicks each time.
TEST_F(DeleteRepeatTest, WithoutADelegateTheTicksStillClick) {
  setSettings(true, false);
  keyboard->viewModel->delegate.reset();
  keyboard->touchDown(del);
  runFor(kHoldRecognised);
  AudioServices::resetRecord();
  runFor(1.0);
  EXPECT_EQ(AudioServices::playCount(1104), 10);
  EXPECT_TRUE(keyboard->document->calls.empty());
  keyboard->touchUp(del);
}

// The recogniser sits on a plain view, not the delete key: began starts the 0.1 s timer, changed
// keeps it going, cancelled stops it, and the key's symbol stays unfilled throughout.
TEST_F(DeleteRepeatTest, ARecogniserOnAnotherViewOnlyRepeats) {
  auto recognizer = std::make_shared<UILongPressGestureRecognizer>();
  auto plain = std::make_shared<UIView>();
  plain->addGestureRecognizer(recognizer);
  recognizer->setState(UIGestureRecognizerState::began);
  keyboard->viewModel->deleteLongPressed(recognizer);
  runFor(0.3);
  EXPECT_EQ(keyboard->document->count("delete"), 3);
  recognizer->setState(UIGestureRecognizerState::changed);
  keyboard->viewModel->deleteLongPressed(recognizer);
  runFor(0.1);
  EXPECT_EQ(keyboard->document->count("delete"), 4) << "a change does not stop it";
  recognizer->setState(UIGestureRecognizerState::cancelled);
  keyboard->viewModel->deleteLongPressed(recognizer);
  runFor(1.0);
  EXPECT_EQ(keyboard->document->count("delete"), 4);
  EXPECT_EQ(symbol(), "delete.left");
}
