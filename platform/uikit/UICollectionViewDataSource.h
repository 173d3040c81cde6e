#pragma once

#include <memory>

#include "platform/uikit/NSIndexPath.h"

class UICollectionView;
class UICollectionViewCell;

// What a collection view shows: how many items, and a cell for each (made through
// dequeueReusableCellWithReuseIdentifier). Held weakly by the collection view.
class UICollectionViewDataSource {
 public:
  virtual ~UICollectionViewDataSource() = default;

  virtual long collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                                    long section) = 0;
  virtual std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
      UICollectionView& collectionView, const NSIndexPath& indexPath) = 0;
  // Optional: one section unless told otherwise.
  virtual long numberOfSectionsInCollectionView(UICollectionView& collectionView) {
    (void)collectionView;
    return 1;
  }
};
