/*
 * Lays out a single column of uniform-height rows fed by a data source, and keeps cells only for
 * the rows in view. Row counts are cached per section and refetched lazily after reloadData. A
 * row's position is its flat index across all sections times rowHeight, so sections add no headers
 * or gaps. Layout sets the content size from the total row count, and updateVisibleCells, run
 * after layout and on offset changes, queues the cells of rows that left view for reuse and asks
 * the data source for cells of rows that came in. Tracking callbacks from the scroll view
 * highlight the touched row and select it on a tap.
 */
#include "platform/uikit/UITableView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/runtime/Outlet.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/NibValues.h"

namespace {

// Setters return an empty string on success or a message; the separator style getter maps the enum
// back to the same names.
void registerUITableViewProperties(ClassInfo& c) {
  NibValues::bind<UITableView, double>(
      c, "rowHeight", NibValues::simple<double>(&NibValues::number, "a number"),
      [](UITableView& v, const double& h) { v.setRowHeight(h); },
      [](const UITableView& v) -> nlohmann::json { return v.rowHeight(); });
  c.property(
      "separatorStyle",
      [](NSObject& self, const nlohmann::json& v) -> std::string {
        auto& table = static_cast<UITableView&>(self);
        if (v == "none") {
          table.setSeparatorStyle(UITableViewCellSeparatorStyle::none);
        } else if (v == "singleLine") {
          table.setSeparatorStyle(UITableViewCellSeparatorStyle::singleLine);
        } else if (v == "singleLineEtched") {
          table.setSeparatorStyle(UITableViewCellSeparatorStyle::singleLineEtched);
        } else {
          return "expected \"none\", \"singleLine\" or \"singleLineEtched\"";
        }
        return {};
      },
      [](const NSObject& self) -> nlohmann::json {
        switch (static_cast<const UITableView&>(self).separatorStyle()) {
          case UITableViewCellSeparatorStyle::none:
            return "none";
          case UITableViewCellSeparatorStyle::singleLine:
            return "singleLine";
          case UITableViewCellSeparatorStyle::singleLineEtched:
            return "singleLineEtched";
        }
        return nullptr;
      });
  NibValues::bind<UITableView, UIColorPtr>(
      c, "separatorColor",
      [](const nlohmann::json& v, std::string& e) { return NibValues::color(v, e); },
      [](UITableView& v, const UIColorPtr& color) { v.setSeparatorColor(color); });
  accessorOutlet(c, "dataSource", &UITableView::setDataSource);
  accessorOutlet(c, "delegate", &UITableView::setDelegate);
}

}  // namespace

KB_DEFINE_CLASS(UITableView, UIScrollView, registerUITableViewProperties)

void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource) {
  // A new data source invalidates everything shown, so the table reloads; a new delegate needs no
  // reload.
  dataSource_ = dataSource;
  reloadData();
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate) {
  delegate_ = delegate;
}

void UITableView::setRowHeight(CGFloat height) {
  // A non-finite or non-positive height becomes 0, which shows no rows and makes point lookups
  // find none. Once the table has been laid out, the content size and cells are updated at once
  // rather than at the next layout pass.
  rowHeight_ = std::isfinite(height) && height > 0 ? height : 0;
  setNeedsLayout();
  if (laidOut_) {
    setContentSize({bounds().size.width, totalRows() * rowHeight_});
    updateVisibleCells();
  }
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
  separatorStyle_ = style;
  // Visible cells are restyled now; cells shown later get the style in updateVisibleCells.
  for (const auto& [indexPath, cell] : visible_) styleCell(*cell);
}

UIColorPtr UITableView::separatorColor() const {
  // With no color set, a fixed grey is used.
  return separatorColor_ ? separatorColor_ : UIColor::colorWithRed(0.78, 0.78, 0.8, 1);
}

void UITableView::setSeparatorColor(const UIColorPtr& color) {
  separatorColor_ = color;
  for (const auto& [indexPath, cell] : visible_) styleCell(*cell);
}

void UITableView::registerNib(const UINibPtr& nib, const std::string& identifier) {
  cells_.registerNib(nib, identifier);
}

void UITableView::registerClass(const ClassInfo& cellClass, const std::string& identifier) {
  cells_.registerClass(cellClass, identifier);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
  return cells_.dequeue(identifier);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier, const NSIndexPath& indexPath) {
  // Unlike the one-argument form, the cell is given the row's frame when the index path is in
  // range.
  auto cell = cells_.dequeueRegistered(identifier);
  CGRect rect = rectForRowAtIndexPath(indexPath);
  if (!rect.isNull()) cell->setFrame(rect);
  return cell;
}

void UITableView::reloadData() {
  // Nothing is asked of the data source here: counts are refetched on next use and cells are
  // replaced at the next layout pass. The selection is dropped.
  needsReload_ = true;
  countsStale_ = true;
  selected_.reset();
  setNeedsLayout();
}

void UITableView::refreshCounts() const {
  // Counts are fetched once per reload and cached. The flag is cleared before the data source is
  // asked, so a data source that queries the table from its callbacks gets the partial counts
  // instead of starting another refresh. Without a data source there are no sections.
  if (!countsStale_) return;
  countsStale_ = false;
  counts_.clear();
  auto source = dataSource();
  if (!source) return;
  // The data source takes a non-const table, while the counting methods are const.
  auto& self = const_cast<UITableView&>(*this);
  long sections = source->numberOfSectionsInTableView(self);
  // Negative counts are reported and treated as zero.
  if (sections < 0) {
    std::fprintf(stderr, "table view: the data source gave %ld sections; showing none\n", sections);
    sections = 0;
  }
  for (long s = 0; s < sections; ++s) {
    long rows = source->tableViewNumberOfRowsInSection(self, s);
    if (rows < 0) {
      std::fprintf(stderr,
                   "table view: the data source gave %ld rows for section %ld; showing none\n",
                   rows, s);
      rows = 0;
    }
    counts_.push_back(rows);
  }
}

long UITableView::numberOfSections() const {
  refreshCounts();
  return static_cast<long>(counts_.size());
}

long UITableView::numberOfRowsInSection(long section) const {
  refreshCounts();
  if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
  return counts_[static_cast<std::size_t>(section)];
}

long UITableView::totalRows() const {
  refreshCounts();
  long total = 0;
  for (long c : counts_) total += c;
  return total;
}

// Rows are numbered across sections: with counts [3, 2], row 1 of section 1 is flat index 4. An
// index path out of range gives nullopt.
std::optional<long> UITableView::flatIndex(const NSIndexPath& indexPath) const {
  refreshCounts();
  if (indexPath.section() < 0 || indexPath.section() >= static_cast<long>(counts_.size()) ||
      indexPath.row() < 0 || indexPath.row() >= counts_[indexPath.section()])
    return std::nullopt;
  long index = indexPath.row();
  for (long s = 0; s < indexPath.section(); ++s) index += counts_[s];
  return index;
}

// Inverse of flatIndex: 4 with counts [3, 2] passes section 0 (4 - 3 = 1) and lands on row 1 of
// section 1. An index past the last row gives nullopt.
std::optional<NSIndexPath> UITableView::indexPathAtFlatIndex(long index) const {
  refreshCounts();
  if (index < 0) return std::nullopt;
  for (std::size_t s = 0; s < counts_.size(); ++s) {
    if (index < counts_[s]) return NSIndexPath(index, static_cast<long>(s));
    index -= counts_[s];
  }
  return std::nullopt;
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath) const {
  auto index = flatIndex(indexPath);
  if (!index) return CGRect::null();
  // Rows are stacked at rowHeight with no space between sections and span the view's width.
  return CGRect(0, *index * rowHeight_, bounds().size.width, rowHeight_);
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(const CGPoint& point) const {
  // Points outside the column's width or above the first row hit nothing. With rowHeight 44, y 100
  // falls in flat row 2.
  if (rowHeight_ <= 0 || point.x < 0 || point.x >= bounds().size.width || point.y < 0)
    return std::nullopt;
  return indexPathAtFlatIndex(static_cast<long>(std::floor(point.y / rowHeight_)));
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
  std::vector<std::shared_ptr<UITableViewCell>> out;
  for (const auto& [indexPath, cell] : visible_) out.push_back(cell);
  return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
  std::vector<NSIndexPath> out;
  for (const auto& [indexPath, cell] : visible_) out.push_back(indexPath);
  return out;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(
    const NSIndexPath& indexPath) const {
  auto it = visible_.find(indexPath);
  return it == visible_.end() ? nullptr : it->second;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const {
  for (const auto& [indexPath, shown] : visible_) {
    if (shown.get() == &cell) return indexPath;
  }
  return std::nullopt;
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& indexPath, bool animated) {
  // Layout runs first so that a pending reload, the row counts and the content size are current
  // before the row's rect is computed and scrolled to.
  layoutIfNeeded();
  CGRect rect = rectForRowAtIndexPath(indexPath);
  if (!rect.isNull()) scrollRectToVisible(rect, animated);
}

void UITableView::selectRowAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated) {
  // The old row's cell, if visible, is unselected first. An index path out of range clears the
  // selection. A selected row that is not visible gets its state when its cell is created.
  if (selected_) {
    if (auto cell = cellForRowAtIndexPath(*selected_)) cell->setSelected(false, animated);
  }
  selected_ = indexPath && flatIndex(*indexPath) ? indexPath : std::nullopt;
  if (selected_) {
    if (auto cell = cellForRowAtIndexPath(*selected_)) cell->setSelected(true, animated);
  }
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated) {
  // Only the selected row can be deselected; any other path is ignored.
  if (selected_ != indexPath) return;
  selectRowAtIndexPath(std::nullopt, animated);
}

void UITableView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  // After a reload, each shown cell goes back to the reuse queue, so each row in view is requested
  // from the data source again.
  if (needsReload_) {
    needsReload_ = false;
    auto shown = visible_;
    visible_.clear();
    for (const auto& [indexPath, cell] : shown) enqueue(cell);
  }
  // setContentSize can move the offset and so call updateVisibleCells. updating_ holds that call
  // back, because the call below covers it with the new size.
  updating_ = true;
  setContentSize({bounds().size.width, totalRows() * rowHeight_});
  updating_ = false;
  // From here on, row height and offset changes update cells directly.
  laidOut_ = true;
  updateVisibleCells();
}

bool UITableView::placesSubviewItself(const UIView& subview) const {
  // Any cell subview is positioned by the table itself.
  return dynamic_cast<const UITableViewCell*>(&subview) != nullptr;
}

void UITableView::styleCell(UITableViewCell& cell) const {
  // A style of none only reaches cells that currently show a separator, to turn it off; otherwise
  // the separator is switched on with the current color.
  bool lines = separatorStyle_ != UITableViewCellSeparatorStyle::none;
  if (lines || cell.showsSeparator()) cell.setSeparator(lines, separatorColor());
}

void UITableView::enqueue(const std::shared_ptr<UITableViewCell>& cell) {
  // A cell goes back to the queue unhighlighted and unselected, so a reused cell does not carry
  // the state of its last row.
  cell->setHighlighted(false, false);
  cell->setSelected(false, false);
  cells_.enqueue(cell);
}

void UITableView::updateVisibleCells() {
  // Skipped while already running (including during layout's content size change) and before the
  // first layout. keep holds the table alive while data source calls run.
  if (updating_ || !laidOut_) return;
  updating_ = true;
  auto keep = shared_from_this();
  std::map<NSIndexPath, CGRect> wanted;
  if (rowHeight_ > 0) {
    CGRect visible = bounds();
    // Rows overlapping the visible bounds: first is rounded down, last is rounded up and
    // exclusive. With rowHeight 44 and bounds from y 100 to 300, rows 2 to 6 are wanted. The loop
    // stops at the first index past the last row.
    long first = static_cast<long>(std::floor(std::max(0.0, visible.minY()) / rowHeight_));
    long last = static_cast<long>(std::ceil(visible.maxY() / rowHeight_));
    for (long i = first; i < last; ++i) {
      auto indexPath = indexPathAtFlatIndex(i);
      if (!indexPath) break;
      wanted[*indexPath] = CGRect(0, i * rowHeight_, visible.size.width, rowHeight_);
    }
  }
  // Cells of rows no longer wanted leave the visible set and are queued for reuse.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    auto cell = it->second;
    it = visible_.erase(it);
    enqueue(cell);
  }
  auto source = dataSource();
  for (const auto& [indexPath, rect] : wanted) {
    auto it = visible_.find(indexPath);
    // A row already shown keeps its cell and only gets a new frame, which picks up a change of
    // width.
    if (it != visible_.end()) {
      it->second->setFrame(rect);
      continue;
    }
    if (!source) continue;
    auto cell = source->tableViewCellForRowAtIndexPath(*this, indexPath);
    if (!cell)
      programmingError("table view: the data source gave no cell for row " +
                       std::to_string(indexPath.row()) + " of section " +
                       std::to_string(indexPath.section()));
    // A new cell gets the row's frame, the table's separator style and the row's selection state.
    // It is added as a subview only if it is not one already.
    cell->setFrame(rect);
    styleCell(*cell);
    cell->setSelected(selected_ == indexPath, false);
    if (cell->superview().get() != this) addSubview(cell);
    visible_[indexPath] = cell;
  }
  updating_ = false;
}

// Each offset change can bring rows into view or take them out.
void UITableView::contentOffsetDidChange() {
  updateVisibleCells();
}

// Only the touched row's cell changes highlight, and only while that cell is visible.
void UITableView::setHighlight(bool on) {
  if (!touchedRow_) return;
  if (auto cell = cellForRowAtIndexPath(*touchedRow_)) cell->setHighlighted(on, false);
}

// A finger going down clears any earlier highlight, then highlights the row under it.
void UITableView::trackingDidBegin(const CGPoint& point) {
  setHighlight(false);
  touchedRow_ = indexPathForRowAtPoint(point);
  setHighlight(true);
}

// Once the finger drags, the row is no longer a tap target.
void UITableView::trackingDidBecomeDrag() {
  setHighlight(false);
  touchedRow_.reset();
}

// A tap selects only when the finger lifts on the same row it went down on. The delegate is told
// after the selection is made.
void UITableView::trackingDidTap(const CGPoint& point) {
  setHighlight(false);
  auto began = touchedRow_;
  touchedRow_.reset();
  auto row = indexPathForRowAtPoint(point);
  if (!row || row != began) return;
  selectRowAtIndexPath(row, false);
  if (auto delegate = this->delegate()) delegate->tableViewDidSelectRowAtIndexPath(*this, *row);
}

// A cancelled touch or an ended drag leaves no highlight.
void UITableView::trackingDidEnd() {
  setHighlight(false);
  touchedRow_.reset();
}
