// Tests that make temporary files and end in every way a test can: run one at a time by
// TemporaryFilesTest, which checks that nothing is left behind. Each prints "made: PATH" for
// what it makes.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

void made(const fs::path& path) {
  std::cout << "made: " << path.string() << std::endl;
}

TEST(Probe, FailsHoldingAFolder) {
  TemporaryDirectory dir("kb-probe-");
  fs::create_directories(dir.path() / "inner");
  std::ofstream(dir.path() / "inner" / "file.txt") << "x";
  made(dir.path());
  ASSERT_TRUE(false) << "fails on purpose";
}

TEST(Probe, FailsHoldingASettingsFolder) {
  SettingsFolder settings("kb-probe-defaults-");
  UserDefaults::standardUserDefaults()->setBool(true, "probe");
  UserDefaults::standardUserDefaults()->synchronize();
  made(settings.path());
  FAIL() << "fails on purpose";
}

// The child of a threadsafe death test runs the test again from its start, so it makes a folder
// of its own, and dies before removing it.
TEST(Probe, DiesInADeathTestChildThatRanTheTestAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TemporaryDirectory dir("kb-probe-death-");
  made(dir.path());
  EXPECT_DEATH(
      {
        std::ofstream(dir.path() / "last-words.txt") << "x";
        std::abort();
      },
      "");
}

TEST(Probe, LeavesAFileInTheTemporaryFolder) {
  auto path = fs::temp_directory_path() / "kb-probe-left-behind.txt";
  std::ofstream(path) << "x";
  made(path);
}

TEST(Probe, StartsAProgramThatLeavesAFolder) {
  auto result = ChildProcess::run(
      {"sh", "-c", "d=\"${TMPDIR:-/tmp}/kb-probe-child\"; mkdir \"$d\" && echo \"made: $d\""});
  EXPECT_EQ(result.status, 0) << result.out;
  std::cout << result.out << std::flush;
}

}  // namespace
