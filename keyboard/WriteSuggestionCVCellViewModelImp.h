/*
 * Holds a suggestion title and whether it is the strip's last, both fixed at construction, and
 * returns them through the cell view model interface.
 */
#pragma once

#include <string>

#include "keyboard/WriteSuggestionCVCellViewModel.h"

class WriteSuggestionCVCellViewModelImp : public WriteSuggestionCVCellViewModel {
 public:
  WriteSuggestionCVCellViewModelImp(std::string title, bool isLast)
      : title(std::move(title)), isLast(isLast) {}

  std::string getTitle() const override { return title; }
  bool getIsLast() const override { return isLast; }

  const std::string title;
  const bool isLast;
};
