// keyboard-host: the keyboard in a window, above a host app's text field. See
// keyboardHostUsage() for the options.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "apps/keyboard-host/KeyboardHostApp.h"
#include "apps/keyboard-host/KeyboardHostOptions.h"
#include "assistant/ApiManager.h"
#include "controller/KeyboardControllerClasses.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = parseKeyboardHostOptions(args, error);
  if (!options) {
    std::cerr << "keyboard-host: " << error << "\n" << keyboardHostUsage();
    return 2;
  }
  if (options->help) {
    std::cout << keyboardHostUsage();
    return 0;
  }
  if (!options->principalClass) {
    if (const char* name = std::getenv("KEYBOARD_PRINCIPAL_CLASS"); name && *name)
      options->principalClass = std::string(name);
  }
  registerKeyboardControllerClasses();
  int status = 0;
  {
    KeyboardHostApp app(*options);
    status = app.run();
  }
  // On every way out of the window (Ctrl+Q, closing it, SIGTERM, which SDL turns into a quit):
  // the URL session's thread is stopped before the process exits.
  ApiManager::invalidateSharedSession();
  return status;
}
