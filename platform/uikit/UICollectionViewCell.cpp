/*
 * Makes the content view on first use, keeps it filling the cell at every layout pass, and clears
 * the highlight on reuse.
 */
#include "platform/uikit/UICollectionViewCell.h"

KB_DEFINE_CLASS(UICollectionViewCell, UIView, [](ClassInfo&) {})

const std::shared_ptr<UIView>& UICollectionViewCell::contentView() {
  if (!contentView_) {
    contentView_ = std::make_shared<UIView>(CGRect({}, bounds().size));
    // Index 0 puts it behind any subview added before it.
    insertSubviewAtIndex(contentView_, 0);
  }
  return contentView_;
}

void UICollectionViewCell::prepareForReuse() {
  highlighted_ = false;
}

void UICollectionViewCell::layoutSubviews() {
  contentView()->setFrame(CGRect({}, bounds().size));
  UIView::layoutSubviews();
}
