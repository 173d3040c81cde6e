#pragma once

#include <string>

#include "keyboard/ReplyCVCellViewModel.h"

// Fixed when made; a new selection makes a new list of items.
class ReplyCVCellViewModelImp : public ReplyCVCellViewModel {
 public:
  ReplyCVCellViewModelImp(std::string title, ReplyCollectionType celType, bool isSelected)
      : title(std::move(title)), celType(celType), isSelected(isSelected) {}

  std::string getTitle() const override { return title; }
  ReplyCollectionType getCellType() const override { return celType; }
  bool getIsSelected() const override { return isSelected; }

  const std::string title;
  const ReplyCollectionType celType;
  const bool isSelected;
};
