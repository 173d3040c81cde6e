#pragma once

#include <memory>
#include <optional>

#include "keyboard/AccessoryOptionCVCellViewModel.h"
#include "keyboard/AccessoryOptionsCellType.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

// One assistant option of the accessory bar: its icon over its title on a coloured plate.
class AccessoryOptionsCollectionViewCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(AccessoryOptionsCollectionViewCell)

 public:
  AccessoryOptionsCollectionViewCell() = default;

  // Sets every view it touches from `viewModel` (also when there is none), so a reused cell
  // keeps nothing of the item it showed before.
  void configure();

  std::weak_ptr<UIView> mainView;
  std::weak_ptr<UILabel> lblOptionName;
  std::weak_ptr<UIImageView> imageView;
  std::shared_ptr<AccessoryOptionCVCellViewModel> viewModel;
  // The kind of option last configured.
  std::optional<AccessoryOptionsCellType> cellType;
};
