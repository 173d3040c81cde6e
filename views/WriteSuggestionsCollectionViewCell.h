#pragma once

#include <memory>

#include "keyboard/WriteSuggestionCVCellViewModel.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UILabel.h"

#define WRITE_SUGGESTIONS_COLLECTION_VIEW_CELL_OUTLETS(X) \
  X(UILabel, lblTitle) X(UIView, seperatorView)

// One ready-made topic of the write panel, with a separator after all but the last.
class WriteSuggestionsCollectionViewCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(WriteSuggestionsCollectionViewCell)

 public:
  WriteSuggestionsCollectionViewCell() = default;

  // Sets every view it touches on every call.
  void configure();

  KB_OUTLETS(WriteSuggestionsCollectionViewCell, WRITE_SUGGESTIONS_COLLECTION_VIEW_CELL_OUTLETS)
  std::shared_ptr<WriteSuggestionCVCellViewModel> viewModel;
};
