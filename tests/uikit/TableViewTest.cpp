/*
 * Drives a table view inside a window on the manual clock. A data source dequeues registered
 * ListTestRow cells, records each cell object it is handed and logs every selection the delegate
 * hears. The tests cover a table loaded from nib JSON, row layout and cell reuse while scrolling,
 * index paths that run through two sections, tap selection versus drag scrolling, how selection
 * and separators look, and dequeueing with no registration. SetUp registers the row class under
 * "Row" before any layout. show() then attaches the data source and delegate and lays out once, so
 * cells exist before the checks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/uikit/UIKitTestSupport.h"

// A row that records the selection calls it gets.
class ListTestRow : public UITableViewCell {
  // Pairs with KB_DEFINE_CLASS below, which gives the row the class info that registerClass takes
  // and the name "ListTestRow" by which the nib JSON refers to it.
  KB_DECLARE_CLASS(ListTestRow)

 public:
  // Calls the base first so the selected state and appearance are updated, then logs every call in
  // order, repeated and deselecting calls included.
  void setSelected(bool selected, bool animated) override {
    UITableViewCell::setSelected(selected, animated);
    selections.push_back(selected);
  }
  std::vector<bool> selections;
};

KB_DEFINE_CLASS(ListTestRow, UITableViewCell, [](ClassInfo&) {})

namespace {

// Section 0 has `rows` rows. A non-zero extraSection adds a second section with that many rows.
// `made` is a set of raw pointers, so its size counts distinct cell objects handed out; the reuse
// test uses it to bound how many cells get created.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  long tableViewNumberOfRowsInSection(UITableView&, long section) override {
    return section == 0 ? rows : extraSection;
  }
  long numberOfSectionsInTableView(UITableView&) override { return extraSection ? 2 : 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
      UITableView& table, const NSIndexPath& indexPath) override {
    // Uses the index-path form of dequeue. As the last test shows, that form aborts on an
    // unregistered identifier instead of returning null.
    auto cell = table.dequeueReusableCellWithIdentifier("Row", indexPath);
    made.insert(cell.get());
    return cell;
  }
  void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override {
    selected.push_back(indexPath);
  }
  long rows = 10;
  long extraSection = 0;
  std::set<UITableViewCell*> made;
  std::vector<NSIndexPath> selected;
};

// The manual clock: moves of a drag take no time, so a drag never turns into a flick.
class TableViewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    (void)ListTestRow::staticClassInfo();
    window = std::make_shared<UIWindow>(CGRect(0, 0, 400, 600));
    table = std::make_shared<UITableView>();
    // With default 44-point rows, a 100-point-high frame shows rows 0 to 2: row 2 starts at 88,
    // which is still under 100.
    table->setFrame(CGRect(0, 50, 300, 100));
    window->addSubview(table);
    table->registerClass(ListTestRow::staticClassInfo(), "Row");
    rows = std::make_shared<Rows>();
  }
  // The data source and delegate must be set before layoutIfNeeded, or the first layout has no
  // rows to place.
  void show() {
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->layoutIfNeeded();
  }
  std::vector<long> visibleRows() {
    std::vector<long> out;
    for (const auto& p : table->indexPathsForVisibleRows()) out.push_back(p.row());
    return out;
  }
  // Converts the row's centre from the table's content coordinates to the window's, so the point
  // follows the scroll offset and the table's 50-point top.
  CGPoint centreOfRow(long row) {
    return table->convertPointToView(table->rectForRowAtIndexPath({row, 0}).center(), window.get());
  }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UITableView> table;
  std::shared_ptr<Rows> rows;
};

// The nib gives a 200x120 table with 50-point rows and insets of 8 at the top and 12 at the
// bottom. The indicator insets, written as a top/bottom object, read back as full insets with left
// and right set to 0. With no data source there are no sections and content height is 0, so the
// offset stays at -8 either way.
TEST_F(TableViewTest, AnEmptyTableFromANibKeepsItsSettings) {
  TempDir dir;
  dir.write("Tones.nib.json", R"({"objects": [{"class": "UITableView", "properties": {
    "frame": [0, 0, 200, 120], "rowHeight": 50, "separatorStyle": "none",
    "contentInset": [8, 0, 12, 0], "verticalScrollIndicatorInsets": {"top": 8, "bottom": 12},
    "scrollsToTop": false, "backgroundColor": {"system": "clear"}}}]})");
  dir.write("ToneRow.nib.json", R"({"objects": [{"class": "ListTestRow", "id": "row",
    "subviews": [{"class": "UILabel", "id": "title"}]}]})");
  auto loaded = std::dynamic_pointer_cast<UITableView>(
      UINib::nibWithNibName("Tones", Bundle(dir.path()))->instantiateWithOwner(nullptr)[0]);
  ASSERT_TRUE(loaded);
  loaded->registerNib(UINib::nibWithNibName("ToneRow", Bundle(dir.path())), "ToneRow");
  EXPECT_EQ(loaded->rowHeight(), 50);
  EXPECT_EQ(loaded->separatorStyle(), UITableViewCellSeparatorStyle::none);
  EXPECT_EQ(loaded->contentInset(), (UIEdgeInsets{8, 0, 12, 0}));
  EXPECT_EQ(loaded->verticalScrollIndicatorInsets(), (UIEdgeInsets{8, 0, 12, 0}));
  EXPECT_FALSE(loaded->scrollsToTop());
  // Key-value access reports the enum as the same string the nib used, not as a number.
  EXPECT_EQ(loaded->valueForKey("separatorStyle"), nlohmann::json("none"));

  loaded->layoutIfNeeded();
  EXPECT_TRUE(loaded->visibleCells().empty());
  EXPECT_EQ(loaded->numberOfSections(), 0);
  EXPECT_EQ(loaded->contentSize(), CGSize(200, 0));
  EXPECT_EQ(loaded->contentOffset(), CGPoint(0, -8)) << "the top inset is the lowest offset";
  loaded->setContentOffset({0, 100});
  EXPECT_EQ(loaded->contentOffset(), CGPoint(0, -8)) << "nothing to scroll to";

  // A row from the registered nib keeps its subviews in its content view.
  auto row = loaded->dequeueReusableCellWithIdentifier("ToneRow");
  ASSERT_TRUE(row);
  ASSERT_EQ(row->contentView()->subviews().size(), 1u);
  EXPECT_EQ(row->contentView()->subviews()[0]->className(), "UILabel");
}

// Ten 44-point rows make content 440 high. With a 100-point viewport the largest offset is
// 440-100=340, so 1000 clamps to 340. At offset 200, row 4 spans 176..220 and row 6 starts at 264,
// below 300, so rows 4 to 6 show. Rows that leave the view are reused, so no more than four cells
// are ever made.
TEST_F(TableViewTest, ShowsTheVisibleRowsAndReusesThemWhileScrolling) {
  show();
  EXPECT_EQ(visibleRows(), (std::vector<long>{0, 1, 2}));
  EXPECT_EQ(table->contentSize(), CGSize(300, 440));
  EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->frame(), CGRect(0, 44, 300, 44));

  table->setContentOffset({0, 200});
  EXPECT_EQ(visibleRows(), (std::vector<long>{4, 5, 6}));
  table->setContentOffset({0, 1000});
  EXPECT_EQ(table->contentOffset(), CGPoint(0, 340));
  EXPECT_EQ(visibleRows(), (std::vector<long>{7, 8, 9}));
  EXPECT_LE(rows->made.size(), 4u);
}

// Sections stack with no gap. Section 0 holds two 20-point rows (0..40), so row 0 of section 1
// starts at 40. The point y=65 falls in 60..80, which is row 1 of section 1. Row 3 of section 1 is
// past its three rows, so its rect is null. All five rows (100 points) fit the viewport.
TEST_F(TableViewTest, RowsRunOnThroughTheSections) {
  rows->rows = 2;
  rows->extraSection = 3;
  table->setRowHeight(20);
  show();
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), CGRect(0, 40, 300, 20));
  EXPECT_TRUE(table->rectForRowAtIndexPath({3, 1}).isNull());
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 65}), NSIndexPath(1, 1));
  EXPECT_EQ(table->indexPathsForVisibleRows().size(), 5u);
}

// Each tap tells the delegate once. Tapping another row deselects the earlier cell before it
// selects the new one.
TEST_F(TableViewTest, ATapSelectsTheRowAndTellsTheDelegate) {
  show();
  window->tap(centreOfRow(1));
  ASSERT_EQ(rows->selected, (std::vector<NSIndexPath>{{1, 0}}));
  auto first = std::static_pointer_cast<ListTestRow>(table->cellForRowAtIndexPath({1, 0}));
  EXPECT_TRUE(first->isSelected());
  EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(1, 0));

  window->tap(centreOfRow(0));
  EXPECT_FALSE(first->isSelected()) << "the previous row is deselected";
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isSelected());

  // A drag scrolls and selects nothing.
  CGPoint start = centreOfRow(1);
  // No clock time passes between the moves, so the content moves exactly the 60 points dragged and
  // the delegate still holds only the two earlier taps.
  window->touchBegan(start);
  window->touchMoved({start.x, start.y - 60});
  window->touchEnded({start.x, start.y - 60});
  EXPECT_EQ(rows->selected.size(), 2u);
  EXPECT_EQ(table->contentOffset(), CGPoint(0, 60));
}

// Checks the layer's colour rather than the cell's backgroundColor. A selected cell in the default
// style shows a colour other than its white background, and deselecting brings the white back.
// Style none leaves the white in place yet still marks the cell selected.
TEST_F(TableViewTest, SelectionShowsAGreyBackgroundUnlessTheStyleIsNone) {
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::defaultStyle, "Row");
  cell->setBackgroundColor(UIColor::whiteColor());
  cell->setSelected(true, true);
  EXPECT_TRUE(cell->isSelected());
  ASSERT_TRUE(cell->layer()->backgroundColor());
  EXPECT_NE(*cell->layer()->backgroundColor(), CGColor::white(1));
  cell->setSelected(false, false);
  EXPECT_EQ(*cell->layer()->backgroundColor(), CGColor::white(1));

  cell->setSelectionStyle(UITableViewCellSelectionStyle::none);
  cell->setSelected(true, false);
  EXPECT_TRUE(cell->isSelected());
  EXPECT_EQ(*cell->layer()->backgroundColor(), CGColor::white(1));
}

// A cell already on screen follows each separator style change without another layout pass.
// singleLineEtched counts as showing a separator.
TEST_F(TableViewTest, SeparatorsFollowTheSeparatorStyle) {
  show();
  auto cell = table->cellForRowAtIndexPath({0, 0});
  EXPECT_TRUE(cell->showsSeparator());
  table->setSeparatorStyle(UITableViewCellSeparatorStyle::none);
  EXPECT_FALSE(cell->showsSeparator());
  table->setSeparatorStyle(UITableViewCellSeparatorStyle::singleLineEtched);
  EXPECT_TRUE(cell->showsSeparator());
}

// The form without an index path returns null for an unregistered identifier. The index-path form
// kills the process with this message, which EXPECT_DEATH matches in a child process.
TEST_F(TableViewTest, DequeueingWithoutARegistration) {
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Ghost"), nullptr)
      << "the caller may make its own cell";
  EXPECT_DEATH(table->dequeueReusableCellWithIdentifier("Ghost", {0, 0}),
               "no cell is registered for the reuse identifier 'Ghost'");
}

}  // namespace
