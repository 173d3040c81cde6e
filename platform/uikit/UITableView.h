#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/CellPool.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UITableViewDataSource.h"
#include "platform/uikit/UITableViewDelegate.h"

enum class UITableViewStyle { plain = 0, grouped = 1 };
enum class UITableViewCellSeparatorStyle { none = 0, singleLine = 1, singleLineEtched = 2 };

// A vertically scrolling list of rows, each `rowHeight` tall and as wide as the table, sections
// one after another (no headers). As with collection views, only the visible rows have cells;
// the others wait in a queue per reuse identifier. A table without a data source is empty.
//
// reloadData takes effect at the next layout pass; scrolling updates the rows at once. A tap on
// a row selects it (the previous one is deselected) and tells the delegate. The data source and
// the delegate are held weakly.
class UITableView : public UIScrollView {
  KB_DECLARE_CLASS(UITableView)

 public:
  static constexpr CGFloat kDefaultRowHeight = 44;

  UITableView() = default;
  UITableView(const CGRect& frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {}

  UITableViewStyle style() const { return style_; }
  std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource);
  std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);

  // Heights that are negative or not numbers count as zero.
  CGFloat rowHeight() const { return rowHeight_; }
  void setRowHeight(CGFloat height);
  UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(UITableViewCellSeparatorStyle style);
  // Never none: unset gives the platform's light grey.
  UIColorPtr separatorColor() const;
  void setSeparatorColor(const UIColorPtr& color);

  // As UICollectionView: the nib's one top-level object must be a UITableViewCell; the latest
  // registration of an identifier wins; a null nib removes the registration.
  void registerNib(const UINibPtr& nib, const std::string& identifier);
  void registerClass(const ClassInfo& cellClass, const std::string& identifier);
  // A free cell used before with this identifier, else a new one from the registration, else
  // none (the caller makes its own).
  std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // The same, where an identifier without a registration is a programming error.
  std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                     const NSIndexPath& indexPath);

  void reloadData();
  long numberOfSections() const;
  long numberOfRowsInSection(long section) const;
  // The row's rectangle in content coordinates; null for a row that does not exist.
  CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath) const;
  std::optional<NSIndexPath> indexPathForRowAtPoint(const CGPoint& point) const;
  std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
  std::vector<NSIndexPath> indexPathsForVisibleRows() const;
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath) const;
  std::optional<NSIndexPath> indexPathForCell(const UITableViewCell& cell) const;
  void scrollToRowAtIndexPath(const NSIndexPath& indexPath, bool animated = false);

  std::optional<NSIndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated);
  void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);

  void layoutSubviews() override;
  bool placesSubviewItself(const UIView& subview) const override;

 protected:
  void contentOffsetDidChange() override;
  void trackingDidBegin(const CGPoint& point) override;
  void trackingDidBecomeDrag() override;
  void trackingDidTap(const CGPoint& point) override;
  void trackingDidEnd() override;

 private:
  void refreshCounts() const;
  // Rows counted through all sections (row k lies at k x rowHeight).
  std::optional<NSIndexPath> indexPathAtFlatIndex(long index) const;
  std::optional<long> flatIndex(const NSIndexPath& indexPath) const;
  long totalRows() const;
  void updateVisibleCells();
  void styleCell(UITableViewCell& cell) const;
  void enqueue(const std::shared_ptr<UITableViewCell>& cell);
  void setHighlight(bool on);

  UITableViewStyle style_ = UITableViewStyle::plain;
  std::weak_ptr<UITableViewDataSource> dataSource_;
  std::weak_ptr<UITableViewDelegate> delegate_;
  CGFloat rowHeight_ = kDefaultRowHeight;
  UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyle::singleLine;
  UIColorPtr separatorColor_;
  ReusableCellPool<UITableViewCell> cells_{"table view"};
  std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visible_;
  mutable std::vector<long> counts_;
  mutable bool countsStale_ = true;
  bool needsReload_ = true;
  bool laidOut_ = false;
  bool updating_ = false;
  std::optional<NSIndexPath> selected_;
  std::optional<NSIndexPath> touchedRow_;
};
