#pragma once

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/NSIndexPath.h"

// Where a layout puts one item: its index path and its frame in content coordinates.
struct UICollectionViewLayoutAttributes {
  NSIndexPath indexPath;
  CGRect frame;

  bool operator==(const UICollectionViewLayoutAttributes&) const = default;
};
