/*
 * Implements the collection view on top of the scroll view. Reloads and new data sources,
 * delegates or layouts only set flags and call setNeedsLayout. layoutSubviews then prepares the
 * layout, sets the content size from it, and matches the shown cells against the attributes the
 * layout reports for the bounds. Section and item counts are cached from the data source until the
 * next reload. Cells come from the data source and return to the reuse queue when they leave the
 * bounds or on reload. Touch tracking highlights the item under the first touch and tells the
 * delegate of a selection only for a tap ending on that same item.
 */
#include "platform/uikit/UICollectionView.h"

#include <cstdio>
#include <set>

#include "platform/runtime/Outlet.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/NibValues.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"

namespace {

std::string describe(const NSIndexPath& indexPath) {
  return "item " + std::to_string(indexPath.item()) + " of section " +
         std::to_string(indexPath.section());
}

// Nib key paths into the flow layout ("collectionViewLayout.itemSize", ...); a layout that is no
// flow layout ignores them.
template <class V>
void bindFlow(ClassInfo& c, const std::string& name,
              std::function<std::optional<V>(const nlohmann::json&, std::string&)> parse,
              std::function<void(UICollectionViewFlowLayout&, const V&)> apply) {
  // The nib key is "collectionViewLayout." plus the name, e.g. "collectionViewLayout.itemSize";
  // with no flow layout the value is dropped.
  NibValues::bind<UICollectionView, V>(c, "collectionViewLayout." + name, std::move(parse),
                                       [apply](UICollectionView& view, const V& value) {
                                         if (auto flow = view.flowLayout()) apply(*flow, value);
                                       });
}

void registerUICollectionViewProperties(ClassInfo& c) {
  bindFlow<UICollectionViewScrollDirection>(
      c, "scrollDirection",
      [](const nlohmann::json& v,
         std::string& error) -> std::optional<UICollectionViewScrollDirection> {
        if (v == "vertical") return UICollectionViewScrollDirection::vertical;
        if (v == "horizontal") return UICollectionViewScrollDirection::horizontal;
        error = "expected \"vertical\" or \"horizontal\"";
        return std::nullopt;
      },
      [](UICollectionViewFlowLayout& l, const UICollectionViewScrollDirection& d) {
        l.setScrollDirection(d);
      });
  bindFlow<CGSize>(c, "itemSize", NibValues::simple<CGSize>(&NibValues::size, "a size"),
                   [](UICollectionViewFlowLayout& l, const CGSize& s) { l.setItemSize(s); });
  bindFlow<UIEdgeInsets>(
      c, "sectionInset", NibValues::simple<UIEdgeInsets>(&NibValues::insets, "insets"),
      [](UICollectionViewFlowLayout& l, const UIEdgeInsets& i) { l.setSectionInset(i); });
  bindFlow<double>(
      c, "minimumInteritemSpacing", NibValues::simple<double>(&NibValues::number, "a number"),
      [](UICollectionViewFlowLayout& l, const double& s) { l.setMinimumInteritemSpacing(s); });
  bindFlow<double>(
      c, "minimumLineSpacing", NibValues::simple<double>(&NibValues::number, "a number"),
      [](UICollectionViewFlowLayout& l, const double& s) { l.setMinimumLineSpacing(s); });
  accessorOutlet(c, "dataSource", &UICollectionView::setDataSource);
  accessorOutlet(c, "delegate", &UICollectionView::setDelegate);
  // The setter rejects any object that is not a layout; the getter returns the current one.
  c.outlet(
      "collectionViewLayout",
      [](NSObject& self, const NSObjectPtr& value) -> std::string {
        auto layout = std::dynamic_pointer_cast<UICollectionViewLayout>(value);
        if (!layout) return "outlet 'collectionViewLayout' needs a UICollectionViewLayout";
        static_cast<UICollectionView&>(self).setCollectionViewLayout(layout);
        return {};
      },
      [](const NSObject& self) -> NSObjectPtr {
        return static_cast<const UICollectionView&>(self).collectionViewLayout();
      });
}

}  // namespace

KB_DEFINE_CLASS(UICollectionView, UIScrollView, registerUICollectionViewProperties)

UICollectionView::UICollectionView()
    : UICollectionView(CGRect{}, std::make_shared<UICollectionViewFlowLayout>()) {}

// A null layout is replaced by a new flow layout; setCollectionViewLayout does the same, so
// layout_ is never null.
UICollectionView::UICollectionView(const CGRect& frame,
                                   std::shared_ptr<UICollectionViewLayout> layout)
    : UIScrollView(frame),
      layout_(layout ? std::move(layout) : std::make_shared<UICollectionViewFlowLayout>()) {}

void UICollectionView::setCollectionViewLayout(std::shared_ptr<UICollectionViewLayout> layout) {
  if (!layout) layout = std::make_shared<UICollectionViewFlowLayout>();
  // Setting the current layout again does nothing; the old one is detached only if it still refers
  // to this view, and the new one is attached later by prepareIfNeeded.
  if (layout == layout_) return;
  if (layout_->collectionView().get() == this) layout_->setCollectionView(nullptr);
  layout_ = std::move(layout);
  needsPrepare_ = true;
  setNeedsLayout();
}

std::shared_ptr<UICollectionViewFlowLayout> UICollectionView::flowLayout() const {
  return std::dynamic_pointer_cast<UICollectionViewFlowLayout>(layout_);
}

void UICollectionView::setDataSource(const std::shared_ptr<UICollectionViewDataSource>& source) {
  // A new data source always triggers a full reload.
  dataSource_ = source;
  reloadData();
}

void UICollectionView::setDelegate(const std::shared_ptr<UICollectionViewDelegate>& delegate) {
  delegate_ = delegate;
  // Sizes may come from the new delegate.
  needsPrepare_ = true;
  setNeedsLayout();
}

void UICollectionView::registerNib(const UINibPtr& nib, const std::string& identifier) {
  cells_.registerNib(nib, identifier);
}

void UICollectionView::registerClass(const ClassInfo& cellClass, const std::string& identifier) {
  cells_.registerClass(cellClass, identifier);
}

std::shared_ptr<UICollectionViewCell> UICollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const NSIndexPath& indexPath) {
  auto cell = cells_.dequeueRegistered(identifier);
  // The cell gets its frame up front when the layout has attributes for the path.
  if (auto attributes = layout_->layoutAttributesForItemAtIndexPath(indexPath))
    cell->setFrame(attributes->frame);
  return cell;
}

void UICollectionView::reloadData() {
  needsReload_ = true;
  needsPrepare_ = true;
  // Marking the counts stale makes the next count query ask the data source again.
  countsStale_ = true;
  setNeedsLayout();
}

// Runs at most once per reload; negative counts from the data source are logged and treated as
// zero, e.g. -1 sections shows none.
void UICollectionView::refreshCounts() const {
  if (!countsStale_) return;
  countsStale_ = false;
  counts_.clear();
  auto source = dataSource();
  // Without a data source the counts stay empty, so there are zero sections.
  if (!source) return;
  auto& self = const_cast<UICollectionView&>(*this);
  long sections = source->numberOfSectionsInCollectionView(self);
  if (sections < 0) {
    std::fprintf(stderr, "collection view: the data source gave %ld sections; showing none\n",
                 sections);
    sections = 0;
  }
  for (long s = 0; s < sections; ++s) {
    long count = source->collectionViewNumberOfItemsInSection(self, s);
    if (count < 0) {
      std::fprintf(stderr,
                   "collection view: the data source gave %ld items for section %ld; showing "
                   "none\n",
                   count, s);
      count = 0;
    }
    counts_.push_back(count);
  }
}

long UICollectionView::numberOfSections() const {
  refreshCounts();
  return static_cast<long>(counts_.size());
}

long UICollectionView::numberOfItemsInSection(long section) const {
  refreshCounts();
  // An out-of-range section reports zero items rather than failing.
  if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
  return counts_[static_cast<std::size_t>(section)];
}

std::vector<std::shared_ptr<UICollectionViewCell>> UICollectionView::visibleCells() const {
  std::vector<std::shared_ptr<UICollectionViewCell>> out;
  for (const auto& [indexPath, cell] : visible_) out.push_back(cell);
  return out;
}

std::vector<NSIndexPath> UICollectionView::indexPathsForVisibleItems() const {
  std::vector<NSIndexPath> out;
  for (const auto& [indexPath, cell] : visible_) out.push_back(indexPath);
  return out;
}

std::shared_ptr<UICollectionViewCell> UICollectionView::cellForItemAtIndexPath(
    const NSIndexPath& indexPath) const {
  auto it = visible_.find(indexPath);
  return it == visible_.end() ? nullptr : it->second;
}

std::optional<NSIndexPath> UICollectionView::indexPathForCell(
    const UICollectionViewCell& cell) const {
  for (const auto& [indexPath, shown] : visible_) {
    if (shown.get() == &cell) return indexPath;
  }
  return std::nullopt;
}

std::optional<NSIndexPath> UICollectionView::indexPathForItemAtPoint(const CGPoint& point) const {
  // Asks the layout for a 1 by 1 rect at the point and returns the first element whose frame
  // contains it.
  for (const auto& a : layout_->layoutAttributesForElementsInRect(CGRect(point, {1, 1}))) {
    if (a.frame.contains(point)) return a.indexPath;
  }
  return std::nullopt;
}

std::optional<UICollectionViewLayoutAttributes>
UICollectionView::layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath) const {
  return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

void UICollectionView::scrollToItemAtIndexPath(const NSIndexPath& indexPath, bool animated) {
  // Laying out first makes sure the layout is prepared and its attributes are current.
  layoutIfNeeded();
  if (auto attributes = layout_->layoutAttributesForItemAtIndexPath(indexPath))
    scrollRectToVisible(attributes->frame, animated);
}

void UICollectionView::layoutDidInvalidate(UICollectionViewLayout& layout) {
  // Invalidations from any layout but the current one are ignored.
  if (&layout != layout_.get()) return;
  needsPrepare_ = true;
  setNeedsLayout();
}

void UICollectionView::prepareIfNeeded() {
  // Prepares again when flagged or when the bounds size differs from the last preparation; a
  // scroll alone moves only the origin and does not.
  if (!needsPrepare_ && bounds().size == preparedSize_) return;
  // The layout is attached only once the view is owned by a shared_ptr.
  if (auto self = std::dynamic_pointer_cast<UICollectionView>(weak_from_this().lock()))
    layout_->setCollectionView(self);
  refreshCounts();
  // preparing_ stops the offset change that setContentSize may cause from reconciling cells
  // mid-preparation.
  preparing_ = true;
  layout_->prepareLayout();
  setContentSize(layout_->collectionViewContentSize());
  preparing_ = false;
  preparedSize_ = bounds().size;
  needsPrepare_ = false;
  // prepared_ keeps updateVisibleCells idle until the first preparation.
  prepared_ = true;
}

void UICollectionView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  prepareIfNeeded();
  if (needsReload_) {
    needsReload_ = false;
    // On reload every shown cell goes back to the queue, so the pass below asks the data source
    // for each cell anew.
    auto shown = visible_;
    visible_.clear();
    for (const auto& [indexPath, cell] : shown) enqueue(cell);
  }
  updateVisibleCells();
}

bool UICollectionView::placesSubviewItself(const UIView& subview) const {
  return dynamic_cast<const UICollectionViewCell*>(&subview) != nullptr;
}

void UICollectionView::enqueue(const std::shared_ptr<UICollectionViewCell>& cell) {
  // Highlighting is cleared before a cell goes back for reuse.
  cell->setHighlighted(false);
  cells_.enqueue(cell);
}

void UICollectionView::updateVisibleCells() {
  // updating_ blocks nested runs while the data source or addSubview is called back.
  if (updating_ || !prepared_) return;
  updating_ = true;
  // Holds the view alive through the data source callbacks below.
  auto keep = shared_from_this();
  auto wanted = layout_->layoutAttributesForElementsInRect(bounds());
  std::set<NSIndexPath> wantedPaths;
  for (const auto& a : wanted) wantedPaths.insert(a.indexPath);
  // First pass: cells whose paths the layout no longer wants are removed and queued; erase returns
  // the next iterator.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (wantedPaths.count(it->first)) {
      ++it;
      continue;
    }
    auto cell = it->second;
    it = visible_.erase(it);
    enqueue(cell);
  }
  auto source = dataSource();
  for (const auto& a : wanted) {
    auto it = visible_.find(a.indexPath);
    // Cells already shown only get their frame updated.
    if (it != visible_.end()) {
      it->second->setFrame(a.frame);
      continue;
    }
    // Without a data source no new cells appear; the ones kept stay as they are.
    if (!source) continue;
    auto cell = source->collectionViewCellForItemAtIndexPath(*this, a.indexPath);
    if (!cell)
      programmingError("collection view: the data source gave no cell for " +
                       describe(a.indexPath));
    cell->setFrame(a.frame);
    // A dequeued cell may already be a subview; it is added only if not.
    if (cell->superview().get() != this) addSubview(cell);
    visible_[a.indexPath] = cell;
  }
  updating_ = false;
}

void UICollectionView::contentOffsetDidChange() {
  // Offset changes during preparation are skipped; prepareIfNeeded's caller reconciles afterwards.
  if (preparing_) return;
  updateVisibleCells();
}

void UICollectionView::clearHighlight() {
  if (!touchedItem_) return;
  if (auto cell = cellForItemAtIndexPath(*touchedItem_)) cell->setHighlighted(false);
}

// The highlight follows the item under the first touch, if a cell is shown for it.
void UICollectionView::trackingDidBegin(const CGPoint& point) {
  clearHighlight();
  touchedItem_ = indexPathForItemAtPoint(point);
  if (!touchedItem_) return;
  if (auto cell = cellForItemAtIndexPath(*touchedItem_)) cell->setHighlighted(true);
}

// Turning into a drag drops the touched item, so no selection follows.
void UICollectionView::trackingDidBecomeDrag() {
  clearHighlight();
  touchedItem_.reset();
}

void UICollectionView::trackingDidTap(const CGPoint& point) {
  clearHighlight();
  // Selection needs the tap to end on the item where the touch began; a tap ending on another
  // item, or on none, selects nothing.
  auto began = touchedItem_;
  touchedItem_.reset();
  auto item = indexPathForItemAtPoint(point);
  if (!item || item != began) return;
  if (auto delegate = this->delegate())
    delegate->collectionViewDidSelectItemAtIndexPath(*this, *item);
}

// Ending or cancelling clears the highlight and forgets the item without telling the delegate.
void UICollectionView::trackingDidEnd() {
  clearHighlight();
  touchedItem_.reset();
}
