#pragma once

#include <memory>
#include <string>

class UIResponder;

// Text that a keyboard can type into: a text field or text view that is editing. At most one
// of them is first responder at a time; the host finds it through focusedInput() and types
// with insertText / deleteBackward, which go through the input's delegate as the user's own
// typing does.
class UIKeyInput {
 public:
  virtual ~UIKeyInput() = default;

  virtual bool hasText() const = 0;
  virtual void insertText(const std::string& text) = 0;
  // Removes the user-perceived character before the end of the text.
  virtual void deleteBackward() = 0;

  // The text input that is first responder now; none when no input is editing.
  static std::shared_ptr<UIKeyInput> focusedInput();
  static std::shared_ptr<UIResponder> focusedResponder();

 protected:
  // Inputs report here when they become and stop being first responder (a null responder
  // clears the focus if it is `from`).
  static void setFocus(const std::shared_ptr<UIResponder>& responder);
  static void clearFocus(const UIResponder* from);
};
