/*
 * Gives the base layout empty answers and passes invalidation on to the collection view it serves.
 */
#include "platform/uikit/UICollectionViewLayout.h"

#include "platform/uikit/UICollectionView.h"

KB_DEFINE_CLASS(UICollectionViewLayout, NSObject, [](ClassInfo&) {})

std::vector<UICollectionViewLayoutAttributes>
UICollectionViewLayout::layoutAttributesForElementsInRect(const CGRect& rect) const {
  (void)rect;
  return {};
}

std::optional<UICollectionViewLayoutAttributes>
UICollectionViewLayout::layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath) const {
  (void)indexPath;
  return std::nullopt;
}

void UICollectionViewLayout::invalidateLayout() {
  // Nothing happens while the layout has no live collection view.
  if (auto view = collectionView()) view->layoutDidInvalidate(*this);
}
