#pragma once

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/NSIndexPath.h"

class UICollectionView;
class UICollectionViewLayout;

// Sizes the items of a flow layout one by one. The flow layout asks the collection view's
// delegate for sizes when that object also implements this protocol.
class UICollectionViewDelegateFlowLayout {
 public:
  virtual ~UICollectionViewDelegateFlowLayout() = default;

  virtual CGSize collectionViewLayoutSizeForItemAtIndexPath(UICollectionView& collectionView,
                                                            UICollectionViewLayout& layout,
                                                            const NSIndexPath& indexPath) = 0;
};
