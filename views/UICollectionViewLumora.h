#pragma once

#include "platform/runtime/NSObject.h"
#include "platform/uikit/UICollectionView.h"

// The Interface-Builder properties of collection views. The layout metrics act on the view's
// layout only when it is a flow layout; otherwise they read as zero and setting them does
// nothing.
class UICollectionViewLumora {
 public:
  static UIColorPtr collectionBackgroundColor(const UICollectionView& view);
  static void setCollectionBackgroundColor(UICollectionView& view, const UIColorPtr& color);
  static bool collectionScrollOnTopButton(const UICollectionView& view);
  static void setCollectionScrollOnTopButton(UICollectionView& view, bool scrolls);
  static CGSize defaultItemSize(const UICollectionView& view);
  static void setDefaultItemSize(UICollectionView& view, const CGSize& size);
  static UIEdgeInsets sectionInset(const UICollectionView& view);
  static void setSectionInset(UICollectionView& view, const UIEdgeInsets& inset);
  static CGFloat minimumInteritemSpacing(const UICollectionView& view);
  static void setMinimumInteritemSpacing(UICollectionView& view, CGFloat spacing);
  static CGFloat minimumLineSpacing(const UICollectionView& view);
  static void setMinimumLineSpacing(UICollectionView& view, CGFloat spacing);

  static void registerProperties(ClassInfo& info);
};
