// The suite's temporary-file helpers remove what the tests make, however a test ends: each case
// runs one test of the probe program in a temporary folder of its own and finds that folder
// empty afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> madePaths(const std::string& output) {
  std::vector<std::string> paths;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("made: ", 0) == 0) paths.push_back(line.substr(6));
  return paths;
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  return names;
}

TEST(TemporaryFilesTest, NothingATestMakesOutlivesItsProgram) {
  struct Case {
    const char* test;
    int status;        // of the probe program
    std::size_t made;  // paths it reports, at least
  };
  const Case cases[] = {
      {"FailsHoldingAFolder", 1, 1},
      {"FailsHoldingASettingsFolder", 1, 1},
      // The parent's folder and the one its death-test child made.
      {"DiesInADeathTestChildThatRanTheTestAgain", 0, 2},
      {"LeavesAFileInTheTemporaryFolder", 0, 1},
      {"StartsAProgramThatLeavesAFolder", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.test);
    TemporaryDirectory folder("kb-temp-check-");
    ChildProcess::Options options;
    options.environment = {{"TMPDIR", folder.path().string()}};
    options.unset = {"KB_TEST_TEMP_ROOT"};
    auto result = ChildProcess::run(
        {KB_TEMPORARY_FILES_PROBE, std::string("--gtest_filter=Probe.") + c.test}, options);
    EXPECT_EQ(result.status, c.status) << result.out;
    auto made = madePaths(result.out);
    EXPECT_GE(made.size(), c.made) << result.out;
    for (const auto& path : made) {
      EXPECT_EQ(path.rfind(folder.path().string() + "/", 0), 0u) << path;
      EXPECT_FALSE(fs::exists(path)) << path;
    }
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{}) << result.out;
  }
}

}  // namespace
