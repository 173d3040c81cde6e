#include "views/KeyboardView.h"

void KeyboardView::appendTranslatedText(const Message& message) {
  (void)message;
}

void KeyboardView::clearTranslateField() {}

void KeyboardView::btnTranslateOrApplyTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnCloseOrBackTranslateTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::showLanguagesSelection() {}

void KeyboardView::btnSelectLanguagesTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnApplyLanguagesSelectionTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnHideLanguagesSelectionTapped(const NSObjectPtr& sender) {
  (void)sender;
}

long KeyboardView::numberOfComponentsInPickerView(UIPickerView& pickerView) {
  (void)pickerView;
  return 1;
}

long KeyboardView::pickerViewNumberOfRowsInComponent(UIPickerView& pickerView, long component) {
  (void)pickerView;
  (void)component;
  return 0;
}

std::optional<std::string> KeyboardView::pickerViewTitleForRow(UIPickerView& pickerView, long row,
                                                               long component) {
  (void)pickerView;
  (void)row;
  (void)component;
  return std::nullopt;
}

void KeyboardView::pickerViewDidSelectRow(UIPickerView& pickerView, long row, long component) {
  (void)pickerView;
  (void)row;
  (void)component;
}
