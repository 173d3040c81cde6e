// Flicks on the run loop's manual clock: a list keeps gliding after the finger lifts, slows down
// and rests; a finger stops it; a slow drag does not glide; the picker's wheel spins and settles
// on a row.

#include <gtest/gtest.h>

#include <memory>

#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ManualClockFixture.h"

namespace {

class TapCounter : public UIScrollView {
 public:
  using UIScrollView::UIScrollView;
  int taps = 0;

 protected:
  void trackingDidTap(const CGPoint&) override { ++taps; }
};

class ScrollMomentumTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    window = std::make_shared<UIWindow>(CGRect(0, 0, 300, 600));
    list = std::make_shared<TapCounter>(CGRect(0, 100, 300, 400));
    list->setContentSize({300, 5000});
    window->addSubview(list);
  }

  // A finger that moves `dy` in `moves` equal steps, `every` seconds apart, rests `pause`
  // seconds and lifts.
  void drag(CGPoint from, CGFloat dy, int moves, TimeInterval every, TimeInterval pause = 0) {
    window->touchBegan(from);
    for (int i = 1; i <= moves; ++i) {
      clock().advance(every);
      window->touchMoved({from.x, from.y + dy * i / moves});
    }
    clock().advance(pause);
    window->touchEnded({from.x, from.y + dy});
  }
  // Runs frames until the glide is over; returns the seconds it took (capped at `limit`).
  TimeInterval settle(TimeInterval limit = 10) {
    TimeInterval waited = 0;
    while (list->isDecelerating() && waited < limit) {
      runFor(0.1);
      waited += 0.1;
    }
    return waited;
  }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<TapCounter> list;
};

TEST_F(ScrollMomentumTest, AFlickGlidesOnAfterTheLiftAndComesToRest) {
  // 120 points up in 48 ms: 2500 points a second.
  drag({150, 400}, -120, 3, 0.016);
  EXPECT_DOUBLE_EQ(list->contentOffset().y, 120) << "the drag itself";
  EXPECT_TRUE(list->isDecelerating());

  runFor(0.1);
  CGFloat early = list->contentOffset().y;
  EXPECT_GT(early, 120) << "still moving after the lift";
  TimeInterval took = settle();
  EXPECT_FALSE(list->isDecelerating());
  EXPECT_LT(took, 5) << "comes to rest in bounded time";
  CGFloat rest = list->contentOffset().y;
  // It slows down: the first tenth of a second covers far more than any later one.
  EXPECT_GT(rest, early + 300);
  EXPECT_LT(rest, 120 + 2500);
  runFor(1);
  EXPECT_DOUBLE_EQ(list->contentOffset().y, rest) << "at rest it stays";
  EXPECT_EQ(loop().pendingTimers(), 0u) << "no frame timer left running";
}

TEST_F(ScrollMomentumTest, TheGlideStopsAtTheEndOfTheContent) {
  list->setContentOffset({0, 4300});
  drag({150, 400}, -120, 3, 0.016);
  settle();
  EXPECT_DOUBLE_EQ(list->contentOffset().y, 4600) << "clamped at the far edge";
  EXPECT_FALSE(list->isDecelerating());

  drag({150, 200}, 120, 3, 0.016);
  settle();
  EXPECT_LT(list->contentOffset().y, 4600 - 120) << "glides back the other way";
}

TEST_F(ScrollMomentumTest, AFingerDuringTheGlideStopsItAndTapsNothing) {
  drag({150, 400}, -120, 3, 0.016);
  runFor(0.1);
  ASSERT_TRUE(list->isDecelerating());
  window->touchBegan({150, 300});
  CGFloat caught = list->contentOffset().y;
  EXPECT_FALSE(list->isDecelerating());
  runFor(0.5);
  EXPECT_DOUBLE_EQ(list->contentOffset().y, caught);
  window->touchEnded({150, 300});
  EXPECT_EQ(list->taps, 0) << "the touch that stopped the glide is no tap";
  runFor(0.5);
  EXPECT_DOUBLE_EQ(list->contentOffset().y, caught);

  window->tap({150, 300});
  EXPECT_EQ(list->taps, 1) << "a tap on resting content is still a tap";
  EXPECT_FALSE(list->isDecelerating());
}

TEST_F(ScrollMomentumTest, ASlowDragOrAPauseBeforeTheLiftDoesNotGlide) {
  struct Case {
    const char* what;
    int moves;
    TimeInterval every;
    TimeInterval pause;
  };
  for (const Case& c : {Case{"rested before the lift", 3, 0.016, 0.3},
                        Case{"slow all along", 6, 0.25, 0}, Case{"no time passed", 3, 0, 0}}) {
    SCOPED_TRACE(c.what);
    list->setContentOffset({0, 1000});
    drag({150, 400}, -120, c.moves, c.every, c.pause);
    EXPECT_FALSE(list->isDecelerating());
    runFor(1);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 1120) << "the content stays where it was left";
  }
}

class Rows : public UIPickerViewDataSource, public UIPickerViewDelegate {
 public:
  long numberOfComponentsInPickerView(UIPickerView&) override { return 1; }
  long pickerViewNumberOfRowsInComponent(UIPickerView&, long) override { return 100; }
  std::optional<std::string> pickerViewTitleForRow(UIPickerView&, long row, long) override {
    return "row " + std::to_string(row);
  }
  void pickerViewDidSelectRow(UIPickerView&, long row, long) override { picked.push_back(row); }
  std::vector<long> picked;
};

class WheelMomentumTest : public ScrollMomentumTest {
 protected:
  void SetUp() override {
    ScrollMomentumTest::SetUp();
    picker = std::make_shared<UIPickerView>(CGRect(0, 0, 300, 216));
    list->removeFromSuperview();
    window->addSubview(picker);
    picker->setDataSource(rows);
    picker->setDelegate(rows);
    picker->selectRow(50, 0, false);
    picker->layoutIfNeeded();
  }
  void flick(CGFloat dy) {
    window->touchBegan({150, 108});
    for (int i = 1; i <= 3; ++i) {
      clock().advance(0.016);
      window->touchMoved({150, 108 + dy * i / 3});
    }
    window->touchEnded({150, 108 + dy});
  }
  void spinOut() {
    for (int i = 0; i < 100 && picker->isSpinning(); ++i) runFor(0.1);
    picker->layoutIfNeeded();
  }

  std::shared_ptr<UIPickerView> picker;
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(WheelMomentumTest, AFlickSpinsTheWheelFurtherThanTheDragAndSettlesOnARow) {
  // A drag of 90 points is about three rows; the flick goes well beyond.
  flick(-90);
  EXPECT_TRUE(picker->isSpinning());
  EXPECT_TRUE(rows->picked.empty()) << "nothing picked while it spins";
  spinOut();
  EXPECT_FALSE(picker->isSpinning());
  long row = picker->selectedRowInComponent(0);
  EXPECT_GT(row, 50 + 10);
  EXPECT_EQ(rows->picked, std::vector<long>{row}) << "the delegate hears the row it settled on";
  // Settled: the chosen row sits on the band.
  EXPECT_NEAR(picker->rectForRow(row, 0).midY(), picker->bounds().midY(), 0.01);

  // Flicks the other way reach the first row and stop there.
  for (int i = 0; i < 5; ++i) {
    flick(150);
    spinOut();
  }
  EXPECT_EQ(picker->selectedRowInComponent(0), 0);
}

TEST_F(WheelMomentumTest, AFingerCatchesASpinningWheelOnTheRowItStopsAt) {
  flick(-90);
  runFor(0.1);
  ASSERT_TRUE(picker->isSpinning());
  CGFloat shiftRows =
      (picker->bounds().midY() - picker->rectForRow(50, 0).midY()) / picker->rowHeight();
  window->touchBegan({150, 20});
  EXPECT_FALSE(picker->isSpinning());
  runFor(0.5);
  window->touchEnded({150, 20});
  picker->layoutIfNeeded();
  // The row at the band when caught, not the row under the finger (a tap would pick that).
  EXPECT_EQ(picker->selectedRowInComponent(0), 50 + std::lround(shiftRows));
}

}  // namespace
