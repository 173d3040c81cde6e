// The main of the keyboard's tests: the nibs and the host make the keyboard's classes by name, so
// they are registered once, before any test runs, as the apps do. What the tests put in the
// temporary folder is removed when the program ends.

#include <gtest/gtest.h>

#include "controller/KeyboardControllerClasses.h"
#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
  useTemporaryRootOfTheProgram();
  registerKeyboardControllerClasses();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
