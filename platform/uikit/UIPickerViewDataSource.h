#pragma once

class UIPickerView;

// How many wheels (components) a picker has and how many rows each holds. Held weakly.
class UIPickerViewDataSource {
 public:
  virtual ~UIPickerViewDataSource() = default;

  virtual long numberOfComponentsInPickerView(UIPickerView& pickerView) = 0;
  virtual long pickerViewNumberOfRowsInComponent(UIPickerView& pickerView, long component) = 0;
};
