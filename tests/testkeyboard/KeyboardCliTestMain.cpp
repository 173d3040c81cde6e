// keyboard-cli-test: keyboard-cli with the test keyboard registered beside the real one, so
// that the tests can run `--principal TestKeyboardViewController`; the shipped keyboard-cli runs
// only the real keyboard.

#include <iostream>
#include <string>
#include <vector>

#include "apps/keyboard-cli/KeyboardCli.h"
#include "controller/KeyboardControllerClasses.h"
#include "tests/testkeyboard/TestKeyboardClasses.h"

int main(int argc, char** argv) {
  registerKeyboardControllerClasses();
  registerTestKeyboardClasses();
  std::vector<std::string> args(argv + 1, argv + argc);
  return keyboardCliMain(args, std::cout, std::cerr);
}
