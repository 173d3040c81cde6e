#pragma once

#include <string>

// What a cell of the write panel's suggestion strip shows.
class WriteSuggestionCVCellViewModel {
 public:
  virtual ~WriteSuggestionCVCellViewModel() = default;

  virtual std::string getTitle() const = 0;
  // True only for the strip's last suggestion, which has no separator after it.
  virtual bool getIsLast() const = 0;
};
