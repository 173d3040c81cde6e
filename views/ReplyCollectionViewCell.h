#pragma once

#include <memory>

#include "keyboard/ReplyCVCellViewModel.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UILabel.h"

#define REPLY_COLLECTION_VIEW_CELL_OUTLETS(X) X(UILabel, lblTitle)

// One tone of the reply panel's tone list; the selected tone is filled.
class ReplyCollectionViewCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(ReplyCollectionViewCell)

 public:
  ReplyCollectionViewCell() = default;

  // Sets every view it touches on every call.
  void configure();

  KB_OUTLETS(ReplyCollectionViewCell, REPLY_COLLECTION_VIEW_CELL_OUTLETS)
  std::shared_ptr<ReplyCVCellViewModel> viewModel;
};
