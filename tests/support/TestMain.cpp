// The main of the tests: everything they put in the temporary folder is removed when the program
// ends, passing or failing.

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
  useTemporaryRootOfTheProgram();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
