/*
 * Declares an image-only collection view cell with one outlet (imageView), a shared view model and
 * an optional cell type. Unlike the options cell it has no configure method, so nothing here reads
 * these fields.
 */
#pragma once

#include <memory>
#include <optional>

#include "keyboard/AccessoryOptionCVCellViewModel.h"
#include "keyboard/AccessoryOptionsCellType.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIImageView.h"

#define ACCESSORY_COLLECTION_VIEW_CELL_OUTLETS(X) X(UIImageView, imageView)

// An icon-only option cell. Registered on the accessory bar; no list shows it.
class AccessoryCollectionViewCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(AccessoryCollectionViewCell)

 public:
  AccessoryCollectionViewCell() = default;

  KB_OUTLETS(AccessoryCollectionViewCell, ACCESSORY_COLLECTION_VIEW_CELL_OUTLETS)
  std::shared_ptr<AccessoryOptionCVCellViewModel> viewModel;
  std::optional<AccessoryOptionsCellType> cellType;
};
