#include "keyboard/KeyboardUtilities.h"

KeyboardUtilities& KeyboardUtilities::shared() {
  // Never destroyed: it may be reached until the process ends.
  static KeyboardUtilities* instance = new KeyboardUtilities();
  return *instance;
}
