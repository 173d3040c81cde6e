/*
 * Holds one accessory-bar cell's title, icon, option and selected flag as const members set by the
 * constructor, and returns them through the view-model getters. An instance cannot change once
 * made, and the const members leave it without copy or move assignment.
 */
#pragma once

#include <string>

#include "keyboard/AccessoryOptionCVCellViewModel.h"

// Fixed when made; a new selection makes a new list of items.
class AccessoryOptionCVCellViewModelImp : public AccessoryOptionCVCellViewModel {
 public:
  AccessoryOptionCVCellViewModelImp(std::string optionTitle, std::string optionIcon,
                                    AccessoryOptionsCellType accessoryCellType, bool isSelected)
      : optionTitle(std::move(optionTitle)),
        optionIcon(std::move(optionIcon)),
        accessoryCellType(accessoryCellType),
        isSelected(isSelected) {}

  // Each string getter returns a copy.
  std::string getOptionTitle() const override { return optionTitle; }
  std::string getOptionIcon() const override { return optionIcon; }
  AccessoryOptionsCellType getCellType() const override { return accessoryCellType; }
  bool getIsSelected() const override { return isSelected; }

  // These fields are public as well as behind the getters.
  const std::string optionTitle;
  const std::string optionIcon;
  const AccessoryOptionsCellType accessoryCellType;
  const bool isSelected;
};
