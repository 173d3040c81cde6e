/*
 * Registers the view system's classes first, then the keyboard view model's class.
 */
#include "keyboard/KeyboardModelClasses.h"

#include "keyboard/KeyboardViewModelImp.h"
#include "platform/uikit/UIKitClasses.h"

void registerKeyboardModelClasses() {
  registerUIKitClasses();
  (void)KeyboardViewModelImp::staticClassInfo();
}
