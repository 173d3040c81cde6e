#pragma once

#include <string>

#include "keyboard/ReplyCollectionType.h"

// What a tone cell of the reply panel shows.
class ReplyCVCellViewModel {
 public:
  virtual ~ReplyCVCellViewModel() = default;

  virtual std::string getTitle() const = 0;
  virtual ReplyCollectionType getCellType() const = 0;
  virtual bool getIsSelected() const = 0;
};
