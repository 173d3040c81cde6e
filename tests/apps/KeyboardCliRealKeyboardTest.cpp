#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/SettingsLockHolder.h"
#include "tests/support/TestSupport.h"

namespace {

// keyboard-cli as its own process with the principal class that Info names (the real keyboard),
// its settings in a folder of this test.
class KeyboardCliRealKeyboardTest : public ::testing::Test {
 protected:
  using Result = ChildProcess::Result;

  void SetUp() override { std::filesystem::create_directories(dir_ / "defaults"); }

  Result run(std::vector<std::string> args, const ChildProcess::Environment& env = {}) {
    args.insert(args.begin(), KEYBOARD_CLI);
    ChildProcess::Options options;
    options.environment = {{"KEYBOARD_DEFAULTS_DIR", (dir_ / "defaults").string()}};
    options.environment.insert(options.environment.end(), env.begin(), env.end());
    options.unset = {"KEYBOARD_PRINCIPAL_CLASS"};
    options.output = ChildProcess::Output::separate;
    auto done = ChildProcess::run(args, options);
    if (!done.error.empty()) ADD_FAILURE() << done.error;
    return done;
  }

  static std::string documentLine(const std::string& out) {
    const auto at = out.rfind("document: ");
    if (at == std::string::npos) return {};
    auto end = out.find('\n', at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }

  TemporaryDirectory folder_{"keyboard-cli-real-"};
  const std::filesystem::path dir_ = folder_.path();
};

TEST_F(KeyboardCliRealKeyboardTest, TypesWithAutoShiftAndThePeriodKey) {
  struct Case {
    std::vector<std::string> options;
    std::string steps;
    std::string document;
  };
  const std::vector<Case> cases = {
      {{}, "type hello world", "document: Hello world|"},
      {{}, "type hello world.how are you", "document: Hello world. How are you|"},
      {{"--document", "Hi|"}, "tap space; tap space", "document: Hi. |"},
      {{}, "type hello. world", "document: Hello. World|"},
      {{}, "type wait...", "document: Wait... |"},
      // A field whose panel closed takes no more keys: they go into the document.
      {{"--document", "hello|"},
       "option Write; tap writeTextField; type ab; rotate 844x390; rotate 390x844; type cd",
       "document: hellocd|"},
      {{"--document", "hello|"},
       "option Translate; tap translateTextField; type ab; rotate 844x390; rotate 390x844; type cd",
       "document: hellocd|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    std::vector<std::string> args{"run"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("-e");
    args.push_back(c.steps);
    const Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(documentLine(r.out), c.document) << r.out << r.err;
  }
}

// The app runs the real keyboard, also when named; the test keyboard is not in it.
TEST_F(KeyboardCliRealKeyboardTest, TheAppKnowsTheRealKeyboardOnly) {
  const Result named = run({"run", "--principal", "KeyboardViewController", "-e", "type hi"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(documentLine(named.out), "document: Hi|") << named.out << named.err;

  const Result test = run({"run", "--principal", "TestKeyboardViewController", "-e", "type hi"});
  EXPECT_EQ(test.status, 2);
  EXPECT_NE(test.err.find("'TestKeyboardViewController' is not a registered class"),
            std::string::npos)
      << test.err;
}

// A step that finds its key covered (here by the failure panel of a request that cannot reach
// the service) stops the run with status 2 instead of typing nothing.
TEST_F(KeyboardCliRealKeyboardTest, AKeyUnderAPanelStopsTheRun) {
  const Result r = run({"run", "--document", "hello|", "-e", "option Improve; wait 3; type abc"},
                       {{"ASSISTANT_SERVICE_HOST", "127.0.0.1:" + std::to_string(closedPort())}});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("step 3 (type abc): the key \"a\" cannot be pressed: it is covered by"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(documentLine(r.out), "document: hello|");
}

// The failure panel's "Try again" lies over the improve panel's own: the step takes the one on
// top, as a finger would, instead of stopping at the covered one.
TEST_F(KeyboardCliRealKeyboardTest, ATitleSharedByTwoButtonsTapsTheOneOnTop) {
  const Result r =
      run({"run", "--document", "x|", "-e", "option Improve; wait 3; tap \"Try again\"; wait 3"},
          {{"ASSISTANT_SERVICE_HOST", "127.0.0.1:" + std::to_string(closedPort())}});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("covered"), std::string::npos) << r.err;
  EXPECT_EQ(documentLine(r.out), "document: x|");
}

// Another program holding the settings folder's lock (a containing app suspended in the middle of
// a write, a `defaults write` stopped) neither holds up the keyboard's start nor makes
// `defaults write` wait without end: the keyboard types at once and says at its end that its
// setting could not be written; `defaults write` waits a bounded time, then says the settings are
// busy and changes nothing.
TEST_F(KeyboardCliRealKeyboardTest, AHeldSettingsLockHoldsUpNeitherTheKeyboardNorDefaultsWrite) {
  const std::string suite = "group.of.test.corvan";
  ASSERT_EQ(run({"defaults", "write", suite, "isSoundEnabled", "-bool", "true"}).status, 0);
  const auto file = dir_ / "defaults" / (suite + ".json");
  const std::string before = readFile(file);
  SettingsLockHolder holder(dir_ / "defaults", 20);
  ASSERT_TRUE(holder.held());

  auto typed = run({"run", "-e", "type hello"});
  EXPECT_TRUE(holder.stillHolding()) << "the keyboard finished while the lock was held";
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(documentLine(typed.out), "document: Hello|");
  EXPECT_NE(typed.err.find("holds the lock on"), std::string::npos) << typed.err;
  EXPECT_NE(typed.err.find("\"hasFullAccess\" not written"), std::string::npos) << typed.err;

  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"defaults", "write", suite, "isSoundEnabled", "-bool", "false"},
        std::vector<std::string>{"defaults", "delete", suite, "isSoundEnabled"}}) {
    auto busy = run(change);
    EXPECT_TRUE(holder.stillHolding()) << change[1] << " returned while the lock was held";
    EXPECT_EQ(busy.status, 75) << busy.err;
    EXPECT_NE(busy.err.find("the settings are busy"), std::string::npos) << busy.err;
    EXPECT_NE(busy.err.find("the change was not made"), std::string::npos) << busy.err;
    EXPECT_EQ(busy.err.find("kept in memory"), std::string::npos) << busy.err;
  }
  EXPECT_EQ(run({"defaults", "read", suite, "isSoundEnabled"}).out, "true\n");
  holder.release();
  EXPECT_EQ(readFile(file), before) << "nothing was changed";
}

}  // namespace

namespace {

// An option that finds no text leaves no overlay over the panel opened after it, nor over the
// keys once its no-text panel has gone.
TEST_F(KeyboardCliRealKeyboardTest, NoOverlayOutlivesAnOptionWithNoText) {
  for (const char* script :
       {"option Improve; option Translate; tap translateTextField; type ok",
        "option Paraphrase; option Write; tap writeTextField; type ok",
        "option Improve; wait 2; option Translate; tap translateTextField; type ok",
        "option Continue; wait 2; option Reply; type k"}) {
    SCOPED_TRACE(script);
    const Result r = run({"run", "--document", "|", "-e", script});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("covered"), std::string::npos) << r.err;
  }
}

}  // namespace
