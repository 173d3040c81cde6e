#pragma once

#include <string>

#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIPickerView.h"

// Font settings a nib may give a picker, kept as associated values of the picker. Nothing draws
// with them: setting either only reloads the picker's components.
class UIPickerViewLumora {
 public:
  static const void* fontSizeKey();
  static const void* fontWeightKey();

  // The stored number, else the platform's standard system font size.
  static CGFloat fontSize(const UIPickerView& picker);
  static void setFontSize(UIPickerView& picker, CGFloat size);
  // The stored text, else "regular".
  static std::string fontWeight(const UIPickerView& picker);
  static void setFontWeight(UIPickerView& picker, const std::string& weight);

  static void registerProperties(ClassInfo& info);
};
