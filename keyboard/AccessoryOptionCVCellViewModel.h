#pragma once

#include <string>

#include "keyboard/AccessoryOptionsCellType.h"

// What an accessory-bar cell shows: one assistant option.
class AccessoryOptionCVCellViewModel {
 public:
  virtual ~AccessoryOptionCVCellViewModel() = default;

  virtual std::string getOptionTitle() const = 0;
  // An SF Symbol name.
  virtual std::string getOptionIcon() const = 0;
  virtual AccessoryOptionsCellType getCellType() const = 0;
  virtual bool getIsSelected() const = 0;
};
