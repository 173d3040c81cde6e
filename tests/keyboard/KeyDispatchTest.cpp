/*
 * Tests how key presses reach the document and the controller. Each character is inserted at its
 * touch-down, in press order; layout keys rebuild the rows before the next touch; and each key
 * kind maps either to a document call or to a "show" call. Further tests cover a held key's
 * balloon surviving other presses, shift and caps lock moving through their states, a refresh that
 * retitles and restyles the other layouts, and click and impact feedback that follows the settings
 * read at each press. The clock is manual, so times taken with now() match the document's recorded
 * call times exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/keyboard/KeyboardTestSupport.h"

namespace {
class KeyDispatchTest : public KeyboardTest {
 protected:
  // A keyboard made a while ago.
  std::shared_ptr<TestKeyboard> idleKeyboard(bool showGlobe = false) {
    // Advancing a second puts the first press well after creation; pass true where the
    // select-keyboard key must be present, as in DispatchByKind.
    auto keyboard = TestKeyboard::make(!showGlobe);
    runFor(1.0);
    return keyboard;
  }
  static ClockTime at(ClockTime base, TimeInterval seconds) { return base + toDuration(seconds); }
  std::string shiftSymbol(const TestKeyboard& k) {
    auto key = k.keyWithTag(KeyType::shift);
    // When caps lock is on, the shift key carries the capsLock tag instead, as
    // ShiftAndCapsLockTransitions checks.
    if (!key) key = k.keyWithTag(KeyType::capsLock);
    auto image = key->imageForState(UIControlStateNormal);
    return image ? image->symbolName() : "";
  }
};
}  // namespace

TEST_F(KeyDispatchTest, EveryPressIsHandledAtItsTouchDownInOrder) {
  setSettings(true, true);
  struct Case {
    std::string what;
    bool idle;  // made a second before the first press, or right then
    TimeInterval spacing;
  };
  const Case cases[] = {
      {"an idle keyboard, 20 ms apart", true, 0.02},
      {"a keyboard just made, 10 ms apart", false, 0.01},
      {"two thumbs, 1 ms apart", true, 0.001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioServices::resetRecord();
    UIImpactFeedbackGenerator::resetRecord();
    // A keyboard just made takes its first press at the same clock time it was built.
    auto k = c.idle ? idleKeyboard() : TestKeyboard::make();
    std::vector<ClockTime> touched;
    for (const char* title : {"a", "s", "d"}) {
      touched.push_back(now());
      k->touchDown(k->key(title));
      // Handled before the finger lifts and before the clock moves on.
      ASSERT_EQ(k->document->calls.size(), touched.size());
      k->touchUp(k->key(title));
      runFor(c.spacing);
    }
    runFor(1.0);
    ASSERT_EQ(k->document->whats(), (std::vector<std::string>{"insert a", "insert s", "insert d"}));
    for (std::size_t i = 0; i < touched.size(); ++i)
      EXPECT_EQ(k->document->calls[i].at, touched[i]) << "press " << i;
    EXPECT_EQ(AudioServices::playCount(1104), 3) << "every press clicks";
    EXPECT_EQ(UIImpactFeedbackGenerator::impactCount(), 3);
  }
}

TEST_F(KeyDispatchTest, ALayoutKeyActsBeforeTheNextTouchLands) {
  auto k = idleKeyboard();
  auto q = k->key("q");
  k->tap(k->keyWithTag(KeyType::numeric));
  // Tapping 123 rebuilt the rows at its touch-down, so the old q key is already detached when the
  // next touch lands.
  EXPECT_FALSE(q->superview()) << "the rows were rebuilt at the touch-down of 123";
  ASSERT_TRUE(k->key("1"));
  k->tap(k->key("1"));
  EXPECT_EQ(k->document->whats(), std::vector<std::string>{"insert 1"});
}

TEST_F(KeyDispatchTest, DispatchByKind) {
  struct Case {
    KeyboardState layout;
    std::string title;  // empty: by tag
    long tag;
    std::vector<std::string> document;
    std::vector<std::string> view;
  };
  const Case cases[] = {
      {KeyboardState::letters, "g", 0, {"insert g"}, {}},
      {KeyboardState::letters, "space", 0, {"space"}, {}},
      {KeyboardState::letters, "return", 0, {"return"}, {}},
      {KeyboardState::letters, "", KeyType::delete_, {"delete"}, {}},
      {KeyboardState::letters, "", KeyType::selectKeyboard, {"next keyboard"}, {}},
      {KeyboardState::letters, "", KeyType::emoji, {}, {"showEmojiView"}},
      {KeyboardState::letters, "123", 0, {}, {"showNumericKeys"}},
      {KeyboardState::numeric, "#+=", 0, {}, {"showSymbolsKeys"}},
      {KeyboardState::symbols, "123", 0, {}, {"showNumericKeys"}},
      {KeyboardState::numeric, "ABC", 0, {}, {"showLetterKeys"}},
      {KeyboardState::numeric, "7", 0, {"insert 7"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.empty() ? std::to_string(c.tag) : c.title);
    setSettings(true, false);
    AudioServices::resetRecord();
    auto k = idleKeyboard(/*showGlobe=*/true);
    // The rows are loaded in the case's layout, and the controller's log is then cleared so only
    // this tap's calls count.
    k->reloadKeys(c.layout);
    k->calls.clear();
    auto key = c.title.empty() ? k->keyWithTag(c.tag) : k->key(c.title);
    ASSERT_TRUE(key);
    k->tap(key);
    runFor(0.1);
    EXPECT_EQ(k->document->whats(), c.document);
    std::vector<std::string> view;
    for (const auto& call : k->calls)
      if (call.rfind("show", 0) == 0) view.push_back(call);
    EXPECT_EQ(view, c.view);
    EXPECT_EQ(AudioServices::playCount(1104), 1) << "every kind clicks";
  }
}

TEST_F(KeyDispatchTest, HandlingAKeyLeavesTheBalloonOfAKeyStillHeld) {
  // None of these keys is a character, and none may close another finger's balloon.
  for (long tag : {long{KeyType::selectKeyboard}, long{KeyType::space}, long{KeyType::shift},
                   long{KeyType::emoji}}) {
    SCOPED_TRACE(tag);
    auto k = idleKeyboard(/*showGlobe=*/true);
    // "w" held by one finger while another taps a key that is no character.
    auto w = k->key("w");
    ASSERT_TRUE(w);
    // Finger 1 holds "w" while the tap below uses another touch.
    k->touchDown(w, 1);
    ASSERT_EQ(popUpLabels(*k->mainView).size(), 1u);
    k->tap(k->keyWithTag(tag));
    runFor(0.1);
    EXPECT_EQ(popUpLabels(*k->mainView).size(), 1u);
    // Exactly one balloon label and one balloon layer stay while w is held, and both go when it is
    // lifted.
    EXPECT_EQ(popUpLayerCount(*k->mainView), 1u);
    k->touchUp(w, 1);
    EXPECT_TRUE(popUpLabels(*k->mainView).empty());
    EXPECT_EQ(popUpLayerCount(*k->mainView), 0u);
  }
}

TEST_F(KeyDispatchTest, ShiftAndCapsLockTransitions) {
  enum Step { shiftKey, letterA, controllerShiftsOn };
  struct Case {
    std::string name;
    std::vector<Step> steps;
    std::string typed;
    bool shift, capsLock;
    std::string symbol;
  };
  // Shift taps cycle lower, one-shot, caps lock, lower; a letter ends one-shot but not caps lock,
  // and shift turned on by the controller counts as one-shot, so the next shift tap locks.
  const Case cases[] = {
      {"lower, letter", {letterA}, "a", false, false, "shift"},
      {"lower, shift: one-shot", {shiftKey}, "", true, false, "shift.fill"},
      {"one-shot, letter", {shiftKey, letterA}, "A", false, false, "shift"},
      {"one-shot, shift: caps lock", {shiftKey, shiftKey}, "", true, true, "capslock.fill"},
      {"caps lock, letter stays",
       {shiftKey, shiftKey, letterA, letterA},
       "AA",
       true,
       true,
       "capslock.fill"},
      {"caps lock, shift: lower", {shiftKey, shiftKey, shiftKey}, "", false, false, "shift"},
      {"controller shift, shift: caps lock",
       {controllerShiftsOn, shiftKey},
       "",
       true,
       true,
       "capslock.fill"},
      {"caps lock, controller shift keeps it",
       {shiftKey, shiftKey, controllerShiftsOn},
       "",
       true,
       true,
       "capslock.fill"},
      {"caps lock kept by controller, shift ends it",
       {shiftKey, shiftKey, controllerShiftsOn, shiftKey},
       "",
       false,
       false,
       "shift"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto k = idleKeyboard();
    std::string typed;
    k->document->onInsert = [&](const std::string& text) {
      typed += text;
      // The rows already read lower case when an upper-case letter from one-shot shift arrives.
      auto a = k->keysOfRow(1)[0];
      EXPECT_EQ(*a->currentTitle(), k->viewModel->isShiftKeyEnabled ? "A" : "a");
    };
    for (Step step : c.steps) {
      switch (step) {
        case shiftKey: {
          auto key = k->keyWithTag(KeyType::shift);
          k->tap(key ? key : k->keyWithTag(KeyType::capsLock));
          break;
        }
        case letterA:
          k->tap(k->keysOfRow(1)[0]);
          break;
        case controllerShiftsOn:
          // Stands in for the controller turning shift on: it sets the flag and refreshes the
          // rows.
          k->viewModel->isShiftKeyEnabled = true;
          k->updateKeyRows();
          break;
      }
      runFor(0.1);
    }
    EXPECT_EQ(typed, c.typed);
    EXPECT_EQ(k->viewModel->isShiftKeyEnabled, c.shift);
    EXPECT_EQ(k->viewModel->setPermanentShift, c.capsLock);
    // The shift key is retagged capsLock exactly while caps lock is on.
    EXPECT_TRUE(k->keyWithTag(c.capsLock ? KeyType::capsLock : KeyType::shift));
    EXPECT_EQ(shiftSymbol(*k), c.symbol);
    // The first key of row 2 is shift, whichever tag it carries.
    auto shift = k->keysOfRow(2)[0];
    if (c.capsLock) {
      EXPECT_TRUE(UIColorEqual(shift->ownTintColor(), UIColor::blackColor()));
      EXPECT_TRUE(UIColorEqual(shift->backgroundColor(), UIColor::colorNamed("shift-enabled")));
    } else {
      EXPECT_TRUE(
          UIColorEqual(shift->backgroundColor(), UIColor::colorNamed("special-key-bg-color")));
    }
    // The first key of row 0 reads Q or q as shift is on or off.
    EXPECT_EQ(*k->keysOfRow(0)[0]->currentTitle(), c.shift ? "Q" : "q");
  }
}

TEST_F(KeyDispatchTest, RefreshRetitlesAndRestylesTheOtherLayouts) {
  auto k = idleKeyboard();
  k->reloadKeys(KeyboardState::numeric);
  k->viewModel->isShiftKeyEnabled = true;
  k->updateKeyRows();
  EXPECT_TRUE(k->key("ABC"));
  // With shift on in the numeric layout, the named keys keep their titles rather than being
  // upper-cased.
  EXPECT_TRUE(k->key("space")) << "space keeps its title under shift";
  EXPECT_TRUE(k->key("return")) << "return reads return in every state";
  k->viewModel->isShiftKeyEnabled = false;
  k->updateKeyRows();
  EXPECT_TRUE(k->key("ABC")) << "the layout keys keep their names";
  for (const char* title : {"ABC", "#+=", "return"})
    EXPECT_TRUE(
        UIColorEqual(k->key(title)->backgroundColor(), UIColor::colorNamed("special-key-bg-color")))
        << title;
  auto del = k->keyWithTag(KeyType::delete_);
  EXPECT_TRUE(UIColorEqual(del->ownTintColor(), UIColor::labelColor()));
  EXPECT_TRUE(UIColorEqual(del->backgroundColor(), UIColor::colorNamed("special-key-bg-color")));
  EXPECT_EQ(del->imageForState(UIControlStateNormal)->symbolName(), "delete.left");
  // Spacers and the keys without a title are left alone.
  for (const auto& view : k->stackRows[1]->arrangedSubviews()) {
    // Views with tag 0 are spacers or keys without a title; the refresh must give them no
    // background.
    if (view->tag() == 0) {
      EXPECT_FALSE(view->backgroundColor());
    }
  }
}

TEST_F(KeyDispatchTest, FeedbackFollowsTheSettingsReadAtEveryPress) {
  struct Case {
    std::optional<bool> sound, haptics;
    int clicks, taps;
  };
  const Case cases[] = {{std::nullopt, std::nullopt, 0, 0},
                        {true, std::nullopt, 1, 0},
                        {std::nullopt, true, 0, 1},
                        {true, true, 1, 1},
                        {false, false, 0, 0}};
  auto k = idleKeyboard();
  for (const Case& c : cases) {
    // Both keys are removed before each case, so a missing setting counts as off, as the nullopt
    // cases show with zero clicks and taps.
    auto app = defaults_->containingApp();
    app.removeObjectForKey("isSoundEnabled");
    app.removeObjectForKey("isHapticsEnabled");
    if (c.sound) app.setBool(*c.sound, "isSoundEnabled");
    if (c.haptics) app.setBool(*c.haptics, "isHapticsEnabled");
    AudioServices::resetRecord();
    UIImpactFeedbackGenerator::resetRecord();
    k->tap(k->key("space"));
    runFor(0.1);
    EXPECT_EQ(AudioServices::playCount(1104), c.clicks);
    // The total count equals the key-click count, so no other sound plays on a press.
    EXPECT_EQ(AudioServices::playCount(), c.clicks);
    EXPECT_EQ(UIImpactFeedbackGenerator::impactCount(), c.taps);
  }
}

TEST_F(KeyDispatchTest, WithoutDelegatesTheKeysStillClick) {
  setSettings(true, true);
  auto k = idleKeyboard();
  // With both delegates gone, no key reaches the document, but all three presses still click and
  // tap.
  k->viewModel->delegate.reset();
  k->viewModel->specialKeysDelegate.reset();
  for (const char* title : {"a", "space", "123"}) {
    k->tap(k->key(title));
    runFor(0.1);
  }
  EXPECT_TRUE(k->document->calls.empty());
  EXPECT_EQ(AudioServices::playCount(1104), 3);
  EXPECT_EQ(UIImpactFeedbackGenerator::impactCount(), 3);
}
