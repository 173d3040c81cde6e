#pragma once

#include <string>

#include "platform/foundation/NSRange.h"

class UITextField;

enum class UITextFieldDidEndEditingReason { committed = 0, cancelled = 1 };

// Hears about a text field's editing and may veto its changes. Every member is optional; the
// defaults allow everything. Held weakly by the field.
class UITextFieldDelegate {
 public:
  virtual ~UITextFieldDelegate() = default;

  virtual bool textFieldShouldBeginEditing(UITextField& textField) {
    (void)textField;
    return true;
  }
  virtual void textFieldDidBeginEditing(UITextField& textField) { (void)textField; }
  virtual bool textFieldShouldEndEditing(UITextField& textField) {
    (void)textField;
    return true;
  }
  virtual void textFieldDidEndEditing(UITextField& textField,
                                      UITextFieldDidEndEditingReason reason) {
    (void)textField;
    (void)reason;
  }
  // Before typing changes the text: `range` (UTF-16 units of the current text) is to become
  // `string`. False keeps the text as it is.
  virtual bool textFieldShouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                      const std::string& string) {
    (void)textField;
    (void)range;
    (void)string;
    return true;
  }
  // The clear button was tapped; false keeps the text.
  virtual bool textFieldShouldClear(UITextField& textField) {
    (void)textField;
    return true;
  }
  // The return key was typed.
  virtual bool textFieldShouldReturn(UITextField& textField) {
    (void)textField;
    return true;
  }
};
