#include "views/KeyboardView.h"

long KeyboardView::collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                                        long section) {
  (void)collectionView;
  (void)section;
  return 0;
}

std::shared_ptr<UICollectionViewCell> KeyboardView::collectionViewCellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
  (void)collectionView;
  (void)indexPath;
  return std::make_shared<UICollectionViewCell>();
}

CGSize KeyboardView::collectionViewLayoutSizeForItemAtIndexPath(UICollectionView& collectionView,
                                                                UICollectionViewLayout& layout,
                                                                const NSIndexPath& indexPath) {
  (void)collectionView;
  (void)layout;
  (void)indexPath;
  return {};
}

void KeyboardView::collectionViewDidSelectItemAtIndexPath(UICollectionView& collectionView,
                                                          const NSIndexPath& indexPath) {
  (void)collectionView;
  (void)indexPath;
}
