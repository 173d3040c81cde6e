/*
 * Works out every item frame of a flow layout once per preparation and answers later queries from
 * that stored list. prepareLayout reads the section and item counts from the collection view,
 * sizes each item through the delegate or itemSize, and fills items_ section by section and item
 * by item. Each setter invalidates the layout, so the collection view prepares it again at its
 * next layout pass.
 */
#include "platform/uikit/UICollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewDelegateFlowLayout.h"

KB_DEFINE_CLASS(UICollectionViewFlowLayout, UICollectionViewLayout, [](ClassInfo&) {})

namespace {
// Turns negative, zero, infinite and NaN values into 0, so a bad size or spacing can neither pull
// items backwards nor spread NaN through the sums.
CGFloat sane(CGFloat value) {
  return std::isfinite(value) && value > 0 ? value : 0;
}
}  // namespace

void UICollectionViewFlowLayout::setScrollDirection(UICollectionViewScrollDirection direction) {
  // Only a real change invalidates here; the other setters invalidate even when the value is
  // unchanged.
  if (direction == scrollDirection_) return;
  scrollDirection_ = direction;
  invalidateLayout();
}

void UICollectionViewFlowLayout::setItemSize(const CGSize& size) {
  itemSize_ = size;
  invalidateLayout();
}

void UICollectionViewFlowLayout::setSectionInset(const UIEdgeInsets& inset) {
  sectionInset_ = inset;
  invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumInteritemSpacing(CGFloat spacing) {
  interitemSpacing_ = spacing;
  invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumLineSpacing(CGFloat spacing) {
  lineSpacing_ = spacing;
  invalidateLayout();
}

CGSize UICollectionViewFlowLayout::sizeOfItem(UICollectionView& view,
                                              const NSIndexPath& indexPath) {
  CGSize size = itemSize_;
  // The delegate is asked only when that same object also derives from
  // UICollectionViewDelegateFlowLayout; otherwise itemSize applies to every item.
  if (auto delegate =
          std::dynamic_pointer_cast<UICollectionViewDelegateFlowLayout>(view.delegate())) {
    size = delegate->collectionViewLayoutSizeForItemAtIndexPath(view, *this, indexPath);
  }
  return {sane(size.width), sane(size.height)};
}

// The layout is worked out along two axes: "along" is the direction items follow each other in
// a line, "across" the one lines stack in. Vertical scrolling: along = x, across = y.
void UICollectionViewFlowLayout::prepareLayout() {
  items_.clear();
  contentSize_ = {};
  auto view = collectionView();
  // Without a live collection view the layout stays empty, with zero content size.
  if (!view) return;
  bool horizontal = scrollDirection_ == UICollectionViewScrollDirection::horizontal;
  CGSize bounds = view->bounds().size;
  CGFloat alongLength = horizontal ? bounds.height : bounds.width;
  CGFloat alongStart = horizontal ? sectionInset_.top : sectionInset_.left;
  // alongEnd is where a line must stop; for example, width 320 with left and right insets of 16
  // gives lines running from 16 to 304.
  CGFloat alongEnd = alongLength - (horizontal ? sectionInset_.bottom : sectionInset_.right);
  CGFloat acrossBefore = horizontal ? sectionInset_.left : sectionInset_.top;
  CGFloat acrossAfter = horizontal ? sectionInset_.right : sectionInset_.bottom;
  CGFloat interitem = sane(interitemSpacing_);
  CGFloat lineGap = sane(lineSpacing_);

  auto place = [&](CGFloat along, CGFloat across, CGSize size) {
    return horizontal ? CGRect(across, along, size.width, size.height)
                      : CGRect(along, across, size.width, size.height);
  };

  CGFloat across = 0;
  long sections = view->numberOfSections();
  for (long section = 0; section < sections; ++section) {
    long count = view->numberOfItemsInSection(section);
    across += acrossBefore;
    struct Placed {
      NSIndexPath indexPath;
      CGSize size;
      CGFloat along;
    };
    std::vector<Placed> line;
    CGFloat lineThickness = 0;
    bool firstLine = true;
    auto flush = [&] {
      if (line.empty()) return;
      // The line gap goes only between lines of one section; a section's first line starts right
      // after its inset.
      if (!firstLine) across += lineGap;
      for (const Placed& p : line) {
        CGFloat thickness = horizontal ? p.size.width : p.size.height;
        items_.push_back(
            {p.indexPath, place(p.along, across + (lineThickness - thickness) / 2, p.size)});
      }
      across += lineThickness;
      line.clear();
      lineThickness = 0;
      firstLine = false;
    };
    CGFloat along = alongStart;
    for (long item = 0; item < count; ++item) {
      NSIndexPath indexPath(item, section);
      CGSize size = sizeOfItem(*view, indexPath);
      CGFloat length = horizontal ? size.height : size.width;
      CGFloat next = line.empty() ? alongStart : along + interitem;
      // A line wraps only when it already holds an item, so an item longer than the line still
      // gets a line of its own. The 1e-6 slack keeps exact fits: with lines from 0 to 100 and
      // spacing 10, two 45-wide items end at 55 + 45 = 100 and share a line.
      if (!line.empty() && next + length > alongEnd + 1e-6) {
        flush();
        next = alongStart;
      }
      line.push_back({indexPath, size, next});
      along = next + length;
      lineThickness = std::max(lineThickness, horizontal ? size.width : size.height);
    }
    // Places the section's last, possibly partial, line.
    flush();
    across += acrossAfter;
  }
  // The content keeps the bounds' length along the lines and grows across by everything stacked
  // above.
  contentSize_ = horizontal ? CGSize{across, bounds.height} : CGSize{bounds.width, across};
}

std::vector<UICollectionViewLayoutAttributes>
UICollectionViewFlowLayout::layoutAttributesForElementsInRect(const CGRect& rect) const {
  std::vector<UICollectionViewLayoutAttributes> out;
  for (const auto& item : items_) {
    // Items of no size still count when they sit inside the rectangle.
    if (item.frame.intersects(rect) || rect.contains(item.frame.origin)) out.push_back(item);
  }
  return out;
}

std::optional<UICollectionViewLayoutAttributes>
UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath) const {
  // The binary search depends on the section-then-item order in which prepareLayout pushed items_
  // matching NSIndexPath's ordering.
  auto it = std::lower_bound(items_.begin(), items_.end(), indexPath,
                             [](const auto& a, const NSIndexPath& p) { return a.indexPath < p; });
  if (it == items_.end() || it->indexPath != indexPath) return std::nullopt;
  return *it;
}
