#pragma once

#include "platform/uikit/NSIndexPath.h"

class UICollectionView;

// Hears what the user does with a collection view's items. Held weakly by the collection view.
class UICollectionViewDelegate {
 public:
  virtual ~UICollectionViewDelegate() = default;

  // A tap on the item (a finger down and up on its cell without dragging).
  virtual void collectionViewDidSelectItemAtIndexPath(UICollectionView& collectionView,
                                                      const NSIndexPath& indexPath) = 0;
};
