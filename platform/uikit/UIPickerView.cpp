/*
 * Implements a picker of side-by-side wheels. Counts come from the data source into per-wheel
 * state (row count, selection, shift, cached titles, live labels), and layoutSubviews turns that
 * state into labels placed around a centre band. Touch handlers and the Glide change a wheel's
 * shift; pick turns a shift or a tap into a selection and tells the delegate. Reloads, selectRow
 * and new touches stop a spinning wheel before changing it. Labels are dropped whenever titles or
 * style may have changed, and layout recreates them.
 */
#include "platform/uikit/UIPickerView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/runtime/Outlet.h"
#include "platform/uikit/UITouch.h"

namespace {

// Lets nib loading connect the dataSource and delegate outlets through the setters, so a
// connection triggers the same reload and label reset as a direct call.
void registerUIPickerViewProperties(ClassInfo& c) {
  accessorOutlet(c, "dataSource", &UIPickerView::setDataSource);
  accessorOutlet(c, "delegate", &UIPickerView::setDelegate);
}

constexpr CGFloat kBandMargin = 4;
constexpr CGFloat kLabelMargin = 8;

}  // namespace

KB_DEFINE_CLASS(UIPickerView, UIView, registerUIPickerViewProperties)

UIPickerView::UIPickerView() {
  // Clipping cuts off labels that layout places partly above or below the picker while a wheel is
  // shifted.
  setClipsToBounds(true);
}

UIPickerView::UIPickerView(const CGRect& frame) : UIView(frame) {
  setClipsToBounds(true);
}

void UIPickerView::setDataSource(const std::shared_ptr<UIPickerViewDataSource>& dataSource) {
  dataSource_ = dataSource;
  // Setting the data source rereads every count at once, so numberOfComponents is current before
  // the next layout.
  reloadAllComponents();
}

void UIPickerView::setDelegate(const std::shared_ptr<UIPickerViewDelegate>& delegate) {
  delegate_ = delegate;
  // Cached titles and labels came from the old delegate; dropping them makes the next layout ask
  // the new one. Counts and selections stay.
  for (auto& wheel : wheels_) wheel.titles.clear();
  for (auto& wheel : wheels_) {
    for (auto& [row, label] : wheel.labels) label->removeFromSuperview();
    wheel.labels.clear();
  }
  setNeedsLayout();
}

void UIPickerView::readComponents() {
  auto source = dataSource();
  // An expired or missing data source counts as zero components.
  long count = source ? source->numberOfComponentsInPickerView(*this) : 0;
  if (count < 0) {
    std::fprintf(stderr, "picker view: the data source gave %ld components; showing none\n", count);
    count = 0;
  }
  // A spin on a wheel that is about to disappear is stopped without settling, because there is no
  // longer a row to pick on it.
  if (spinningComponent_ && *spinningComponent_ >= count) stopSpinning(false);
  // Labels of dropped wheels must leave the view before resize destroys their Wheel, or they would
  // stay on screen untracked.
  for (std::size_t c = static_cast<std::size_t>(count); c < wheels_.size(); ++c) {
    for (auto& [row, label] : wheels_[c].labels) label->removeFromSuperview();
  }
  wheels_.resize(static_cast<std::size_t>(count));
  // wheels_ now has exactly count entries, which readRows relies on when it indexes without
  // checking.
  for (long c = 0; c < count; ++c) readRows(c);
}

long UIPickerView::readRows(long component) {
  // Callers pass only components already in range.
  Wheel& wheel = wheels_[static_cast<std::size_t>(component)];
  auto source = dataSource();
  long rows = source ? source->pickerViewNumberOfRowsInComponent(*this, component) : 0;
  if (rows < 0) {
    std::fprintf(stderr,
                 "picker view: the data source gave %ld rows for component %ld; showing none\n",
                 rows, component);
    rows = 0;
  }
  // The shift is reset below, so a spin on this wheel stops without picking a row from the old
  // shift.
  if (spinningComponent_ == component) stopSpinning(false);
  wheel.rows = rows;
  wheel.titles.clear();
  for (auto& [row, label] : wheel.labels) label->removeFromSuperview();
  wheel.labels.clear();
  wheel.shift = 0;
  // The old selection survives a reload when it still fits: selected 7 with 5 new rows clamps to
  // 4, and no rows gives -1.
  if (rows == 0) {
    wheel.selected = -1;
  } else {
    wheel.selected = std::clamp(wheel.selected, 0L, rows - 1);
  }
  return rows;
}

void UIPickerView::reloadAllComponents() {
  readComponents();
  setNeedsLayout();
}

void UIPickerView::reloadComponent(long component) {
  // Unlike selectRow, an out-of-range component is ignored here without a message.
  if (component < 0 || component >= numberOfComponents()) return;
  readRows(component);
  setNeedsLayout();
}

long UIPickerView::numberOfRowsInComponent(long component) const {
  if (component < 0 || component >= numberOfComponents()) return 0;
  return wheels_[static_cast<std::size_t>(component)].rows;
}

void UIPickerView::selectRow(long row, long component, bool animated) {
  (void)animated;
  if (component < 0 || component >= numberOfComponents() || row < 0 ||
      row >= wheels_[static_cast<std::size_t>(component)].rows) {
    std::fprintf(stderr, "picker view: there is no row %ld in component %ld; selection kept\n", row,
                 component);
    return;
  }
  // A spin on this wheel is dropped so its glide cannot carry the wheel away from the new
  // selection.
  if (spinningComponent_ == component) stopSpinning(false);
  Wheel& wheel = wheels_[static_cast<std::size_t>(component)];
  wheel.selected = row;
  // A zero shift puts the chosen row exactly on the band.
  wheel.shift = 0;
  setNeedsLayout();
}

long UIPickerView::selectedRowInComponent(long component) const {
  if (component < 0 || component >= numberOfComponents()) return -1;
  return wheels_[static_cast<std::size_t>(component)].selected;
}

void UIPickerView::setTitleFont(const UIFontPtr& font) {
  // Null falls back to the 20-point system font.
  titleFont_ = font ? font : UIFont::systemFontOfSize(20);
  restyleLabels();
}

void UIPickerView::setTextColor(const UIColorPtr& color) {
  // Null is kept, and textColor() then answers the label colour.
  textColor_ = color;
  restyleLabels();
}

void UIPickerView::setRowHeight(CGFloat height) {
  // Zero, negative, NaN or infinite heights fall back to 32 points, which keeps the divisions by
  // rowHeight_ in layout and touch handling finite.
  rowHeight_ = std::isfinite(height) && height > 0 ? height : kDefaultRowHeight;
  setNeedsLayout();
}

// Labels take their font and colour when created, so they are discarded here and layout builds new
// ones in the current style; cached titles stay.
void UIPickerView::restyleLabels() {
  for (auto& wheel : wheels_) {
    for (auto& [row, label] : wheel.labels) label->removeFromSuperview();
    wheel.labels.clear();
  }
  setNeedsLayout();
}

// The delegate is asked at most once per row until the cache is cleared, and a none answer is
// cached too. The returned reference points into wheel.titles and stays valid until that map is
// cleared.
const std::optional<std::string>& UIPickerView::titleFor(Wheel& wheel, long row, long component) {
  auto it = wheel.titles.find(row);
  if (it != wheel.titles.end()) return it->second;
  std::optional<std::string> title;
  if (auto delegate = this->delegate())
    title = delegate->pickerViewTitleForRow(*this, row, component);
  return wheel.titles.emplace(row, std::move(title)).first->second;
}

CGRect UIPickerView::componentRect(long component) const {
  CGRect b = bounds();
  // Dividing by at least 1 avoids a division by zero when there are no wheels.
  CGFloat width = b.size.width / std::max(1L, numberOfComponents());
  return CGRect(b.origin.x + component * width, b.origin.y, width, b.size.height);
}

CGRect UIPickerView::rectForRow(long row, long component) const {
  if (component < 0 || component >= numberOfComponents()) return CGRect::null();
  const Wheel& wheel = wheels_[static_cast<std::size_t>(component)];
  CGRect column = componentRect(component);
  // Rows sit relative to the selected row at the column's middle, moved by the shift. Example:
  // height 216, row height 32, selected 5, shift 0: row 6 centres at 140 and spans 124 to 156.
  CGFloat centre = column.midY() + (row - wheel.selected) * rowHeight_ + wheel.shift;
  return CGRect(column.origin.x, centre - rowHeight_ / 2, column.size.width, rowHeight_);
}

std::shared_ptr<UILabel> UIPickerView::viewForRow(long row, long component) const {
  if (component < 0 || component >= numberOfComponents()) return nullptr;
  const Wheel& wheel = wheels_[static_cast<std::size_t>(component)];
  auto it = wheel.labels.find(row);
  return it == wheel.labels.end() ? nullptr : it->second;
}

void UIPickerView::layoutSubviews() {
  UIView::layoutSubviews();
  CGRect b = bounds();
  // The band is created on first layout and inserted at index 0, so every label draws above it.
  if (!band_) {
    band_ = std::make_shared<UIView>();
    band_->setUserInteractionEnabled(false);
    band_->setBackgroundColor(UIColor::colorWithRed(0.46, 0.46, 0.5, 0.12));
    band_->layer()->setCornerRadius(8);
    insertSubviewAtIndex(band_, 0);
  }
  band_->setFrame(CGRect(b.origin.x + kBandMargin, b.midY() - rowHeight_ / 2,
                         std::max(0.0, b.size.width - 2 * kBandMargin), rowHeight_));
  band_->setHidden(wheels_.empty());

  for (long c = 0; c < numberOfComponents(); ++c) {
    // Worked case for the centred row below: selected 5, shift 40 and row height 32 give
    // lround(1.25) = 1, so row 4 gets the full colour, because a downward shift brings earlier
    // rows to the band.
    Wheel& wheel = wheels_[static_cast<std::size_t>(c)];
    // The row nearest the band is drawn as the chosen one, also while a drag turns the wheel.
    long centred =
        wheel.rows > 0
            ? std::clamp(wheel.selected - static_cast<long>(std::lround(wheel.shift / rowHeight_)),
                         0L, wheel.rows - 1)
            : -1;
    std::map<long, std::shared_ptr<UILabel>> shown;
    if (wheel.rows > 0) {
      // Enough rows to cover half the height plus the shift, and one spare. Example: height 216,
      // shift 0, row height 32 gives ceil(3.375) + 1 = 5, so rows selected-5 to selected+5 are
      // tried and those outside bounds are skipped.
      long reach =
          static_cast<long>(std::ceil((b.size.height / 2 + std::fabs(wheel.shift)) / rowHeight_)) +
          1;
      long first = std::max(0L, wheel.selected - reach);
      long last = std::min(wheel.rows - 1, wheel.selected + reach);
      for (long row = first; row <= last; ++row) {
        CGRect rect = rectForRow(row, c);
        if (!rect.intersects(b)) continue;
        std::shared_ptr<UILabel> label;
        // An existing label for the row is reused and only moved; a new one gets the cached or
        // freshly asked title.
        if (auto it = wheel.labels.find(row); it != wheel.labels.end()) {
          label = it->second;
        } else {
          label = std::make_shared<UILabel>();
          label->setTextAlignment(NSTextAlignment::center);
          label->setFont(titleFont_);
          label->setText(titleFor(wheel, row, c));
          addSubview(label);
        }
        label->setFrame(rect.insetBy(kLabelMargin, 0));
        UIColorPtr color = textColor();
        // Rows other than the centred one are dimmed to 45% alpha.
        label->setTextColor(row == centred ? color : color->colorWithAlphaComponent(0.45));
        shown[row] = label;
      }
    }
    // Labels for rows now out of view leave the hierarchy, so wheel.labels holds only rows on
    // screen.
    for (auto& [row, label] : wheel.labels) {
      if (!shown.count(row)) label->removeFromSuperview();
    }
    wheel.labels = std::move(shown);
  }
}

CGSize UIPickerView::intrinsicContentSize() const {
  // The picker has no intrinsic width and a fixed intrinsic height of 216 points.
  return {UIViewNoIntrinsicMetric, 216};
}

std::optional<long> UIPickerView::componentAtX(CGFloat x) const {
  long count = numberOfComponents();
  if (count == 0) return std::nullopt;
  CGRect b = bounds();
  if (x < b.minX() || x >= b.maxX()) return std::nullopt;
  // Example: width 300, 3 components, x 250 points from the left edge: floor(250 / 100) = 2. The
  // clamp keeps rounding at the right edge inside the last component.
  long index = static_cast<long>(std::floor((x - b.minX()) / (b.size.width / count)));
  return std::clamp(index, 0L, count - 1);
}

// Callers pass a valid component. The shift is reset and layout is requested even when the row
// stays, so a drag that ends on the same row snaps back; the delegate hears only about real
// changes.
void UIPickerView::pick(long component, long row) {
  Wheel& wheel = wheels_[static_cast<std::size_t>(component)];
  wheel.shift = 0;
  setNeedsLayout();
  if (wheel.rows == 0) return;
  row = std::clamp(row, 0L, wheel.rows - 1);
  if (row == wheel.selected) return;
  wheel.selected = row;
  if (auto delegate = this->delegate()) delegate->pickerViewDidSelectRow(*this, row, component);
}

CGFloat UIPickerView::clampedShift(const Wheel& wheel, CGFloat shift) const {
  if (wheel.rows == 0) return 0;
  // The wheel stops at its first and last rows.
  CGFloat lowest = (wheel.selected - (wheel.rows - 1)) * rowHeight_;
  CGFloat highest = wheel.selected * rowHeight_;
  return std::clamp(shift, lowest, highest);
}

void UIPickerView::stopSpinning(bool settle) {
  auto component = spinningComponent_;
  // The spin is cleared first, so pick's delegate call or a second stop already sees no spinning
  // wheel.
  spinningComponent_.reset();
  glide_.stop();
  // A reload may have removed the wheel, and then there is nothing to settle.
  if (!component || *component >= numberOfComponents()) return;
  Wheel& wheel = wheels_[static_cast<std::size_t>(*component)];
  // Settling rounds the shift to whole rows: a shift of -70 at height 32 gives lround(-2.19) = -2,
  // so the row two after the selection is picked.
  if (settle) pick(*component, wheel.selected - std::lround(wheel.shift / rowHeight_));
}

bool UIPickerView::turnWheelAtX(CGFloat x, long rows) {
  auto component = componentAtX(x);
  if (!component) return false;
  // Any spin settles first, so its glide does not fight this turn.
  if (spinningComponent_) stopSpinning(true);
  Wheel& wheel = wheels_[static_cast<std::size_t>(*component)];
  if (wheel.rows == 0) return false;
  // pick clamps, so turning past either end stops at the first or last row.
  pick(*component, wheel.selected + rows);
  return true;
}

void UIPickerView::touchesBegan(const UITouches& touches, UIEvent* event) {
  (void)event;
  if (touches.empty()) return;
  // Starts a new gesture; only the first touch in the set is followed.
  tracking_ = true;
  dragging_ = false;
  touchStart_ = touches.front()->locationInView(this);
  touchedComponent_ = componentAtX(touchStart_.x);
  velocity_.reset();
  velocity_.add(touches.front()->timestamp(), touchStart_);
  stoppedSpin_ = false;
  shiftAtStart_ = 0;
  if (spinningComponent_) {
    // A touch outside every wheel gives nullopt, which never equals the spinning component, so
    // that spin settles in the other branch.
    if (spinningComponent_ == touchedComponent_) {
      // Caught: the wheel stays where the finger stopped it.
      stoppedSpin_ = true;
      shiftAtStart_ = wheels_[static_cast<std::size_t>(*touchedComponent_)].shift;
      stopSpinning(false);
    } else {
      stopSpinning(true);
    }
  }
}

void UIPickerView::touchesMoved(const UITouches& touches, UIEvent* event) {
  (void)event;
  if (!tracking_ || touches.empty() || !touchedComponent_) return;
  CGPoint point = touches.front()->locationInView(this);
  velocity_.add(touches.front()->timestamp(), point);
  CGFloat dy = point.y - touchStart_.y;
  // Movement within 10 points is not yet a drag, so a tap may jitter; once the drag starts, every
  // move turns the wheel.
  if (!dragging_ && std::fabs(dy) <= kDragThreshold) return;
  dragging_ = true;
  Wheel& wheel = wheels_[static_cast<std::size_t>(*touchedComponent_)];
  if (wheel.rows == 0) return;
  // The shift is measured from where the finger went down, starting from the caught shift when the
  // finger stopped a spin.
  wheel.shift = clampedShift(wheel, shiftAtStart_ + dy);
  setNeedsLayout();
}

void UIPickerView::touchesEnded(const UITouches& touches, UIEvent* event) {
  (void)event;
  if (!tracking_) return;
  tracking_ = false;
  auto component = touchedComponent_;
  // Cleared up front, so later moves are ignored even after an early return below.
  touchedComponent_.reset();
  // A reload during the gesture may have removed the touched wheel.
  if (!component || *component >= numberOfComponents() || touches.empty()) return;
  Wheel& wheel = wheels_[static_cast<std::size_t>(*component)];
  CGPoint point = touches.front()->locationInView(this);
  if (dragging_) {
    dragging_ = false;
    CFTimeInterval now = touches.front()->timestamp();
    velocity_.add(now, point);
    CGFloat speed = velocity_.velocity(now).y;
    // The wheel keeps moving at the finger's vertical speed as it was lifted.
    spinningComponent_ = component;
    long c = *component;
    glide_.start(
        {0, speed},
        [this, c](const CGPoint& delta) -> CGPoint {
          // The closure keeps the index, not the wheel, and checks it again because wheels_ may be
          // resized while spinning. It returns the clamped movement, so the glide sees when the
          // wheel reaches an end.
          if (c >= numberOfComponents()) return {};
          Wheel& w = wheels_[static_cast<std::size_t>(c)];
          CGFloat before = w.shift;
          w.shift = clampedShift(w, before + delta.y);
          setNeedsLayout();
          return {0, w.shift - before};
        },
        [this] { stopSpinning(true); });
    return;
  }
  if (stoppedSpin_) {
    // A finger that caught a spin and lifted without dragging settles the wheel where it was
    // caught instead of counting as a tap.
    wheel.shift = shiftAtStart_;
    pick(*component, wheel.selected - std::lround(wheel.shift / rowHeight_));
    return;
  }
  // A finger that moved more than the threshold, for example sideways, without turning the wheel
  // counts as neither a drag nor a tap.
  if (std::hypot(point.x - touchStart_.x, point.y - touchStart_.y) > kDragThreshold) return;
  CGFloat fromBand = (point.y - bounds().midY()) / rowHeight_;
  // Rounds the distance from the band to whole rows: a tap 50 points below the middle at row
  // height 32 gives floor(2.06) = 2, the row two after the selection.
  long row = wheel.selected + static_cast<long>(std::floor(fromBand + 0.5));
  // A tap beyond the first or last row picks nothing.
  if (row < 0 || row >= wheel.rows) return;
  pick(*component, row);
}

void UIPickerView::touchesCancelled(const UITouches& touches, UIEvent* event) {
  (void)touches;
  (void)event;
  if (touchedComponent_ && *touchedComponent_ < numberOfComponents()) {
    Wheel& wheel = wheels_[static_cast<std::size_t>(*touchedComponent_)];
    // A wheel caught while spinning settles where it was caught; otherwise the drag is undone.
    if (stoppedSpin_) {
      wheel.shift = shiftAtStart_;
      pick(*touchedComponent_, wheel.selected - std::lround(wheel.shift / rowHeight_));
    } else {
      wheel.shift = 0;
    }
  }
  // The gesture state is reset in every case, and layout redraws the restored wheel.
  tracking_ = false;
  dragging_ = false;
  stoppedSpin_ = false;
  touchedComponent_.reset();
  setNeedsLayout();
}
