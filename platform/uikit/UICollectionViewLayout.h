#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UICollectionViewLayoutAttributes.h"

class UICollectionView;

// Decides where a collection view's items go. The collection view asks it to prepare before
// each layout pass that follows a change (new data, a new size, an invalidation) and then asks
// for the items in its visible rectangle. This base lays out nothing; UICollectionViewFlowLayout
// is the one in use.
class UICollectionViewLayout : public NSObject {
  KB_DECLARE_CLASS(UICollectionViewLayout)

 public:
  UICollectionViewLayout() = default;

  // The collection view this layout serves (held weakly; set by the collection view).
  std::shared_ptr<UICollectionView> collectionView() const { return collectionView_.lock(); }
  void setCollectionView(const std::shared_ptr<UICollectionView>& collectionView) {
    collectionView_ = collectionView;
  }

  virtual void prepareLayout() {}
  virtual CGSize collectionViewContentSize() const { return {}; }
  // The items whose frames meet `rect`, in index path order.
  virtual std::vector<UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
      const CGRect& rect) const;
  virtual std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const NSIndexPath& indexPath) const;
  // The next layout pass of the collection view prepares the layout again.
  void invalidateLayout();

 private:
  std::weak_ptr<UICollectionView> collectionView_;
};
