#pragma once

#include <optional>
#include <string>

class UIPickerView;

// The titles of a picker's rows, and what the user picked. Held weakly.
class UIPickerViewDelegate {
 public:
  virtual ~UIPickerViewDelegate() = default;

  // None shows an empty row.
  virtual std::optional<std::string> pickerViewTitleForRow(UIPickerView& pickerView, long row,
                                                           long component) = 0;
  // The user moved a wheel to another row (not sent for selectRow calls).
  virtual void pickerViewDidSelectRow(UIPickerView& pickerView, long row, long component) = 0;
};
