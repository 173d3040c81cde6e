/*
 * Drives touches through a UIWindow into a system UIButton placed in a row view. The tests check
 * control events, highlighting, selector targets, disabled controls, touch locations in view
 * coordinates, and long-press and tap recognisers timed on the manual run-loop clock. The
 * fixture's actions append event names to events, and addLongPress's recogniser appends every
 * state it reports to states, so each test compares whole sequences. A long press that is
 * recognised cancels the key's own touch, while a tap recogniser that does not cancel touches lets
 * the key finish normally.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/uikit/UIKitTestSupport.h"

namespace {
class TouchTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    window = std::make_shared<UIWindow>(CGRect{0, 0, 390, 300});
    row = std::make_shared<UIView>(CGRect{0, 200, 390, 50});
    window->addSubview(row);
    key = UIButton::buttonWithType(UIButtonType::system);
    // In window terms the key spans x 100 to 134 and y 202 to 248, because the row starts at y
    // 200.
    key->setFrame({100, 2, 34, 46});
    key->setTitle("delete", UIControlStateNormal);
    row->addSubview(key);
    key->addAction([this](UIControl&) { events.push_back("down"); }, UIControlEventTouchDown);
    key->addAction([this](UIControl&) { events.push_back("up-inside"); },
                   UIControlEventTouchUpInside);
    key->addAction([this](UIControl&) { events.push_back("up-outside"); },
                   UIControlEventTouchUpOutside);
    key->addAction([this](UIControl&) { events.push_back("cancel"); }, UIControlEventTouchCancel);
  }

  std::shared_ptr<UILongPressGestureRecognizer> addLongPress() {
    auto press = std::make_shared<UILongPressGestureRecognizer>();
    // Called on every state change; the recogniser's view must always be the key it was added to.
    press->addAction([this](UIGestureRecognizer& r) {
      states.push_back(r.state());
      EXPECT_EQ(r.view(), key);
    });
    key->addGestureRecognizer(press);
    return press;
  }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIView> row;
  UIButtonPtr key;
  std::vector<std::string> events;
  std::vector<UIGestureRecognizerState> states;
  // A window point inside the key: 117 lies within 100 to 134, and 225 within 202 to 248.
  const CGPoint onKey{117, 225};
};
}  // namespace

TEST_F(TouchTest, TouchDownAndTouchUpInsideReachTheControlUnderTheFinger) {
  // touchBegan returns the view the touch hit, which here is the key.
  EXPECT_EQ(window->touchBegan(onKey), key);
  EXPECT_EQ(events, (std::vector<std::string>{"down"}));
  EXPECT_TRUE(key->isHighlighted());
  // A small move that stays on the key keeps it highlighted, and lifting there counts as
  // up-inside.
  window->touchMoved({119, 230});
  window->touchEnded({119, 230});
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));
  EXPECT_FALSE(key->isHighlighted());
}

TEST_F(TouchTest, LiftingFarAwayIsTouchUpOutside) {
  window->touchBegan(onKey);
  // Moving far off the key clears the highlight before the finger lifts, so the release is
  // up-outside.
  window->touchMoved({300, 20});
  EXPECT_FALSE(key->isHighlighted());
  window->touchEnded({300, 20});
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up-outside"}));
}

TEST_F(TouchTest, SelectorTargetsGetTheSender) {
  auto target = std::make_shared<RecordingTarget>();
  // The selector string "pressed:" reaches RecordingTarget::pressed, which receives the key as its
  // sender.
  key->addTarget(target, "pressed:", UIControlEventTouchDown);
  window->tap(onKey);
  EXPECT_EQ(target->calls, (std::vector<std::string>{"pressed:"}));
  EXPECT_EQ(target->senders[0], key);
}

TEST_F(TouchTest, DisabledControlsSwallowTouchesWithoutEvents) {
  key->setEnabled(false);
  // A disabled key is still hit and keeps the touch, but it fires none of its events.
  EXPECT_EQ(window->touchBegan(onKey), key);
  window->touchEnded(onKey);
  EXPECT_TRUE(events.empty());
}

TEST_F(TouchTest, LongPressBeginsAfterHalfASecondOnTheRunLoopClock) {
  auto press = addLongPress();
  EXPECT_DOUBLE_EQ(press->minimumPressDuration(), 0.5);
  EXPECT_DOUBLE_EQ(press->allowableMovement(), 10);
  window->touchBegan(onKey);
  EXPECT_EQ(events, (std::vector<std::string>{"down"}));  // the key acts at once
  // 0.49 seconds is just short of the 0.5-second minimum, and the next 0.02 seconds crosses it.
  runFor(0.49);
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(press->state(), UIGestureRecognizerState::possible);
  runFor(0.02);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], UIGestureRecognizerState::began);
  // The recognised press takes the touch away from the key.
  EXPECT_EQ(events, (std::vector<std::string>{"down", "cancel"}));
  // A move of about 1.4 points during a recognised press reports the changed state.
  window->touchMoved({118, 226});
  runFor(3);
  window->touchEnded({118, 226});
  EXPECT_EQ(states, (std::vector<UIGestureRecognizerState>{UIGestureRecognizerState::began,
                                                           UIGestureRecognizerState::changed,
                                                           UIGestureRecognizerState::ended}));
  EXPECT_EQ(events, (std::vector<std::string>{"down", "cancel"}));
  EXPECT_EQ(press->state(), UIGestureRecognizerState::possible);  // ready for the next hold

  // A second hold behaves the same.
  states.clear();
  window->touchBegan(onKey);
  runFor(0.5);
  window->touchEnded(onKey);
  EXPECT_EQ(states, (std::vector<UIGestureRecognizerState>{UIGestureRecognizerState::began,
                                                           UIGestureRecognizerState::ended}));
}

TEST_F(TouchTest, LongPressFailsWhenLiftedEarlyOrMovedAway) {
  struct Case {
    const char* what;
    CGPoint moveTo;
    bool lift;
  };
  // One case lifts at 0.2 seconds, before the 0.5-second minimum; the other moves 11 points,
  // beyond the allowable 10.
  const Case cases[] = {
      {"lifted early", {117, 225}, true},
      {"moved 11 points", {128, 225}, false},
  };
  for (const auto& c : cases) {
    states.clear();
    events.clear();
    auto press = addLongPress();
    window->touchBegan(onKey);
    runFor(0.2);
    window->touchMoved(c.moveTo);
    if (c.lift) window->touchEnded(c.moveTo);
    runFor(1);
    EXPECT_TRUE(states.empty()) << c.what;
    if (!c.lift) {
      // After moving too far, the recogniser stays failed until the finger lifts, and only then
      // does it return to possible.
      EXPECT_EQ(press->state(), UIGestureRecognizerState::failed) << c.what;
      window->touchEnded(c.moveTo);
    }
    EXPECT_EQ(press->state(), UIGestureRecognizerState::possible) << c.what;
    // Removed so that the next case's fresh recogniser is the only one on the key.
    key->removeGestureRecognizer(press);
  }
}

TEST_F(TouchTest, SmallMovementsDoNotStopALongPress) {
  auto press = addLongPress();
  window->touchBegan(onKey);
  window->touchMoved({onKey.x + 6, onKey.y + 6});  // 8.5 points away
  runFor(0.5);
  EXPECT_EQ(states, (std::vector<UIGestureRecognizerState>{UIGestureRecognizerState::began}));
  window->touchCancelled();
  // Cancelling the touch after recognition reports cancelled as the last state.
  EXPECT_EQ(states.back(), UIGestureRecognizerState::cancelled);
}

TEST_F(TouchTest, SelectorActionsOfRecognisers) {
  auto target = std::make_shared<RecordingTarget>();
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->addTarget(target, "held:");
  key->addGestureRecognizer(press);
  EXPECT_EQ(press->view(), key);
  window->touchBegan(onKey);
  runFor(0.6);
  window->touchEnded(onKey);
  // The target is called twice, once for began and once for ended, and the recogniser is the
  // sender.
  EXPECT_EQ(target->calls, (std::vector<std::string>{"held:", "held:"}));
  EXPECT_EQ(target->senders[0], press);
}

TEST_F(TouchTest, RecognisersOfAncestorsSeeTheTouchToo) {
  auto tap = std::make_shared<UITapGestureRecognizer>();
  int taps = 0;
  tap->addAction([&](UIGestureRecognizer& r) {
    EXPECT_EQ(r.state(), UIGestureRecognizerState::ended);
    ++taps;
  });
  // With cancelsTouchesInView off, the row's tap does not take the touch from the key, so the key
  // still fires up-inside.
  tap->setCancelsTouchesInView(false);
  row->addGestureRecognizer(tap);
  window->tap(onKey);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));
  EXPECT_EQ(tap->state(), UIGestureRecognizerState::possible);
}

TEST_F(TouchTest, TouchesCarryTheirLocationInAnyView) {
  std::vector<CGPoint> seen;
  class Recorder : public UIView {
   public:
    // The frame's origin (10, 20) offsets the view's coordinates from the window's.
    explicit Recorder(std::vector<CGPoint>* out) : UIView(CGRect{10, 20, 100, 100}), out_(out) {}
    void touchesBegan(const UITouches& touches, UIEvent*) override {
      out_->push_back(touches[0]->locationInView(this));
      out_->push_back(touches[0]->locationInView(nullptr));
    }

   private:
    std::vector<CGPoint>* out_;
  };
  auto view = std::make_shared<Recorder>(&seen);
  window->addSubview(view);
  window->touchBegan({15, 30});
  window->touchEnded({15, 30});
  ASSERT_EQ(seen.size(), 2u);
  // The window point (15, 30) less the origin (10, 20) gives (5, 10), while nullptr asks for
  // window coordinates and returns the point unchanged.
  EXPECT_TRUE(seen[0].isEqual({5, 10}));
  EXPECT_TRUE(seen[1].isEqual({15, 30}));
}
