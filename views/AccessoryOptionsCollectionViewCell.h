#pragma once

#include <memory>
#include <optional>

#include "keyboard/AccessoryOptionCVCellViewModel.h"
#include "keyboard/AccessoryOptionsCellType.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#define ACCESSORY_OPTIONS_COLLECTION_VIEW_CELL_OUTLETS(X) \
  X(UIView, mainView) X(UILabel, lblOptionName) X(UIImageView, imageView)

// One assistant option of the accessory bar: its icon over its title on a coloured plate.
class AccessoryOptionsCollectionViewCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(AccessoryOptionsCollectionViewCell)

 public:
  AccessoryOptionsCollectionViewCell() = default;

  // Sets every view it touches from `viewModel` (also when there is none), so a reused cell
  // keeps nothing of the item it showed before.
  void configure();

  KB_OUTLETS(AccessoryOptionsCollectionViewCell, ACCESSORY_OPTIONS_COLLECTION_VIEW_CELL_OUTLETS)
  std::shared_ptr<AccessoryOptionCVCellViewModel> viewModel;
  // The kind of option last configured.
  std::optional<AccessoryOptionsCellType> cellType;
};
