#include <iostream>
#include <string>
#include <vector>

#include "apps/keyboard-cli/KeyboardCli.h"
#include "controller/KeyboardControllerClasses.h"

int main(int argc, char** argv) {
  registerKeyboardControllerClasses();
  std::vector<std::string> args(argv + 1, argv + argc);
  return keyboardCliMain(args, std::cout, std::cerr);
}
