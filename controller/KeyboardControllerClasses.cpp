/*
 * Registers the keyboard's view classes first, then asks for the controller's static class
 * information.
 */
#include "controller/KeyboardControllerClasses.h"

#include "controller/KeyboardViewController.h"
#include "views/KeyboardViewClasses.h"

void registerKeyboardControllerClasses() {
  registerKeyboardViewClasses();
  (void)KeyboardViewController::staticClassInfo();
}
