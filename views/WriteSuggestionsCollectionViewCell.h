#pragma once

#include <memory>

#include "keyboard/WriteSuggestionCVCellViewModel.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UILabel.h"

// One ready-made topic of the write panel, with a separator after all but the last.
class WriteSuggestionsCollectionViewCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(WriteSuggestionsCollectionViewCell)

 public:
  WriteSuggestionsCollectionViewCell() = default;

  // Sets every view it touches on every call.
  void configure();

  std::weak_ptr<UILabel> lblTitle;
  std::weak_ptr<UIView> seperatorView;
  std::shared_ptr<WriteSuggestionCVCellViewModel> viewModel;
};
