#pragma once

#include <vector>

#include "platform/uikit/UICollectionViewLayout.h"

enum class UICollectionViewScrollDirection { vertical = 0, horizontal = 1 };

// Lines items up one after another, wrapping to a new line when the next one does not fit.
// Vertical scrolling fills rows from left to right (rows stack downwards); horizontal scrolling
// fills columns from top to bottom (columns stack rightwards). Neighbours in a line are
// `minimumInteritemSpacing` apart, lines `minimumLineSpacing` apart; each section starts a new
// line and is surrounded by `sectionInset`. Items are centred across their line and packed
// towards its start (the spare room of a line stays at its end).
//
// Item sizes come from the collection view's delegate when it is a
// UICollectionViewDelegateFlowLayout, else from `itemSize`. A size that is negative or not a
// number counts as zero.
class UICollectionViewFlowLayout : public UICollectionViewLayout {
  KB_DECLARE_CLASS(UICollectionViewFlowLayout)

 public:
  UICollectionViewFlowLayout() = default;

  UICollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
  void setScrollDirection(UICollectionViewScrollDirection direction);
  CGSize itemSize() const { return itemSize_; }
  void setItemSize(const CGSize& size);
  UIEdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(const UIEdgeInsets& inset);
  CGFloat minimumInteritemSpacing() const { return interitemSpacing_; }
  void setMinimumInteritemSpacing(CGFloat spacing);
  CGFloat minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(CGFloat spacing);

  void prepareLayout() override;
  CGSize collectionViewContentSize() const override { return contentSize_; }
  std::vector<UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
      const CGRect& rect) const override;
  std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const NSIndexPath& indexPath) const override;

 private:
  CGSize sizeOfItem(UICollectionView& view, const NSIndexPath& indexPath);

  UICollectionViewScrollDirection scrollDirection_ = UICollectionViewScrollDirection::vertical;
  CGSize itemSize_{50, 50};
  UIEdgeInsets sectionInset_;
  CGFloat interitemSpacing_ = 10;
  CGFloat lineSpacing_ = 10;

  std::vector<UICollectionViewLayoutAttributes> items_;
  CGSize contentSize_;
};
