/*
 * Implements a table row's look: a content view made on first use and kept at the back, a hairline
 * separator view kept on top, and a grey selection background. The selection, highlight and
 * selection-style setters all go through updateSelectionLook, which reapplies the background.
 * prepareForReuse clears both flags, so a recycled cell starts unselected. layoutSubviews sizes
 * the content view to the bounds and lays the separator along the bottom edge.
 */
#include "platform/uikit/UITableViewCell.h"

#include <algorithm>

#include "platform/uikit/UIScreen.h"

KB_DEFINE_CLASS(UITableViewCell, UIView, [](ClassInfo&) {})

namespace {
// The separator starts where the platform's default inset puts it.
constexpr CGFloat kSeparatorInset = 15;

CGColor selectionColor() {
  return CGColor{0.82, 0.82, 0.84, 1};
}
}  // namespace

// Inserted at index 0 so it stays beneath the separator and any other subviews. Its first frame
// uses the cell's size at the moment of first use, and layoutSubviews keeps it matched after that.
const std::shared_ptr<UIView>& UITableViewCell::contentView() {
  if (!contentView_) {
    contentView_ = std::make_shared<UIView>(CGRect({}, bounds().size));
    insertSubviewAtIndex(contentView_, 0);
  }
  return contentView_;
}

void UITableViewCell::prepareForReuse() {
  selected_ = false;
  highlighted_ = false;
  updateSelectionLook();
}

void UITableViewCell::setSelected(bool selected, bool animated) {
  (void)animated;
  selected_ = selected;
  updateSelectionLook();
}

void UITableViewCell::setHighlighted(bool highlighted, bool animated) {
  (void)animated;
  highlighted_ = highlighted;
  updateSelectionLook();
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style) {
  selectionStyle_ = style;
  updateSelectionLook();
}

void UITableViewCell::updateSelectionLook() {
  applyBackgroundColor();
}

// A selected or highlighted row shows a grey background, unless its selection style is none.
void UITableViewCell::applyBackgroundColor() {
  if ((selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyle::none) {
    layer()->setBackgroundColor(selectionColor());
  } else {
    UIView::applyBackgroundColor();
  }
}

void UITableViewCell::setSeparator(bool shown, const UIColorPtr& color) {
  // The separator view is made once and afterwards only shown, hidden or recoloured. It ignores
  // touches, so taps on it reach the cell.
  if (!separator_) {
    separator_ = std::make_shared<UIView>();
    separator_->setUserInteractionEnabled(false);
    addSubview(separator_);
  }
  separator_->setHidden(!shown);
  separator_->setBackgroundColor(color);
  setNeedsLayout();
}

bool UITableViewCell::showsSeparator() const {
  return separator_ && !separator_->isHidden();
}

void UITableViewCell::layoutSubviews() {
  CGSize size = bounds().size;
  contentView()->setFrame(CGRect({}, size));
  if (separator_) {
    // The separator is one device pixel tall: at scale 2 it is 0.5 points and covers the row's
    // last half point. A 320-wide cell gets a 305-point line starting at x 15, and widths under 15
    // clamp to 0.
    CGFloat hairline = 1 / UIScreen::mainScreen()->scale();
    separator_->setFrame(CGRect(kSeparatorInset, size.height - hairline,
                                std::max(0.0, size.width - kSeparatorInset), hairline));
    // Kept in front so subviews added after it cannot cover the line.
    bringSubviewToFront(separator_);
  }
  UIView::layoutSubviews();
}
