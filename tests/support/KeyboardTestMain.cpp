// The main of the keyboard's tests: the nibs and the host make the keyboard's classes by name, so
// they are registered once, before any test runs, as the apps do.

#include <gtest/gtest.h>

#include "controller/KeyboardControllerClasses.h"

int main(int argc, char** argv) {
  registerKeyboardControllerClasses();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
