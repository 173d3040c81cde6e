/*
 * Drives a UIPickerView inside a window through taps, drags and selectRow calls, with one
 * Languages object acting as both data source and delegate. The fixture builds a 400 by 600 window
 * holding a 300 by 160 picker at y 200. show() attaches the data source and delegate and lays out
 * the picker, and each gesture is followed by layoutIfNeeded before row labels are inspected. In
 * these checks the selected row sits in a band centred at y 80 and rows are 32 points apart.
 * Languages logs every delegate selection, so the tests can tell user picks apart from selectRow.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ManualClockFixture.h"

namespace {

// Serves one component per entry of rows, each entry being that component's row count. Titles name
// the component and the row, titleCalls counts how many titles were requested, and picked logs
// (component, row) pairs in the order they arrive.
class Languages : public UIPickerViewDataSource, public UIPickerViewDelegate {
 public:
  long numberOfComponentsInPickerView(UIPickerView&) override {
    return static_cast<long>(rows.size());
  }
  long pickerViewNumberOfRowsInComponent(UIPickerView&, long component) override {
    return rows[static_cast<std::size_t>(component)];
  }
  std::optional<std::string> pickerViewTitleForRow(UIPickerView&, long row,
                                                   long component) override {
    ++titleCalls;
    return "C" + std::to_string(component) + " row " + std::to_string(row);
  }
  void pickerViewDidSelectRow(UIPickerView&, long row, long component) override {
    picked.emplace_back(component, row);
  }

  std::vector<long> rows{20};
  std::vector<std::pair<long, long>> picked;
  int titleCalls = 0;
};

// The manual clock: moves of a drag take no time, so a drag never turns into a flick.
class PickerViewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    window = std::make_shared<UIWindow>(CGRect(0, 0, 400, 600));
    picker = std::make_shared<UIPickerView>(CGRect(0, 200, 300, 160));
    window->addSubview(picker);
  }
  void show() {
    picker->setDataSource(languages);
    picker->setDelegate(languages);
    picker->layoutIfNeeded();
  }
  // A point of the picker (its own coordinates) in the window.
  CGPoint at(CGFloat x, CGFloat y) { return {x, 200 + y}; }
  void drag(CGPoint from, CGFloat dy) {
    window->touchBegan(from);
    // The finger moves in four equal steps, so a drag of -77 passes -19.25, -38.5 and -57.75
    // before ending at -77; under the manual clock these steps carry no speed.
    for (int i = 1; i <= 4; ++i) window->touchMoved({from.x, from.y + dy * i / 4});
    window->touchEnded({from.x, from.y + dy});
    picker->layoutIfNeeded();
  }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIPickerView> picker;
  // The picker keeps this object only weakly, as the data source test shows, so the fixture's
  // pointer is what keeps it alive.
  std::shared_ptr<Languages> languages = std::make_shared<Languages>();
};

TEST_F(PickerViewTest, ShowsTheSelectedRowCentredAndHighlighted) {
  show();
  EXPECT_EQ(picker->numberOfComponents(), 1);
  EXPECT_EQ(picker->numberOfRowsInComponent(0), 20);
  EXPECT_EQ(picker->selectedRowInComponent(0), 0);

  auto centred = picker->viewForRow(0, 0);
  ASSERT_TRUE(centred);
  EXPECT_EQ(centred->text(), std::optional<std::string>("C0 row 0"));
  EXPECT_DOUBLE_EQ(centred->frame().midY(), 80);
  auto below = picker->viewForRow(1, 0);
  ASSERT_TRUE(below);
  EXPECT_DOUBLE_EQ(below->frame().midY(), 112);
  EXPECT_GT(centred->textColor()->alpha(), below->textColor()->alpha());
  // With a 160-point picker and 32-point rows, row 2 at 144 is the last row shown below the band;
  // row 5 would be centred at 240.
  EXPECT_EQ(picker->viewForRow(5, 0), nullptr) << "rows off the picker have no label";
  EXPECT_LE(languages->titleCalls, 5) << "only rows on show are asked for";

  // After row 7 is selected without animation it is centred, and row 0, seven rows up at 80 - 224,
  // has no label.
  picker->selectRow(7, 0, false);
  picker->layoutIfNeeded();
  EXPECT_EQ(picker->selectedRowInComponent(0), 7);
  ASSERT_TRUE(picker->viewForRow(7, 0));
  EXPECT_DOUBLE_EQ(picker->viewForRow(7, 0)->frame().midY(), 80);
  ASSERT_TRUE(picker->viewForRow(6, 0));
  EXPECT_EQ(picker->viewForRow(0, 0), nullptr);
  EXPECT_TRUE(languages->picked.empty()) << "selectRow does not tell the delegate";
}

TEST_F(PickerViewTest, ATapOnARowPicksIt) {
  show();
  struct Case {
    CGFloat y;
    long row;
    bool told;
  } cases[] = {
      {112, 1, true},  // the row below the band
      {80, 1, false},  // the band itself: already chosen
      {40, 0, true},   // one row up (48 ... 80 is row 0 now)
      {150, 2, true},  // two rows down
      {10, 0, true},   // two rows up
  };
  // The cases run in order on one picker, each starting from the row the last one left. told
  // counts the delegate calls expected so far, so tapping the band that is already chosen must add
  // none.
  std::size_t told = 0;
  for (const auto& c : cases) {
    window->tap(at(150, c.y));
    picker->layoutIfNeeded();
    if (c.told) ++told;
    EXPECT_EQ(picker->selectedRowInComponent(0), c.row) << "tap at " << c.y;
    ASSERT_EQ(languages->picked.size(), told) << "tap at " << c.y;
    if (c.told) {
      EXPECT_EQ(languages->picked.back(), std::make_pair(0L, c.row));
    }
  }
}

TEST_F(PickerViewTest, AVerticalDragTurnsTheWheel) {
  show();
  // The wheel settles on the nearest whole row: 2.4 rows up from row 0 lands on row 2, and the
  // 1.25 rows down that follow land back on row 1.
  drag(at(150, 120), -77);  // 2.4 rows up
  EXPECT_EQ(picker->selectedRowInComponent(0), 2);
  ASSERT_EQ(languages->picked.size(), 1u);
  EXPECT_EQ(languages->picked[0], std::make_pair(0L, 2L));

  drag(at(150, 40), 40);  // 1.25 rows down
  EXPECT_EQ(picker->selectedRowInComponent(0), 1);

  // A drag past the end clamps to the last row, 19, which is then centred.
  drag(at(150, 150), -2000);  // far past the end
  EXPECT_EQ(picker->selectedRowInComponent(0), 19);
  ASSERT_TRUE(picker->viewForRow(19, 0));
  EXPECT_DOUBLE_EQ(picker->viewForRow(19, 0)->frame().midY(), 80);

  // The count stays at 3 after three settled drags, so this tap on the band that is already chosen
  // tells the delegate nothing.
  drag(at(150, 80), 4);  // within the slop: a tap on the band
  EXPECT_EQ(languages->picked.size(), 3u);
}

TEST_F(PickerViewTest, TheRowsFollowTheFingerDuringADrag) {
  show();
  window->touchBegan(at(150, 80));
  // The finger has moved 20 points up, so row 0 follows it from 80 to 60; cancelling the touch
  // returns it to 80 and selects nothing.
  window->touchMoved(at(150, 60));
  picker->layoutIfNeeded();
  ASSERT_TRUE(picker->viewForRow(0, 0));
  EXPECT_DOUBLE_EQ(picker->viewForRow(0, 0)->frame().midY(), 60);
  window->touchCancelled();
  picker->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(picker->viewForRow(0, 0)->frame().midY(), 80);
  EXPECT_TRUE(languages->picked.empty());
}

TEST_F(PickerViewTest, EachWheelTurnsOnItsOwn) {
  languages->rows = {5, 8};
  show();
  // x 250 falls in the second of two wheels sharing the 300-point width, and y 112 is one row
  // below its band, so only component 1 moves.
  window->tap(at(250, 112));
  EXPECT_EQ(picker->selectedRowInComponent(0), 0);
  EXPECT_EQ(picker->selectedRowInComponent(1), 1);
  ASSERT_EQ(languages->picked.size(), 1u);
  EXPECT_EQ(languages->picked[0], std::make_pair(1L, 1L));
  picker->layoutIfNeeded();
  ASSERT_TRUE(picker->viewForRow(1, 1));
  EXPECT_EQ(picker->viewForRow(1, 1)->text(), std::optional<std::string>("C1 row 1"));
  EXPECT_GE(picker->viewForRow(1, 1)->frame().minX(), 150);
}

TEST_F(PickerViewTest, ReloadingKeepsTheSelectionWithinTheRows) {
  show();
  // Reloading clamps a selection past the new end to the last row (15 becomes 9 with 10 rows), and
  // a component with no rows reports -1; taps then pick nothing.
  picker->selectRow(15, 0, false);
  languages->rows = {10};
  picker->reloadAllComponents();
  EXPECT_EQ(picker->selectedRowInComponent(0), 9);
  languages->rows = {0};
  picker->reloadAllComponents();
  EXPECT_EQ(picker->selectedRowInComponent(0), -1);
  picker->layoutIfNeeded();
  window->tap(at(150, 112));
  EXPECT_TRUE(languages->picked.empty());
}

TEST_F(PickerViewTest, RowsThatDoNotExistAreNotSelected) {
  show();
  // An animated selection of row 3 sets the state. Each later call names a row or component
  // outside the data (row 20 of 20, row -1, component 1 of 1, component -1) and leaves that state
  // unchanged.
  picker->selectRow(3, 0, true);
  for (auto [row, component] : {std::pair{20L, 0L}, {-1L, 0L}, {0L, 1L}, {0L, -1L}})
    picker->selectRow(row, component, false);
  EXPECT_EQ(picker->selectedRowInComponent(0), 3);
  EXPECT_EQ(picker->selectedRowInComponent(1), -1);
}

TEST_F(PickerViewTest, WithoutADataSourceThereIsNothingToPick) {
  // With no data source there are no components, the selection reads -1, and a tap has nothing to
  // pick.
  picker->layoutIfNeeded();
  EXPECT_EQ(picker->numberOfComponents(), 0);
  EXPECT_EQ(picker->selectedRowInComponent(0), -1);
  window->tap(at(150, 112));

  show();
  // Once the test drops its only strong pointer the data source is destroyed, and the reload then
  // finds no components.
  std::weak_ptr<Languages> weak = languages;
  languages.reset();
  EXPECT_TRUE(weak.expired()) << "held weakly";
  picker->reloadAllComponents();
  EXPECT_EQ(picker->numberOfComponents(), 0);
}

TEST_F(PickerViewTest, TheTitleFontIsSettable) {
  show();
  // A title font set after show() reaches the row labels on the next layout.
  picker->setTitleFont(UIFont::systemFontOfSize(14, UIFontWeightBold));
  picker->layoutIfNeeded();
  auto label = picker->viewForRow(0, 0);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->font()->pointSize(), 14);
  EXPECT_EQ(label->font()->weight(), UIFontWeightBold);
}

}  // namespace
