/*
 * Builds and lays out the test keyboard's root view. Every accessor, setRows and layoutSubviews
 * first call build(), which makes all subviews on its first run, so they exist whichever of these
 * is called first. The keys view, the emoji view and the panel share one area below the status
 * line and the accessory bar; which of them shows is left to the hidden flags the controller sets.
 * Layout stacks the status line (24 points) and the bar (36 points) at the top, gives the rest to
 * that shared area, splits the panel in half, and spreads each row's visible keys across the full
 * width.
 */
#include "tests/testkeyboard/TestKeyboardView.h"

#include <algorithm>

#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"

KB_DEFINE_CLASS(TestKeyboardView, UIView, [](ClassInfo&) {})

namespace {
constexpr CGFloat kStatusHeight = 24;
constexpr CGFloat kBarHeight = 36;
constexpr CGFloat kCloseWidth = 70;
constexpr CGFloat kKeyGap = 4;
}  // namespace

void TestKeyboardView::build() {
  // keys_ serves as the built flag: once it is set, every subview exists, so later calls add no
  // second set.
  if (keys_) return;
  status_ = std::make_shared<UILabel>();
  status_->setFont(UIFont::systemFontOfSize(13));
  status_->setTextAlignment(NSTextAlignment::center);
  addSubview(status_);
  keys_ = std::make_shared<UIView>();
  addSubview(keys_);
  emoji_ = std::make_shared<EmojiView>();
  // The emoji view starts hidden, so the keys show first.
  emoji_->setHidden(true);
  addSubview(emoji_);

  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setScrollDirection(UICollectionViewScrollDirection::horizontal);
  // Items are 96 wide and 30 tall (36 - 6), so they fit inside the bar.
  layout->setItemSize({96, kBarHeight - 6});
  layout->setMinimumLineSpacing(6);
  bar_ = std::make_shared<UICollectionView>(CGRect{}, layout);
  addSubview(bar_);

  panel_ = std::make_shared<UIView>();
  // The panel starts hidden, like the emoji view.
  panel_->setHidden(true);
  addSubview(panel_);
  picker_ = std::make_shared<UIPickerView>();
  panel_->addSubview(picker_);
  answer_ = std::make_shared<UILabel>();
  // Zero lines lets the answer wrap onto as many lines as it needs.
  answer_->setNumberOfLines(0);
  panel_->addSubview(answer_);
  close_ = UIButton::buttonWithType(UIButtonType::system);
  close_->setTitle("Close", UIControlStateNormal);
  panel_->addSubview(close_);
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

const std::shared_ptr<UICollectionView>& TestKeyboardView::accessoryBar() {
  build();
  return bar_;
}

const std::shared_ptr<UIView>& TestKeyboardView::panel() {
  build();
  return panel_;
}

const std::shared_ptr<UIPickerView>& TestKeyboardView::picker() {
  build();
  return picker_;
}

const std::shared_ptr<UILabel>& TestKeyboardView::answerLabel() {
  build();
  return answer_;
}

const std::shared_ptr<UIButton>& TestKeyboardView::closeButton() {
  build();
  return close_;
}

void TestKeyboardView::setRows(std::vector<std::vector<UIButtonPtr>> rows) {
  build();
  // The old keys leave the keys view before the new rows are added; a button that appears in both
  // rows is added again below.
  for (const auto& row : rows_) {
    for (const auto& key : row) key->removeFromSuperview();
  }
  rows_ = std::move(rows);
  for (const auto& row : rows_) {
    for (const auto& key : row) keys_->addSubview(key);
  }
  // The new keys get their frames on the next layout pass, not here.
  setNeedsLayout();
}

void TestKeyboardView::layoutSubviews() {
  UIView::layoutSubviews();
  // build() runs here too, in case layout comes before any accessor.
  build();
  CGRect b = bounds();
  status_->setFrame({0, 0, b.width(), kStatusHeight});
  bar_->setFrame({0, kStatusHeight, b.width(), kBarHeight});
  CGFloat top = kStatusHeight + kBarHeight;
  // Clamped at zero: a view 40 points tall leaves an area of height 0, not -20.
  CGRect area{0, top, b.width(), std::max<CGFloat>(0, b.height() - top)};
  keys_->setFrame(area);
  emoji_->setFrame(area);
  panel_->setFrame(area);
  CGFloat half = area.width() / 2;
  picker_->setFrame({0, 0, half, area.height()});
  // With an area 320 wide: half is 160, the answer spans x 160 to 250 (width 90) and the close
  // button spans x 250 to 320.
  answer_->setFrame({half, 0, std::max<CGFloat>(0, half - kCloseWidth), area.height()});
  close_->setFrame({area.width() - kCloseWidth, 0, kCloseWidth, kBarHeight});
  // Without rows there are no keys to place.
  if (rows_.empty()) return;
  // Rows share the height equally, e.g. an area 200 tall with 4 rows gives 50 points each.
  CGFloat rowHeight = area.height() / static_cast<CGFloat>(rows_.size());
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    std::vector<UIButtonPtr> shown;
    for (const auto& key : rows_[r]) {
      // Hidden keys, such as the globe key when it is not needed, take no width; the remaining
      // keys share the row.
      if (!key->isHidden()) shown.push_back(key);
    }
    // A row whose keys are all hidden keeps its height slot but stays empty.
    if (shown.empty()) continue;
    CGFloat width = area.width() / static_cast<CGFloat>(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
      // insetBy(2, 4) leaves 4 points between neighbouring keys and 8 between rows: with a width
      // of 320 and 10 keys, key k spans x = 32k + 2 with width 28.
      shown[k]->setFrame(
          CGRect{width * k, rowHeight * r, width, rowHeight}.insetBy(kKeyGap / 2, kKeyGap));
    }
  }
}
