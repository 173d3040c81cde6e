/*
 * Runs keyboard-cli as a child process and checks its exit status, standard output and standard
 * error. run builds the argument list and the environment, pointing the settings at a folder of
 * the test. runSteps adds the "run" command with the test keyboard and an -e script. A run prints
 * a final "document:" line in which "|" marks the cursor, as it does in --document. Mistakes end
 * with status 2, missing settings and failed writes with 1, and success with 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/keyboard-cli/CliScript.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using Result = ChildProcess::Result;

// Runs keyboard-cli as its own process, with KEYBOARD_DEFAULTS_DIR in a folder of this test.
class KeyboardCliTest : public ::testing::Test {
 protected:
  // The defaults folder must exist before any run, since every run points KEYBOARD_DEFAULTS_DIR at
  // it.
  void SetUp() override { std::filesystem::create_directories(dir_ / "defaults"); }

  // The extra variables are appended after the defaults folder. KEYBOARD_PRINCIPAL_CLASS is unset
  // so that an inherited value cannot pick the keyboard class. A non-empty error from ChildProcess
  // is reported as a test failure, but the result is still returned for the caller's own checks.
  Result run(const std::vector<std::string>& args, const ChildProcess::Environment& env = {}) {
    std::vector<std::string> argv{KEYBOARD_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Options options;
    options.environment = {{"KEYBOARD_DEFAULTS_DIR", (dir_ / "defaults").string()}};
    options.environment.insert(options.environment.end(), env.begin(), env.end());
    options.unset = {"KEYBOARD_PRINCIPAL_CLASS"};
    options.output = ChildProcess::Output::separate;
    auto done = ChildProcess::run(argv, options);
    if (!done.error.empty()) ADD_FAILURE() << done.error;
    return done;
  }
  // Extra options go between the principal and -e, so they are read as options of the run command.
  Result runSteps(const std::string& steps, std::vector<std::string> options = {}) {
    std::vector<std::string> args{"run", "--principal", "TestKeyboardViewController"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-e");
    args.push_back(steps);
    return run(args);
  }
  // Trailing newlines are skipped first. "a\nb\n\n" gives end 2 and start 1, which is "b". With no
  // earlier newline, start is npos, and the unsigned end - start wraps to end + 1, so the text
  // from its beginning is taken.
  static std::string lastLine(const std::string& text) {
    auto end = text.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    auto start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
  }

  // folder_ is declared before dir_, so it is built first and dir_ can be initialised from its
  // path.
  TemporaryDirectory folder_{"keyboard-cli-test-"};
  const std::filesystem::path dir_ = folder_.path();
};

// In the third case shift capitalises only the next letter (W), delete removes the space, and 123
// switches to digits for the 5, all typed at the cursor between "<" and ">".
TEST_F(KeyboardCliTest, TypingReachesTheDocumentAsAPersonWouldTypeIt) {
  struct Case {
    const char* steps;
    const char* document;
    const char* expected;
  };
  const Case cases[] = {
      // Capitals through shift, punctuation and symbols through the layout keys and back.
      {"type Hi, A1 [x]", "", "document: Hi, A1 [x]|"},
      {"type \"two\\nlines\"", "", "document: two\nlines|"},
      // Keys by name, the cursor in the middle of the document.
      {"tap q; tap shift; tap w; tap space; tap delete; tap 123; tap 5", "<|>", "document: <qW5|>"},
      // The emoji view and back.
      {"tap emoji; tap 😀; tap ⌫; tap ❀; tap 🐶; tap ABC; type !", "", "document: 🐶!|"},
      // Holding delete repeats.
      {"hold delete 0.75", "abcdef|", "document: abc|"},
  };
  for (const auto& c : cases) {
    auto r = runSteps(c.steps, {"--document", c.document});
    EXPECT_EQ(r.status, 0) << c.steps << "\n" << r.err;
    // Only the tail of standard output is compared: the expected document line and its newline.
    std::string tail = std::string(c.expected) + "\n";
    ASSERT_GE(r.out.size(), tail.size()) << c.steps;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.steps << "\n" << r.out;
  }
}

// After tap emoji, emojiView replaces keyboardView among the visible outlets, and rotating keeps
// it. The final document line is printed even though a print document step ran earlier.
TEST_F(KeyboardCliTest, PrintShowsTheDocumentOutletsAndWhatIsOnScreen) {
  auto r = runSteps(
      "print visible; type ab; print lblLastKey; print document; tap emoji; print visible; "
      "rotate 844x390; print visible",
      {"--document", "x|y"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "visible: accessoryCollectionView keyboardView lblLastKey\n"
            "lblLastKey: b\n"
            "document: xab|y\n"
            "visible: accessoryCollectionView emojiView lblLastKey\n"
            "visible: accessoryCollectionView emojiView lblLastKey\n"
            "document: xab|y\n");
}

// The answer line shows that await-text waited for lblAnswer's text. "Close" is tapped by its
// title and "btnClose" by its outlet name, after which only the keyboard's outlets are visible.
TEST_F(KeyboardCliTest, OptionsPickersAndAnswersAreReachedAsAPersonWould) {
  // "Paraphrase" lies beyond the right edge of the bar, "Swedish" below the picker's edge.
  auto r = runSteps(
      "option Paraphrase; print lblLastKey; await-text lblAnswer 10; print lblAnswer; "
      "pick languagePicker Swedish; print lblLastKey; pick languagePicker Arabic; "
      "print lblLastKey; tap Close; option Improve; print lblLastKey; tap btnClose; print visible");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "lblLastKey: option Paraphrase\n"
            "lblAnswer: This is the answer\n"
            "lblLastKey: picked Swedish\n"
            "lblLastKey: picked Arabic\n"
            "lblLastKey: option Improve\n"
            "visible: accessoryCollectionView keyboardView lblLastKey\n"
            "document: |\n");

  struct Case {
    const char* steps;
    const char* message;
  };
  // Each case is a step failing while the script runs, so the status is 2.
  const Case cases[] = {
      {"option Nothing", "no list cell on screen reads 'Nothing'"},
      {"option Translate; pick languagePicker Klingon", "'languagePicker' has no row 'Klingon'"},
      {"option Translate; pick lblLastKey French", "'lblLastKey' is not a picker"},
      {"pick languagePicker French", "'languagePicker' is not on screen"},
      {"await-text nothingLikeThis", "no outlet is called 'nothingLikeThis'"},
      {"print keyboardView", "'keyboardView' shows no text"},
  };
  for (const auto& c : cases) {
    auto e = runSteps(c.steps);
    EXPECT_EQ(e.status, 2) << c.steps;
    EXPECT_NE(e.err.find(c.message), std::string::npos) << c.steps << " -> " << e.err;
  }
}

// A PNG keeps "PNG" in bytes 1 to 3 and its width and height as big-endian 32-bit numbers at
// offsets 16 and 20, read here through be32. At scale 2 a 400-point screen gives 800 pixels
// across, and the height of 600 is the keyboard's 300 points, not the 800-point screen.
TEST_F(KeyboardCliTest, ScreenshotsAreWrittenAtTheScreensScale) {
  auto png = dir_ / "k.png";
  auto r = runSteps("screenshot " + png.string(), {"--scale", "2", "--screen", "400x800"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string data = readFile(png);
  ASSERT_GT(data.size(), 24u);
  EXPECT_EQ(data.substr(1, 3), "PNG");
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(data[at]) << 24) |
           (static_cast<unsigned char>(data[at + 1]) << 16) |
           (static_cast<unsigned char>(data[at + 2]) << 8) |
           static_cast<unsigned char>(data[at + 3]);
  };
  EXPECT_EQ(be32(16), 800u);  // 400 points at 2x
  EXPECT_EQ(be32(20), 600u);  // the keyboard's 300 points
}

// runsSteps is false where the mistake is caught before any step runs, so standard output stays
// empty. "tap q; fly away" and "type café" show that the whole script, and every character it
// types, are checked first. A tap of an unknown name fails only while running, after "tap q" has
// typed.
TEST_F(KeyboardCliTest, MistakesExitWithStatusTwoAndSayWhat) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool runsSteps;  // the document line shows what ran before the failing step
  };
  const std::string principal = "TestKeyboardViewController";
  const Case cases[] = {
      {{"run", "--principal", principal, "-e", "tap q; fly away"},
       "step 2 (fly away): unknown step 'fly'",
       false},
      {{"run", "--principal", principal, "-e", "tap q; type café"},
       "no key of any layout types \"é\"",
       false},
      {{"run", "--principal", principal, "-e", "tap q; tap nothingLikeThis; tap w"},
       "step 2 (tap nothingLikeThis): nothing on screen is called 'nothingLikeThis'",
       true},
      {{"run", "--principal", principal, "--no-switch-key", "-e", "tap globe"},
       "nothing on screen is called 'globe'",
       true},
      {{"run", "--principal", principal, "-e", "touch 500 10"}, "lies outside the keyboard", true},
      {{"run", "--principal", principal, "-e", "print nothingLikeThis"},
       "no outlet is called 'nothingLikeThis'",
       true},
      {{"run", "--principal", principal, "--screen", "wide"}, "--screen takes WxH", false},
      {{"run", "--principal", principal, "--appearance", "blue"}, "light or dark", false},
      {{"run", "--principal", principal, "--fast"}, "unknown option '--fast'", false},
      {{"run", "--principal", "NoSuchController"},
       "'NoSuchController' is not a registered class",
       false},
      {{"run", "--principal", principal, "--script", "/nonexistent/script.txt"},
       "cannot read the script",
       false},
      {{"run", "--principal", principal, "--script", dir_.string()},
       "cannot read the script " + dir_.string() + ": it is a directory",
       false},
      {{"run", "--principal", principal, "--script", "/dev/zero"},
       "cannot read the script /dev/zero: it is larger than 1 MiB",
       false},
      {{"fly"}, "unknown command 'fly'", false},
      {{"defaults", "write", "group.of.test.corvan", "isSoundEnabled", "-bool", "maybe"},
       "-bool takes true or false",
       false},
      {{"defaults", "read"}, "a command and a domain are needed", false},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.runsSteps) {
      EXPECT_NE(r.out.find("document: "), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, "") << c.message;
    }
  }
  // The steps before the failing one ran, and no later one did.
  auto r = run({"run", "--principal", principal, "-e", "tap q; tap nothingLikeThis; tap w"});
  // The document holds "q" alone, so "tap w" never ran.
  EXPECT_EQ(lastLine(r.out), "document: q|");
}

// Settings diagnostics go to standard error: what `defaults read` prints stays the values alone.
// A write past the process's file-size limit fails with a message, not with SIGXFSZ.
TEST_F(KeyboardCliTest, SettingsDiagnosticsGoToStandardError) {
  const std::string suite = "group.of.test.corvan";
  const auto file = dir_ / "defaults" / (suite + ".json");
  // A truncated JSON file is read as no values: status 0 with empty output, and the reason goes
  // only to standard error.
  std::ofstream(file) << "{\"isSoundEnabled\": tr";
  auto r = run({"defaults", "read", suite});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("UserDefaults: " + file.string() + ": the file is not valid JSON"),
            std::string::npos)
      << r.err;

  std::filesystem::remove(file);
  ASSERT_EQ(run({"defaults", "write", suite, "isSoundEnabled", "-bool", "true"}).status, 0);
  const std::string before = readFile(file);
  // The program path goes in as $0 and the 8192-byte value as $1, so neither is quoted into the
  // shell text. ulimit -f 1 keeps the file far below the size of that value.
  auto limited = ChildProcess::run(
      {"/bin/sh", "-c",
       "ulimit -f 1 && exec \"$0\" defaults write " + suite + " big -string \"$1\"", KEYBOARD_CLI,
       std::string(8192, 'x')},
      [&] {
        ChildProcess::Options options;
        options.environment = {{"KEYBOARD_DEFAULTS_DIR", (dir_ / "defaults").string()}};
        options.output = ChildProcess::Output::separate;
        return options;
      }());
  // Status 1 means the program reported the failed write itself. The file still holds what was
  // written before.
  EXPECT_EQ(limited.status, 1) << "not ended by SIGXFSZ\n" << limited.err;
  EXPECT_EQ(limited.out, "");
  EXPECT_NE(limited.err.find("(write: File too large)"), std::string::npos) << limited.err;
  EXPECT_EQ(readFile(file), before);
  auto read = run({"defaults", "read", suite, "isSoundEnabled"});
  EXPECT_EQ(read.out, "true\n");
  EXPECT_EQ(read.err, "");
}

// Each entry of cliStepSyntax must appear as two spaces, its word, a space and its arguments, so a
// step added to the reader without help text fails here.
TEST_F(KeyboardCliTest, HelpListsEveryStepOptionAndValueType) {
  auto r = run({"--help"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Every step the script reader knows, with what it takes.
  for (const auto& step : cliStepSyntax()) {
    std::string line = std::string("  ") + step.word + " " + step.arguments;
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  for (const char* text : {"--screen WxH",
                           "--scale S",
                           "--document",
                           "--appearance light|dark",
                           "--no-switch-key",
                           "--no-full-access",
                           "--no-extension-context",
                           "--open-fails",
                           "--tap-interval T",
                           "--principal NAME",
                           "--script FILE",
                           "-e STEPS",
                           "-bool true|false",
                           "-string S",
                           "-int N",
                           "-float F",
                           "  TIME ",
                           "  WxH ",
                           "  X Y ",
                           "defaults delete DOMAIN"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

// With no --principal, the class comes from KEYBOARD_PRINCIPAL_CLASS, which run normally unsets.
TEST_F(KeyboardCliTest, ThePrincipalClassMayComeFromTheEnvironment) {
  auto r =
      run({"run", "-e", "type ok"}, {{"KEYBOARD_PRINCIPAL_CLASS", "TestKeyboardViewController"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastLine(r.out), "document: ok|");
}

// The file's comment and blank line make no step, and each line is a step.
TEST_F(KeyboardCliTest, ScriptsComeFromAFile) {
  auto script = dir_ / "steps.txt";
  std::ofstream(script) << "# greet\ntype Hey\n\ntap space\ntype you\n";
  auto r = run({"run", "--principal", "TestKeyboardViewController", "--script", script.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastLine(r.out), "document: Hey you|");
}

TEST_F(KeyboardCliTest, DefaultsRoundTripABoolThroughTheSuiteFile) {
  const std::string suite = "group.of.test.corvan";
  // Before anything is written the domain does not exist, like a missing key.
  for (const std::vector<std::string>& read :
       {std::vector<std::string>{"defaults", "read", suite},
        std::vector<std::string>{"defaults", "read", suite, "isSoundEnabled"}}) {
    // Both forms, reading the domain and reading one key, fail with status 1 while the suite file
    // does not exist.
    auto missing = run(read);
    EXPECT_EQ(missing.status, 1) << read.size();
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("the domain group.of.test.corvan does not exist"), std::string::npos)
        << missing.err;
  }

  auto w = run({"defaults", "write", suite, "isSoundEnabled", "-bool", "true"});
  ASSERT_EQ(w.status, 0) << w.err;
  auto r = run({"defaults", "read", suite, "isSoundEnabled"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "true\n");

  // The keyboard's side reads the same file.
  UserDefaults keyboardSide(suite, dir_ / "defaults");
  EXPECT_TRUE(keyboardSide.boolForKey("isSoundEnabled"));
  keyboardSide.setBool(true, "hasFullAccess");
  EXPECT_EQ(run({"defaults", "read", suite, "hasFullAccess"}).out, "true\n");

  ASSERT_EQ(run({"defaults", "write", suite, "isSoundEnabled", "-bool", "false"}).status, 0);
  EXPECT_EQ(run({"defaults", "read", suite, "isSoundEnabled"}).out, "false\n");
  ASSERT_EQ(run({"defaults", "write", suite, "name", "-string", "a b"}).status, 0);
  // Reading a whole domain prints one "key = value" line per key, in the order shown, with strings
  // unquoted.
  EXPECT_EQ(run({"defaults", "read", suite}).out,
            "hasFullAccess = true\nisSoundEnabled = false\nname = a b\n");

  ASSERT_EQ(run({"defaults", "delete", suite, "isSoundEnabled"}).status, 0);
  auto gone = run({"defaults", "read", suite, "isSoundEnabled"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find("has no value for isSoundEnabled"), std::string::npos);
  // After the domain is deleted, reading it prints nothing.
  ASSERT_EQ(run({"defaults", "delete", suite}).status, 0);
  EXPECT_EQ(run({"defaults", "read", suite}).out, "");
}

}  // namespace
