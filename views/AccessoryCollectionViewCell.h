#pragma once

#include <memory>
#include <optional>

#include "keyboard/AccessoryOptionCVCellViewModel.h"
#include "keyboard/AccessoryOptionsCellType.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIImageView.h"

// An icon-only option cell. Registered on the accessory bar; no list shows it.
class AccessoryCollectionViewCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(AccessoryCollectionViewCell)

 public:
  AccessoryCollectionViewCell() = default;

  std::weak_ptr<UIImageView> imageView;
  std::shared_ptr<AccessoryOptionCVCellViewModel> viewModel;
  std::optional<AccessoryOptionsCellType> cellType;
};
