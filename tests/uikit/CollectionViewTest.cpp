/*
 * Drives a UICollectionView inside a UIWindow with a flow layout. It checks where items land,
 * which cells are shown and reused, how the content offset is clamped and follows drags, and how
 * taps and highlights reach the delegate. The fixture builds a 300 x 60 view at window y 100 and
 * registers ListTestCell under "Cell". show() hands the shared ListSource to the view as both data
 * source and delegate, then runs a layout pass. ListSource records each cell it serves and each
 * selection, so tests can compare cell identity across reloads and scrolls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewDelegateFlowLayout.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/uikit/UIKitTestSupport.h"

// A cell that counts how often it was prepared for reuse.
#define LIST_TEST_CELL_OUTLETS(X) X(UILabel, lblTitle)

class ListTestCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(ListTestCell)

 public:
  void prepareForReuse() override {
    UICollectionViewCell::prepareForReuse();
    // Counted after the base reset, so tests can tell a reused cell (1 or more) from a freshly
    // made one (0).
    ++reuses;
  }

  // Declares lblTitle as an outlet a nib can fill; the nib test reads it with lock(), so the cell
  // does not own the label.
  KB_OUTLETS(ListTestCell, LIST_TEST_CELL_OUTLETS)
  int reuses = 0;
  // Set by ListSource each time the cell is dequeued, so after scrolling a test can check the
  // view's index path for a cell against the item it was last given.
  NSIndexPath shownItem;
};

// Registers the class by name with UICollectionViewCell as its parent, so registerClass and nibs
// can create it, and hooks up the outlet list.
KB_DEFINE_CLASS(ListTestCell, UICollectionViewCell, [](ClassInfo& c) { registerOutlets(c); })

namespace {

// Data source, delegate and flow-layout delegate in one, as a keyboard view is.
class ListSource : public UICollectionViewDataSource,
                   public UICollectionViewDelegate,
                   public UICollectionViewDelegateFlowLayout {
 public:
  // Answers 0 for sections past the end of counts instead of indexing out of range.
  long collectionViewNumberOfItemsInSection(UICollectionView&, long section) override {
    return section < static_cast<long>(counts.size()) ? counts[section] : 0;
  }
  long numberOfSectionsInCollectionView(UICollectionView&) override {
    return static_cast<long>(counts.size());
  }
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
      UICollectionView& view, const NSIndexPath& indexPath) override {
    // Dequeues under the configurable identifier; the view hands back a queued cell or makes one
    // from the registered class or nib.
    auto cell = view.dequeueReusableCellWithReuseIdentifier(identifier, indexPath);
    if (auto test = std::dynamic_pointer_cast<ListTestCell>(cell)) test->shownItem = indexPath;
    // Every serve is recorded, repeats included, so reload tests can compare the exact cell
    // objects handed out.
    served.push_back(cell.get());
    return cell;
  }
  void collectionViewDidSelectItemAtIndexPath(UICollectionView&,
                                              const NSIndexPath& indexPath) override {
    selected.push_back(indexPath);
  }
  CGSize collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                    const NSIndexPath& indexPath) override {
    // Items with no entry in sizes get fallbackSize, 40 x 40 unless a test changes it.
    auto it = sizes.find(indexPath);
    return it == sizes.end() ? fallbackSize : it->second;
  }

  // One section with no items until show() replaces it; each element is the item count of one
  // section.
  std::vector<long> counts{0};
  std::map<NSIndexPath, CGSize> sizes;
  CGSize fallbackSize{40, 40};
  std::string identifier = "Cell";
  std::vector<UICollectionViewCell*> served;
  std::vector<NSIndexPath> selected;
};

// Only a data source: sizes come from the layout's itemSize.
class PlainSource : public UICollectionViewDataSource {
 public:
  // Ignores the section index and returns count for whichever section is asked.
  long collectionViewNumberOfItemsInSection(UICollectionView&, long) override { return count; }
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
      UICollectionView& view, const NSIndexPath& indexPath) override {
    // Lets the death test make the view receive a null cell.
    if (returnsNothing) return nullptr;
    return view.dequeueReusableCellWithReuseIdentifier("Cell", indexPath);
  }
  long count = 3;
  bool returnsNothing = false;
};

// The manual clock: moves of a drag take no time, so a drag never turns into a flick.
class CollectionViewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    (void)ListTestCell::staticClassInfo();
    // The view covers window y 100...160 and x 0...300, so tap tests use window points in that
    // band.
    window = std::make_shared<UIWindow>(CGRect(0, 0, 400, 600));
    view = std::make_shared<UICollectionView>();
    view->setFrame(CGRect(0, 100, 300, 60));
    window->addSubview(view);
    // Registered before any data source is set, so the first layout pass can dequeue "Cell".
    view->registerClass(ListTestCell::staticClassInfo(), "Cell");
    source = std::make_shared<ListSource>();
  }

  // Sets counts before the data source, because layoutIfNeeded is what asks the source for cells
  // and tests read the result right after.
  void show(std::vector<long> counts) {
    source->counts = std::move(counts);
    view->setDataSource(source);
    view->setDelegate(source);
    view->layoutIfNeeded();
  }

  // Dereferences without a check, so it is valid only while the view's layout is a flow layout.
  UICollectionViewFlowLayout& flow() { return *view->flowLayout(); }

  CGRect frameOf(long item, long section = 0) {
    auto attributes = view->layoutAttributesForItemAtIndexPath({item, section});
    // Gives CGRect::null() for index paths the layout has no attributes for.
    return attributes ? attributes->frame : CGRect::null();
  }

  // The centre of an item in window coordinates.
  CGPoint centreOf(long item) {
    // The view's own coordinates carry the content offset, so the point tracks where the item is
    // on screen at the time of the call.
    return view->convertPointToView(frameOf(item).center(), window.get());
  }

  // Compares cells by identity, which is what the reuse tests need.
  std::set<UICollectionViewCell*> visibleSet() {
    std::set<UICollectionViewCell*> out;
    for (const auto& cell : view->visibleCells()) out.insert(cell.get());
    return out;
  }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UICollectionView> view;
  std::shared_ptr<ListSource> source;
};

// One flow-layout scenario: interitem is the gap between items in a line, line the gap between
// lines, sizes the delegate's size for each item of section 0, frames and contentSize the expected
// result.
struct FlowCase {
  const char* name;
  UICollectionViewScrollDirection direction;
  CGSize viewSize;
  UIEdgeInsets inset;
  CGFloat interitem;
  CGFloat line;
  std::vector<CGSize> sizes;
  std::vector<CGRect> frames;
  CGSize contentSize;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const FlowCase& c, std::ostream* os) {
  *os << c.name;
}

class FlowLayoutTest : public CollectionViewTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowLayoutTest, PlacesItemsSizedByTheDelegate) {
  const FlowCase& c = GetParam();
  // The view moves to the window origin at the case's size, so frames compare in view coordinates
  // with no offset.
  view->setFrame(CGRect({0, 0}, c.viewSize));
  flow().setScrollDirection(c.direction);
  flow().setSectionInset(c.inset);
  flow().setMinimumInteritemSpacing(c.interitem);
  flow().setMinimumLineSpacing(c.line);
  for (std::size_t i = 0; i < c.sizes.size(); ++i)
    source->sizes[{static_cast<long>(i), 0}] = c.sizes[i];
  show({static_cast<long>(c.sizes.size())});

  // In HorizontalColumns the usable height is 60 - 10 = 50, so 35 + 4 + 35 = 74 pushes item 1 into
  // a new column at 8 + 40 + 10 = 58 and item 2 into one at 128. UnusableSizes shows negative, NaN
  // and infinite lengths counted as 0, so all three items share one 30-point row.
  for (std::size_t i = 0; i < c.frames.size(); ++i)
    EXPECT_EQ(frameOf(static_cast<long>(i)), c.frames[i]) << "item " << i;
  EXPECT_EQ(view->contentSize(), c.contentSize);
  // The cells on show sit where the layout put them.
  for (const auto& cell : view->visibleCells()) {
    // Each visible cell must map back to an index path, and its frame must match the layout
    // attributes for that item.
    auto item = view->indexPathForCell(*cell);
    ASSERT_TRUE(item);
    EXPECT_EQ(cell->frame(), frameOf(item->item()));
  }
}

// In VerticalRows the usable width is 100 - 10 - 10 = 80. Items 0 and 1 take 30 + 4 + 30 = 64;
// item 2 would need 98, so it wraps to y 5 + 30 + 6 = 41. Item 0 sits at y 10 to centre its 20
// points in the 30-point row. Item 3 is wider than 80 and still gets a row of its own, ending the
// content at 67 + 10 + 5 = 82.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlowLayoutTest,
    ::testing::Values(
        // Rows wrap when the next item would pass the right inset; items are centred across
        // their row.
        FlowCase{"VerticalRows",
                 UICollectionViewScrollDirection::vertical,
                 {100, 300},
                 {5, 10, 5, 10},
                 4,
                 6,
                 {{30, 20}, {30, 30}, {30, 20}, {90, 10}},
                 {{10, 10, 30, 20}, {44, 5, 30, 30}, {10, 41, 30, 20}, {10, 67, 90, 10}},
                 {100, 82}},
        // Columns fill from the top and wrap at the bottom inset; columns stack rightwards.
        FlowCase{"HorizontalColumns",
                 UICollectionViewScrollDirection::horizontal,
                 {300, 60},
                 {5, 8, 5, 8},
                 4,
                 10,
                 {{40, 35}, {60, 35}, {30, 20}},
                 {{8, 5, 40, 35}, {58, 5, 60, 35}, {128, 5, 30, 20}},
                 {166, 60}},
        // Several small items share a column, centred across it.
        FlowCase{"HorizontalSharedColumn",
                 UICollectionViewScrollDirection::horizontal,
                 {300, 60},
                 {},
                 5,
                 0,
                 {{20, 20}, {10, 20}, {20, 30}},
                 {{0, 0, 20, 20}, {5, 25, 10, 20}, {20, 0, 20, 30}},
                 {40, 60}},
        // Sizes that make no sense count as nothing rather than spoiling the layout.
        FlowCase{"UnusableSizes",
                 UICollectionViewScrollDirection::vertical,
                 {100, 300},
                 {},
                 10,
                 10,
                 {{-5, 20}, {NAN, INFINITY}, {30, 30}},
                 {{0, 5, 0, 20}, {10, 15, 0, 0}, {20, 0, 30, 30}},
                 {100, 30}}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

// PlainSource has no flow delegate, so every item takes itemSize; with no interitem gap three
// 70-point items sit at x 0, 70 and 140.
TEST_F(CollectionViewTest, WithoutAFlowDelegateItemsTakeTheLayoutsItemSize) {
  auto plain = std::make_shared<PlainSource>();
  flow().setItemSize({70, 25});
  flow().setMinimumInteritemSpacing(0);
  view->setDataSource(plain);
  view->layoutIfNeeded();
  EXPECT_EQ(frameOf(0), CGRect(0, 0, 70, 25));
  EXPECT_EQ(frameOf(2), CGRect(140, 0, 70, 25));
  EXPECT_EQ(view->visibleCells().size(), 3u);
}

TEST_F(CollectionViewTest, SectionsStartNewLinesInsideTheirInsets) {
  view->setFrame(CGRect(0, 0, 100, 300));
  flow().setSectionInset({2, 0, 3, 0});
  flow().setMinimumLineSpacing(0);
  source->fallbackSize = {40, 10};
  show({1, 2});
  EXPECT_EQ(frameOf(0, 0), CGRect(0, 2, 40, 10));
  // Each section starts a new line after the previous bottom inset plus its own top inset. Section
  // 0 ends at 2 + 10 + 3 = 15, so section 1 starts at 17 and the content ends at 17 + 10 + 3 = 30.
  // Item 1 sits at 40 + 10, with interitem spacing at its default.
  EXPECT_EQ(frameOf(0, 1), CGRect(0, 17, 40, 10));
  EXPECT_EQ(frameOf(1, 1), CGRect(50, 17, 40, 10));
  EXPECT_EQ(view->contentSize(), CGSize(100, 30));
  EXPECT_EQ(view->numberOfSections(), 2);
  EXPECT_EQ(view->numberOfItemsInSection(1), 2);
  // A section past the data source's count reports no items.
  EXPECT_EQ(view->numberOfItemsInSection(7), 0);
}

TEST_F(CollectionViewTest, ReloadingHandsBackTheCellsShownBefore) {
  show({3});
  ASSERT_EQ(source->served.size(), 3u);
  auto before = visibleSet();
  EXPECT_EQ(before.size(), 3u);
  for (auto* cell : before) EXPECT_EQ(static_cast<ListTestCell*>(cell)->reuses, 0);

  source->served.clear();
  // reloadData only marks the view; the cells stay until layoutIfNeeded, which hands the shown
  // cells back through dequeue.
  view->reloadData();
  EXPECT_EQ(visibleSet(), before) << "nothing changes before the next layout pass";
  view->layoutIfNeeded();
  ASSERT_EQ(source->served.size(), 3u);
  // The same three objects come back, each prepared for reuse exactly once and still a subview of
  // the view.
  EXPECT_EQ(std::set<UICollectionViewCell*>(source->served.begin(), source->served.end()), before);
  for (auto* cell : before) {
    EXPECT_EQ(static_cast<ListTestCell*>(cell)->reuses, 1);
    EXPECT_EQ(cell->superview(), view);
  }
}

TEST_F(CollectionViewTest, FewerItemsAfterAReloadLeaveTheSpareCellsQueued) {
  show({3});
  auto before = visibleSet();
  // Shrinking to one item keeps one old cell in use and queues the other two.
  source->counts = {1};
  view->reloadData();
  view->layoutIfNeeded();
  ASSERT_EQ(view->visibleCells().size(), 1u);
  EXPECT_TRUE(before.count(view->visibleCells()[0].get()));
  int inTree = 0;
  // Counts the old cells still in the view tree: only the one in use.
  for (auto* cell : before) inTree += cell->superview() ? 1 : 0;
  EXPECT_EQ(inTree, 1) << "queued cells leave the view tree (and the drawn layer tree)";

  source->counts = {3};
  view->reloadData();
  view->layoutIfNeeded();
  // Growing back to three takes the queued cells again instead of making new ones.
  EXPECT_EQ(visibleSet(), before);
}

TEST_F(CollectionViewTest, ScrollingReusesCellsThatLeftTheView) {
  flow().setScrollDirection(UICollectionViewScrollDirection::horizontal);
  flow().setMinimumLineSpacing(10);
  show({30});
  // 300 points show items 0...5 (40 wide, 50 apart; item 6 starts at 300).
  EXPECT_EQ(view->visibleCells().size(), 6u);
  // Two 40-point items cannot share a 60-point column, so each item gets a column and the pitch is
  // 50: 30 * 50 - 10 = 1490 wide.
  EXPECT_EQ(view->contentSize(), CGSize(30 * 50 - 10, 60));

  std::set<UICollectionViewCell*> everMade = visibleSet();
  for (int step = 1; step <= 20; ++step) {
    // At offset 50k items k...k+5 are shown, since item k+6 starts exactly at the right edge.
    // Seven distinct cells is the most the reuse queue should need.
    view->setContentOffset({step * 50.0, 0});
    for (auto* cell : visibleSet()) everMade.insert(cell);
  }
  EXPECT_LE(everMade.size(), 7u) << "cells that scroll away are handed out again";
  // At offset 1000 item 0 is long gone, and item 20, starting at 20 * 50 = 1000, is the first
  // visible.
  EXPECT_EQ(view->cellForItemAtIndexPath({0, 0}), nullptr);
  auto shown = view->indexPathsForVisibleItems();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().item(), 20);
  for (const auto& cell : view->visibleCells()) {
    auto test = std::static_pointer_cast<ListTestCell>(cell);
    // Reused cells were served again for their new items, so their shownItem matches the view's
    // index path.
    EXPECT_EQ(view->indexPathForCell(*cell), test->shownItem);
  }
}

TEST_F(CollectionViewTest, ContentOffsetStaysInTheScrollableRange) {
  flow().setScrollDirection(UICollectionViewScrollDirection::horizontal);
  flow().setMinimumLineSpacing(10);
  show({10});  // content 490 x 60 in a 300 x 60 view
  struct Case {
    CGPoint asked;
    CGPoint got;
  } cases[] = {{{100, 0}, {100, 0}}, {{-50, 0}, {0, 0}}, {{400, 0}, {190, 0}},
               {{50, 30}, {50, 0}},  {{NAN, 0}, {0, 0}}, {{INFINITY, 0}, {0, 0}}};
  // The horizontal range is 0...490 - 300 = 190. The content is exactly as tall as the view, so y
  // always clamps to 0, and NaN or infinity fall back to 0.
  for (const auto& c : cases) {
    view->setContentOffset(c.asked);
    EXPECT_EQ(view->contentOffset(), c.got) << c.asked;
    EXPECT_EQ(view->layer()->bounds().origin, c.got) << "the layer tree scrolls through bounds";
  }
  // Insets widen the range: a left inset of 20 allows -20, and a right inset of 5 allows 190 + 5 =
  // 195.
  view->setContentInset({0, 20, 0, 5});
  view->setContentOffset({-100, 0});
  EXPECT_EQ(view->contentOffset(), CGPoint(-20, 0));
  view->setContentOffset({1000, 0});
  EXPECT_EQ(view->contentOffset(), CGPoint(195, 0));
}

TEST_F(CollectionViewTest, ADragScrollsAlongTheScrollingAxisOnly) {
  flow().setScrollDirection(UICollectionViewScrollDirection::horizontal);
  show({20});
  CGPoint start = centreOf(2);
  window->touchBegan(start);
  window->touchMoved({start.x - 5, start.y});
  EXPECT_EQ(view->contentOffset(), CGPoint(0, 0)) << "within the tap slop";
  // The 15-point vertical part is dropped because the layout scrolls horizontally. The full 80
  // points from the touch start count, the slop included.
  window->touchMoved({start.x - 80, start.y + 15});
  EXPECT_TRUE(view->isDragging());
  EXPECT_EQ(view->contentOffset(), CGPoint(80, 0));
  window->touchEnded({start.x - 80, start.y + 15});
  EXPECT_FALSE(view->isDragging());
  EXPECT_TRUE(source->selected.empty()) << "a drag is no tap";
  // With the manual clock the drag ends with no speed, so the offset stays where the finger
  // lifted.
  EXPECT_EQ(view->contentOffset(), CGPoint(80, 0));
  // Item 1 still reaches past offset 80, so its cell stays on screen.
  EXPECT_NE(view->cellForItemAtIndexPath({1, 0}), nullptr);
}

TEST_F(CollectionViewTest, ATapOnACellSelectsItsItem) {
  flow().setScrollDirection(UICollectionViewScrollDirection::horizontal);
  show({20});
  // With a 50-point pitch, item 3's centre is content x 170, window point (170, 130).
  window->tap(centreOf(3));
  ASSERT_EQ(source->selected.size(), 1u);
  EXPECT_EQ(source->selected[0], NSIndexPath(3, 0));

  // After scrolling, the same window point is another item.
  CGPoint point = centreOf(3);
  // The same window point now reads content x 170 + 100 = 270, inside item 5.
  view->setContentOffset({100, 0});
  window->tap(point);
  ASSERT_EQ(source->selected.size(), 2u);
  EXPECT_EQ(source->selected[1], NSIndexPath(5, 0));

  // Between cells there is nothing to select.
  CGPoint gap = view->convertPointToView(CGPoint{frameOf(6).maxX() + 5, 30}, window.get());
  window->tap(gap);
  EXPECT_EQ(source->selected.size(), 2u);
}

TEST_F(CollectionViewTest, TheTouchedCellIsHighlightedUntilTheFingerLifts) {
  show({3});
  CGPoint point = centreOf(1);
  // Highlighting starts at touch down, before any move or lift, and only on the touched cell.
  window->touchBegan(point);
  auto cell = view->cellForItemAtIndexPath({1, 0});
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->isHighlighted());
  EXPECT_FALSE(view->cellForItemAtIndexPath({0, 0})->isHighlighted());
  window->touchEnded(point);
  EXPECT_FALSE(cell->isHighlighted());
}

TEST_F(CollectionViewTest, ChangingTheLayoutTakesEffectAtTheNextPass) {
  view->setFrame(CGRect(0, 0, 100, 100));
  flow().setMinimumInteritemSpacing(10);
  flow().setMinimumLineSpacing(10);
  show({3});
  EXPECT_EQ(frameOf(1), CGRect(50, 0, 40, 40));
  EXPECT_EQ(frameOf(2), CGRect(0, 50, 40, 40));

  // Changing the direction moves nothing until the next pass. After it, items fill columns of the
  // 100-point height, so item 2 opens a second column at x 50, and the shown cell follows.
  flow().setScrollDirection(UICollectionViewScrollDirection::horizontal);
  view->layoutIfNeeded();
  EXPECT_EQ(frameOf(1), CGRect(0, 50, 40, 40));
  EXPECT_EQ(frameOf(2), CGRect(50, 0, 40, 40));
  EXPECT_EQ(view->cellForItemAtIndexPath({2, 0})->frame(), CGRect(50, 0, 40, 40));

  // A new width is a new layout.
  flow().setScrollDirection(UICollectionViewScrollDirection::vertical);
  // At 200 points a row fits 40 + 10 + 40 + 10 + 40 = 140, so item 2 joins the first row at x 100.
  view->setFrame(CGRect(0, 0, 200, 100));
  view->layoutIfNeeded();
  EXPECT_EQ(frameOf(2), CGRect(100, 0, 40, 40));
}

TEST_F(CollectionViewTest, ALayoutThatIsNoFlowLayoutShowsNothing) {
  // A plain UICollectionViewLayout places nothing, so no cells appear; passing nullptr afterwards
  // puts a flow layout back.
  view->setCollectionViewLayout(std::make_shared<UICollectionViewLayout>());
  EXPECT_EQ(view->flowLayout(), nullptr);
  show({3});
  EXPECT_TRUE(view->visibleCells().empty());
  view->setCollectionViewLayout(nullptr);
  ASSERT_NE(view->flowLayout(), nullptr);
  view->layoutIfNeeded();
  EXPECT_EQ(view->visibleCells().size(), 3u);
}

TEST_F(CollectionViewTest, DataSourceAndDelegateAreHeldWeakly) {
  show({3});
  // The view keeps no strong reference, so dropping the test's pointer destroys the source and the
  // view reports null for both roles.
  std::weak_ptr<ListSource> weak = source;
  source.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(view->dataSource(), nullptr);
  EXPECT_EQ(view->delegate(), nullptr);
  view->reloadData();
  // With no data source, a layout pass leaves no cells.
  view->layoutIfNeeded();
  EXPECT_TRUE(view->visibleCells().empty());
  window->tap({50, 130});  // nobody to tell; nothing breaks
}

TEST_F(CollectionViewTest, CellsFromANibCarryTheirSubviewsInTheContentView) {
  // Loads the ListTestCell nib from the test resources; its label outlet is wired while loading.
  view->registerNib(
      UINib::nibWithNibName("ListTestCell",
                            Bundle(std::filesystem::path(KB_TEST_SOURCE_DIR) / "resources")),
      "Cell");
  show({2});
  auto cells = view->visibleCells();
  ASSERT_EQ(cells.size(), 2u);
  auto cell = std::dynamic_pointer_cast<ListTestCell>(cells[0]);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), "Cell");
  auto label = cell->lblTitle.lock();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->superview(), cell->contentView());
  // The content view fills the 40 x 40 cell that the fallback size gives.
  EXPECT_EQ(cell->contentView()->frame(), CGRect(0, 0, 40, 40));
  EXPECT_EQ(label->frame(), CGRect(4, 0, 32, 40)) << "constrained to the cell's edges";
  EXPECT_NE(cells[0], cells[1]);

  view->reloadData();
  view->layoutIfNeeded();
  EXPECT_EQ(view->visibleCells().size(), 2u);
  // A reload serves the nib-made cell again through prepareForReuse.
  EXPECT_EQ(cell->reuses, 1);
}

TEST_F(CollectionViewTest, NibPropertiesReachTheFlowLayout) {
  TempDir dir;
  // Keys with the collectionViewLayout. prefix are set on the view's flow layout and the rest on
  // the view; insets read as top, left, bottom, right.
  dir.write("Strip.nib.json", R"({"objects": [{"class": "UICollectionView", "properties": {
    "frame": [0, 0, 200, 50], "backgroundColor": "#00FF00", "scrollsToTop": false,
    "collectionViewLayout.scrollDirection": "horizontal",
    "collectionViewLayout.itemSize": [30, 20],
    "collectionViewLayout.sectionInset": [1, 2, 3, 4],
    "collectionViewLayout.minimumInteritemSpacing": 7,
    "collectionViewLayout.minimumLineSpacing": 9,
    "contentInset": [0, 5, 0, 5]}}]})");
  auto strip = std::dynamic_pointer_cast<UICollectionView>(
      UINib::nibWithNibName("Strip", Bundle(dir.path()))->instantiateWithOwner(nullptr)[0]);
  ASSERT_TRUE(strip);
  auto layout = strip->flowLayout();
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->scrollDirection(), UICollectionViewScrollDirection::horizontal);
  EXPECT_EQ(layout->itemSize(), CGSize(30, 20));
  EXPECT_EQ(layout->sectionInset(), (UIEdgeInsets{1, 2, 3, 4}));
  EXPECT_EQ(layout->minimumInteritemSpacing(), 7);
  EXPECT_EQ(layout->minimumLineSpacing(), 9);
  EXPECT_FALSE(strip->scrollsToTop());
  EXPECT_EQ(strip->contentInset(), (UIEdgeInsets{0, 5, 0, 5}));
  EXPECT_TRUE(strip->backgroundColor()->isEqual(*UIColor::greenColor()));
}

TEST_F(CollectionViewTest, ProgrammingErrorsStopTheProcess) {
  auto plain = std::make_shared<PlainSource>();
  view->setDataSource(plain);
  // EXPECT_DEATH runs each statement in a child process, so the view here keeps its state between
  // checks.
  EXPECT_DEATH(view->dequeueReusableCellWithReuseIdentifier("Ghost", {0, 0}),
               "no cell is registered for the reuse identifier 'Ghost'");
  EXPECT_DEATH(view->registerClass(UILabel::staticClassInfo(), "Label"),
               "class UILabel registered for 'Label' is not a UICollectionViewCell");

  TempDir dir;
  dir.write("TwoCells.nib.json",
            R"({"objects": [{"class": "ListTestCell"}, {"class": "ListTestCell"}]})");
  // This replaces the class registered for "Cell" in SetUp; registering does not stop the process,
  // but the next layout pass that uses the nib does.
  view->registerNib(UINib::nibWithNibName("TwoCells", Bundle(dir.path())), "Cell");
  EXPECT_DEATH(view->layoutIfNeeded(),
               "nib 'TwoCells' registered for the reuse identifier 'Cell' must hold exactly one "
               "top-level object");

  // With the class registered again, the last pass reaches the data source, which now returns
  // nullptr.
  view->registerClass(ListTestCell::staticClassInfo(), "Cell");
  plain->returnsNothing = true;
  EXPECT_DEATH(view->layoutIfNeeded(), "the data source gave no cell for item 0 of section 0");
}

}  // namespace
