/*
 * Stores a picker's font size and weight as associated values on the picker, and returns defaults
 * when nothing is stored. Each setter stores its value, then reloads all components so the rows
 * are fetched again. registerProperties exposes both values to nibs under the names fontSize and
 * fontWeight.
 */
#include "views/UIPickerViewLumora.h"

#include "platform/uikit/NibValues.h"
#include "platform/uikit/UIFont.h"

namespace {
// The keys' identities are these variables' addresses; their texts name them.
const char kFontSizeKey[] = "fontSize";
const char kFontWeightKey[] = "fontWeight";
}  // namespace

const void* UIPickerViewLumora::fontSizeKey() {
  return kFontSizeKey;
}

const void* UIPickerViewLumora::fontWeightKey() {
  return kFontWeightKey;
}

CGFloat UIPickerViewLumora::fontSize(const UIPickerView& picker) {
  // The lookup asks for a double. setFontSize always stores a double, so a size set through it is
  // found here.
  if (auto size = picker.associated<double>(fontSizeKey())) return *size;
  return UIFont::systemFontSize();
}

void UIPickerViewLumora::setFontSize(UIPickerView& picker, CGFloat size) {
  // The size is widened to double before it is stored, to match the type the getter looks up.
  picker.setAssociatedValue(fontSizeKey(), static_cast<double>(size));
  picker.reloadAllComponents();
}

std::string UIPickerViewLumora::fontWeight(const UIPickerView& picker) {
  if (auto weight = picker.associated<std::string>(fontWeightKey())) return *weight;
  return "regular";
}

void UIPickerViewLumora::setFontWeight(UIPickerView& picker, const std::string& weight) {
  // Any text is stored as given, with no check against known weights. For example, "bold" and
  // "Bold" are kept as different values.
  picker.setAssociatedValue(fontWeightKey(), weight);
  picker.reloadAllComponents();
}

void UIPickerViewLumora::registerProperties(ClassInfo& c) {
  using V = UIPickerView;
  using json = nlohmann::json;
  // A nib number reaches setFontSize, so loading the nib also triggers a reload of the components.
  NibValues::bind<V, double>(
      c, "fontSize", NibValues::simple<double>(&NibValues::number, "a number"),
      [](V& v, const double& s) { setFontSize(v, s); },
      [](const V& v) -> json { return fontSize(v); });
  NibValues::bind<V, std::string>(
      c, "fontWeight", NibValues::simple<std::string>(&NibValues::string, "a text"),
      [](V& v, const std::string& w) { setFontWeight(v, w); },
      [](const V& v) -> json { return fontWeight(v); });
}
