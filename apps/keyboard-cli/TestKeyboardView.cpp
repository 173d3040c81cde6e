/*
 * Builds and lays out the test keyboard's views. `build` makes the status label, the keys
 * container and the hidden emoji view once; every accessor and `layoutSubviews` calls it first.
 * `setRows` swaps the key buttons inside the keys container. `layoutSubviews` then places the keys
 * in equal-height rows, where only the keys not hidden share a row's width.
 */
#include "apps/keyboard-cli/TestKeyboardView.h"

#include <algorithm>

#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"

KB_DEFINE_CLASS(TestKeyboardView, UIView, [](ClassInfo&) {})

namespace {
constexpr CGFloat kStatusHeight = 24;
constexpr CGFloat kKeyGap = 4;
}  // namespace

void TestKeyboardView::build() {
  // `keys_` is set only by this method, so once it is set all three subviews exist and a second
  // call does nothing.
  if (keys_) return;
  status_ = std::make_shared<UILabel>();
  status_->setFont(UIFont::systemFontOfSize(13));
  status_->setTextAlignment(NSTextAlignment::center);
  addSubview(status_);
  keys_ = std::make_shared<UIView>();
  addSubview(keys_);
  emoji_ = std::make_shared<EmojiView>();
  emoji_->setHidden(true);
  addSubview(emoji_);
}

const std::shared_ptr<UIView>& TestKeyboardView::keysView() {
  build();
  return keys_;
}

const std::shared_ptr<EmojiView>& TestKeyboardView::emojiView() {
  build();
  return emoji_;
}

const std::shared_ptr<UILabel>& TestKeyboardView::statusLabel() {
  build();
  return status_;
}

void TestKeyboardView::setRows(std::vector<std::vector<UIButtonPtr>> rows) {
  build();
  // The old keys are removed from their superview first. Otherwise buttons left out of the new
  // rows would stay on screen with their old frames.
  for (const auto& row : rows_) {
    for (const auto& key : row) key->removeFromSuperview();
  }
  rows_ = std::move(rows);
  for (const auto& row : rows_) {
    for (const auto& key : row) keys_->addSubview(key);
  }
  setNeedsLayout();
}

void TestKeyboardView::layoutSubviews() {
  UIView::layoutSubviews();
  build();
  CGRect b = bounds();
  status_->setFrame({0, 0, b.width(), kStatusHeight});
  // The keys and the emoji view share the same area below the 24-point status line. The height is
  // clamped at 0 for a view shorter than the status line.
  CGRect area{0, kStatusHeight, b.width(), std::max<CGFloat>(0, b.height() - kStatusHeight)};
  keys_->setFrame(area);
  emoji_->setFrame(area);
  if (rows_.empty()) return;
  // Example: a 244-point-high view with 4 rows gives an area 220 high, so each row is 55 high. A
  // row with 10 shown keys in a 390-wide view gives keys 39 wide before the gap inset.
  CGFloat rowHeight = area.height() / static_cast<CGFloat>(rows_.size());
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    std::vector<UIButtonPtr> shown;
    for (const auto& key : rows_[r]) {
      if (!key->isHidden()) shown.push_back(key);
    }
    // Hidden keys get no share of the width and keep their old frames. A row with every key hidden
    // is skipped but still takes up its height.
    if (shown.empty()) continue;
    CGFloat width = area.width() / static_cast<CGFloat>(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
      shown[k]->setFrame(
          CGRect{width * k, rowHeight * r, width, rowHeight}.insetBy(kKeyGap / 2, kKeyGap));
    }
  }
}
