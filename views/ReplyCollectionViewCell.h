#pragma once

#include <memory>

#include "keyboard/ReplyCVCellViewModel.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UILabel.h"

// One tone of the reply panel's tone list; the selected tone is filled.
class ReplyCollectionViewCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(ReplyCollectionViewCell)

 public:
  ReplyCollectionViewCell() = default;

  // Sets every view it touches on every call.
  void configure();

  std::weak_ptr<UILabel> lblTitle;
  std::shared_ptr<ReplyCVCellViewModel> viewModel;
};
