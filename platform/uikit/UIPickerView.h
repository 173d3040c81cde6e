#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Momentum.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPickerViewDataSource.h"
#include "platform/uikit/UIPickerViewDelegate.h"
#include "platform/uikit/UIView.h"

// Wheels of rows, side by side, each as wide as the picker divided among them. Each wheel shows
// its selected row in the middle on a highlighted band, with its neighbours above and below;
// every row is a label on its own layer. A tap on a row above or below the band picks it; a
// vertical drag turns the wheel under the finger and picks the row that ends up in the band; a
// flick sets it spinning, slowing down on the run loop clock, and it settles on the row nearest
// the band when it stops. A finger that goes down on a spinning wheel stops it there.
// Either way the delegate hears pickerViewDidSelectRow when the row changed.
//
// Counts and titles are read at reloadAllComponents / reloadComponent (and when the data source
// is set) and kept until the next reload. A negative count counts as zero.
class UIPickerView : public UIView {
  KB_DECLARE_CLASS(UIPickerView)

 public:
  static constexpr CGFloat kDefaultRowHeight = 32;
  static constexpr CGFloat kDragThreshold = 10;

  UIPickerView();
  explicit UIPickerView(const CGRect& frame);

  std::shared_ptr<UIPickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<UIPickerViewDataSource>& dataSource);
  std::shared_ptr<UIPickerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIPickerViewDelegate>& delegate);

  void reloadAllComponents();
  void reloadComponent(long component);
  long numberOfComponents() const { return static_cast<long>(wheels_.size()); }
  long numberOfRowsInComponent(long component) const;

  // Moves the wheel without telling the delegate. A row or component that does not exist is
  // reported and ignored. `animated` is accepted for the platform's signature.
  void selectRow(long row, long component, bool animated);
  // -1 for a component that does not exist or has no rows.
  long selectedRowInComponent(long component) const;

  // The font and colours rows are drawn with; changing them redraws the rows.
  UIFontPtr titleFont() const { return titleFont_; }
  void setTitleFont(const UIFontPtr& font);
  UIColorPtr textColor() const { return textColor_ ? textColor_ : UIColor::labelColor(); }
  void setTextColor(const UIColorPtr& color);
  CGFloat rowHeight() const { return rowHeight_; }
  void setRowHeight(CGFloat height);

  // The label showing a row, when that row is on screen.
  std::shared_ptr<UILabel> viewForRow(long row, long component) const;
  // The rectangle of a row in the picker's coordinates as the wheel stands now.
  CGRect rectForRow(long row, long component) const;
  // Turns the wheel at `x` (own coordinates) by `rows` (positive: on to later rows), as a mouse
  // wheel does, and tells the delegate when the row changed. Returns whether there was a wheel.
  bool turnWheelAtX(CGFloat x, long rows);
  // A wheel spins after a flick.
  bool isSpinning() const { return glide_.isActive(); }

  void layoutSubviews() override;
  CGSize intrinsicContentSize() const override;

  void touchesBegan(const UITouches& touches, UIEvent* event) override;
  void touchesMoved(const UITouches& touches, UIEvent* event) override;
  void touchesEnded(const UITouches& touches, UIEvent* event) override;
  void touchesCancelled(const UITouches& touches, UIEvent* event) override;

 private:
  struct Wheel {
    long rows = 0;
    long selected = -1;
    // Titles read so far (none = the delegate gave none).
    std::map<long, std::optional<std::string>> titles;
    // The labels on show, by row.
    std::map<long, std::shared_ptr<UILabel>> labels;
    // How far a drag has moved the wheel, in points (down is positive).
    CGFloat shift = 0;
  };
  void readComponents();
  long readRows(long component);
  const std::optional<std::string>& titleFor(Wheel& wheel, long row, long component);
  std::optional<long> componentAtX(CGFloat x) const;
  CGRect componentRect(long component) const;
  void pick(long component, long row);
  void restyleLabels();
  // The wheel's shift kept within its first and last rows.
  CGFloat clampedShift(const Wheel& wheel, CGFloat shift) const;
  // Stops a spinning wheel; `settle` picks the row nearest the band.
  void stopSpinning(bool settle);

  std::weak_ptr<UIPickerViewDataSource> dataSource_;
  std::weak_ptr<UIPickerViewDelegate> delegate_;
  std::vector<Wheel> wheels_;
  std::shared_ptr<UIView> band_;
  UIFontPtr titleFont_ = UIFont::systemFontOfSize(20);
  UIColorPtr textColor_;
  CGFloat rowHeight_ = kDefaultRowHeight;

  // The finger on the picker: where it went down (own coordinates), on which wheel, and
  // whether it is turning the wheel.
  bool tracking_ = false;
  bool dragging_ = false;
  CGPoint touchStart_;
  std::optional<long> touchedComponent_;
  // The wheel's shift when the finger went down (it may have been spinning).
  CGFloat shiftAtStart_ = 0;
  // The finger stopped a spinning wheel: lifting it settles the wheel instead of tapping.
  bool stoppedSpin_ = false;
  VelocityTracker velocity_;
  Glide glide_;
  std::optional<long> spinningComponent_;
};
