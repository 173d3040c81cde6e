// keyboard-cli and keyboard-host read their shared options alike: the same forms are accepted
// and the same mistakes refused with the same message.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "apps/keyboard-cli/KeyboardCli.h"
#include "apps/keyboard-host/KeyboardHostOptions.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// What keyboard-cli says to `run ARGS`: its exit status and the first line of its error output.
std::pair<int, std::string> cliAnswer(const std::vector<std::string>& args) {
  // The options are given after a run subcommand, and the answer is written to in-memory streams.
  std::vector<std::string> all{"run"};
  all.insert(all.end(), args.begin(), args.end());
  std::ostringstream out, err;
  int status = keyboardCliMain(all, out, err);
  // Keeps the text up to the first newline, or the whole text when there is none.
  std::string first = err.str().substr(0, err.str().find('\n'));
  return {status, first};
}

TEST(AppOptionsTest, BothAppsRefuseTheSameMistakesWithTheSameMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each case holds one mistake, with its value given both after an equals sign and as the next
  // argument, plus a missing value and an empty one. Both apps must produce the full message, the
  // cli's line with a keyboard-cli: prefix.
  const Case cases[] = {
      {{"--screen", "390"}, "--screen takes WxH in points (such as 390x844), not '390'"},
      {{"--screen=0x844"}, "--screen takes WxH in points (such as 390x844), not '0x844'"},
      {{"--screen", "390x-1"}, "--screen takes WxH in points (such as 390x844), not '390x-1'"},
      {{"--screen=20000x10"}, "--screen takes WxH in points (such as 390x844), not '20000x10'"},
      {{"--screen"}, "--screen needs a value"},
      {{"--scale", "0"}, "--scale takes a number above 0 and at most 10, not '0'"},
      {{"--scale=nan"}, "--scale takes a number above 0 and at most 10, not 'nan'"},
      {{"--scale", "11"}, "--scale takes a number above 0 and at most 10, not '11'"},
      {{"--appearance=blue"}, "--appearance is light or dark, not 'blue'"},
      {{"--principal", ""}, "--principal needs a class name"},
      {{"--principal="}, "--principal needs a class name"},
      {{"--document", "caf\xC3"}, "--document is not UTF-8 text"},
      {{"--fast"}, "unknown option '--fast'"},
      {{"--fast=yes"}, "unknown option '--fast'"},
      {{"--screen=390x844", "--colour", "red"}, "unknown option '--colour'"},
      {{"extra"}, "unexpected argument 'extra'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::string error;
    EXPECT_FALSE(parseKeyboardHostOptions(c.args, error));
    EXPECT_EQ(error, c.message);
    auto [status, line] = cliAnswer(c.args);
    // Exit status 2 is expected for every refused case here.
    EXPECT_EQ(status, 2);
    EXPECT_EQ(line, std::string("keyboard-cli: ") + c.message);
  }
}

// The width of a PNG, from its header; 0 when it is none.
std::uint32_t pngWidth(const fs::path& path) {
  std::string bytes = readFile(path);
  // A file shorter than 24 bytes cannot reach the width field.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return 0;
  std::uint32_t width = 0;
  // The width is the big-endian 32-bit value at bytes 16 to 19, so the bytes 00 00 01 2C give 300.
  for (int i = 16; i < 20; ++i) width = width << 8 | static_cast<unsigned char>(bytes[i]);
  return width;
}

TEST(AppOptionsTest, BothAppsTakeAValueAfterTheOptionOrAfterAnEqualsSign) {
  struct Case {
    std::vector<std::string> args;
    CGSize screen;
  };
  const Case cases[] = {
      {{"--screen=300x600", "--scale=1"}, {300, 600}},
      {{"--screen", "320x568", "--scale", "1"}, {320, 568}},
      {{"--screen=360X640", "--scale", "1"}, {360, 640}},
  };
  TemporaryDirectory dir("kb-app-options-");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::string error;
    auto host = parseKeyboardHostOptions(c.args, error);
    ASSERT_TRUE(host) << error;
    EXPECT_EQ(host->screenSize, c.screen);
    // With scale 1, the screenshot's width in pixels should match the width in points, which
    // pngWidth checks below.
    EXPECT_EQ(host->scale, 1);

    auto shot = dir.path() / "shot.png";
    // The real binary runs as a child process with the same options, loads
    // TestKeyboardViewController and takes a screenshot through -e.
    std::vector<std::string> argv{KEYBOARD_CLI, "run", "--principal", "TestKeyboardViewController"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"-e", "screenshot " + shot.string()});
    ChildProcess::Options options;
    // KEYBOARD_DEFAULTS_DIR points into the temporary directory, so the child keeps its defaults
    // there.
    options.environment = {{"KEYBOARD_DEFAULTS_DIR", (dir.path() / "defaults").string()}};
    auto cli = ChildProcess::run(argv, options);
    EXPECT_EQ(cli.status, 0) << cli.out;
    EXPECT_EQ(pngWidth(shot), c.screen.width);
    // Removed so that a later case cannot pass on an earlier case's file.
    fs::remove(shot);
  }
}

}  // namespace
