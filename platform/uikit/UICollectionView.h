#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/CellPool.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UICollectionViewDataSource.h"
#include "platform/uikit/UICollectionViewDelegate.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScrollView.h"

class UICollectionViewFlowLayout;

// A scrollable list of cells placed by a layout (a UICollectionViewFlowLayout unless given
// another). Only the cells of the visible items exist as subviews; the others wait in a queue
// per reuse identifier, so dequeueReusableCellWithReuseIdentifier hands back a cell shown
// before when one is free, and makes a new one from the registration otherwise.
//
// reloadData and layout changes take effect at the next layout pass (layoutIfNeeded), as on the
// platform; scrolling updates the cells at once. A tap on a cell calls the delegate's
// collectionViewDidSelectItemAtIndexPath; a drag scrolls.
//
// The data source and the delegate are held weakly. The data source's counts are read when the
// layout is prepared and kept until the next reload; a negative count counts as zero.
class UICollectionView : public UIScrollView {
  KB_DECLARE_CLASS(UICollectionView)

 public:
  UICollectionView();
  UICollectionView(const CGRect& frame, std::shared_ptr<UICollectionViewLayout> layout);

  const std::shared_ptr<UICollectionViewLayout>& collectionViewLayout() const { return layout_; }
  // A null layout is replaced by a fresh flow layout.
  void setCollectionViewLayout(std::shared_ptr<UICollectionViewLayout> layout);
  // The layout when it is a flow layout, else none.
  std::shared_ptr<UICollectionViewFlowLayout> flowLayout() const;

  std::shared_ptr<UICollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<UICollectionViewDataSource>& dataSource);
  std::shared_ptr<UICollectionViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UICollectionViewDelegate>& delegate);

  // Cells for `identifier` come from the nib's one top-level object, which must be a
  // UICollectionViewCell (else a programming error when a cell is made). The latest
  // registration of an identifier wins.
  void registerNib(const UINibPtr& nib, const std::string& identifier);
  // Cells for `identifier` are made by the class, which must be a UICollectionViewCell.
  void registerClass(const ClassInfo& cellClass, const std::string& identifier);
  // A free cell that was used before with this identifier (after prepareForReuse), else a new
  // one. An identifier without a registration is a programming error.
  std::shared_ptr<UICollectionViewCell> dequeueReusableCellWithReuseIdentifier(
      const std::string& identifier, const NSIndexPath& indexPath);

  // Every item is asked for again at the next layout pass.
  void reloadData();
  long numberOfSections() const;
  long numberOfItemsInSection(long section) const;

  // The cells on show, in index path order.
  std::vector<std::shared_ptr<UICollectionViewCell>> visibleCells() const;
  std::vector<NSIndexPath> indexPathsForVisibleItems() const;
  // The cell of a visible item; none for an item that is not on show.
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(const NSIndexPath& indexPath) const;
  std::optional<NSIndexPath> indexPathForCell(const UICollectionViewCell& cell) const;
  // The item under a point of the content (the view's own coordinates).
  std::optional<NSIndexPath> indexPathForItemAtPoint(const CGPoint& point) const;
  std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const NSIndexPath& indexPath) const;
  // Scrolls the least distance that shows the whole item.
  void scrollToItemAtIndexPath(const NSIndexPath& indexPath, bool animated = false);

  void layoutSubviews() override;
  bool placesSubviewItself(const UIView& subview) const override;

  // Called by the layout when it changed.
  void layoutDidInvalidate(UICollectionViewLayout& layout);

 protected:
  void contentOffsetDidChange() override;
  void trackingDidBegin(const CGPoint& point) override;
  void trackingDidBecomeDrag() override;
  void trackingDidTap(const CGPoint& point) override;
  void trackingDidEnd() override;

 private:
  void refreshCounts() const;
  void prepareIfNeeded();
  void updateVisibleCells();
  void enqueue(const std::shared_ptr<UICollectionViewCell>& cell);
  void clearHighlight();

  std::shared_ptr<UICollectionViewLayout> layout_;
  std::weak_ptr<UICollectionViewDataSource> dataSource_;
  std::weak_ptr<UICollectionViewDelegate> delegate_;
  ReusableCellPool<UICollectionViewCell> cells_{"collection view"};
  std::map<NSIndexPath, std::shared_ptr<UICollectionViewCell>> visible_;
  mutable std::vector<long> counts_;
  mutable bool countsStale_ = true;
  bool needsReload_ = true;
  bool needsPrepare_ = true;
  bool prepared_ = false;
  bool preparing_ = false;
  bool updating_ = false;
  CGSize preparedSize_;
  std::optional<NSIndexPath> touchedItem_;
};
