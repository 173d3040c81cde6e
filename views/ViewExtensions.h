#pragma once

// Puts the keyboard's Interface-Builder properties on the platform's view classes (as key-value
// properties a nib can set by name) and the touch margin into every button's hit test. Part of
// registerKeyboardViewClasses(), which programs call before loading any nib of the keyboard;
// calling it again does nothing.
class ViewExtensions {
 public:
  static void install();
};
