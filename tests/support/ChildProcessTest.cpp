/*
 * Runs a short shell script through ChildProcess with merged, separate and log-file output, and
 * checks the exit status, the environment the program sees, stopping a running program and the
 * error for one that cannot start.
 */
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/TestSupport.h"

namespace {

// ${VAR-unset} prints "unset" only when the variable is absent, so each run shows which variables
// reached the program; exit 3 is a status no success could produce.
const std::vector<std::string> kPrints = {
    "sh", "-c", "echo out; echo err >&2; echo \"${KB_CHILD_A-unset} ${KB_CHILD_B-unset}\"; exit 3"};

TEST(ChildProcessTest, KeepsOrMergesTheTwoStreamsAndShapesTheEnvironment) {
  ::setenv("KB_CHILD_B", "inherited", 1);
  ChildProcess::Options options;
  options.environment = {{"KB_CHILD_A", "given"}};

  auto merged = ChildProcess::run(kPrints, options);
  EXPECT_EQ(merged.status, 3);
  // Merged output keeps the stream order as written: err sits between the two standard output
  // lines.
  EXPECT_EQ(merged.out, "out\nerr\ngiven inherited\n");
  EXPECT_EQ(merged.err, "");

  options.output = ChildProcess::Output::separate;
  options.unset = {"KB_CHILD_B"};
  auto separate = ChildProcess::run(kPrints, options);
  EXPECT_EQ(separate.status, 3);
  EXPECT_EQ(separate.out, "out\ngiven unset\n");
  EXPECT_EQ(separate.err, "err\n");
  ::unsetenv("KB_CHILD_B");
}

TEST(ChildProcessTest, ALogFileGetsBothStreamsAppended) {
  TemporaryDirectory dir("kb-child-");
  ChildProcess::Options options;
  options.logFile = dir.path() / "log.txt";
  EXPECT_EQ(ChildProcess::run(kPrints, options).status, 3);
  auto again = ChildProcess::run(kPrints, options);
  EXPECT_EQ(again.out, "");
  // Both runs append, and both print "unset unset" because these options set no variables.
  EXPECT_EQ(readFile(options.logFile), "out\nerr\nunset unset\nout\nerr\nunset unset\n");
}

TEST(ChildProcessTest, StopsAProgramAndSaysWhenOneCannotStart) {
  std::string error;
  auto sleeper = ChildProcess::start({"sleep", "30"}, ChildProcess::Options{}, error);
  ASSERT_TRUE(sleeper) << error;
  EXPECT_FALSE(sleeper->hasExited());
  // 128 plus SIGTERM's number, 15.
  EXPECT_EQ(sleeper->terminate(), 128 + 15);
  EXPECT_TRUE(sleeper->hasExited());

  auto missing = ChildProcess::run({"/nonexistent/program"});
  EXPECT_EQ(missing.status, -1);
  EXPECT_NE(missing.error.find("cannot start /nonexistent/program"), std::string::npos)
      << missing.error;
}

}  // namespace
