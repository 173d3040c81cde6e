#pragma once

#include <string>

// Text editing, done by the controller for the keys and the keyboard's own panels.
class KeyboardViewDelegate {
 public:
  virtual ~KeyboardViewDelegate() = default;

  virtual void insertCharacter(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  virtual void spaceKeyPressed() = 0;
  virtual void returnKeyPressed() = 0;
  // A translation, into the document at the cursor.
  virtual void insertTranslation(const std::string& text) = 0;
  // The globe key, shown when the system asks for a keyboard-switch key: the controller
  // switches to the next keyboard.
  virtual void selectNextKeyboard() = 0;
};
