// The parts of keyboard-host that work without a window: its command line, where screenshots go,
// its start without a display, the host's text field (caret, clicks, lines, scrolling) and the
// synthesized key click.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "apps/keyboard-host/ClickSound.h"
#include "apps/keyboard-host/HostTextField.h"
#include "apps/keyboard-host/KeyboardHostOptions.h"
#include "apps/keyboard-host/NumberedFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Each flag is given once and each parsed field is checked: "844x390" becomes the size {844, 390},
// and "dark" becomes the Dark appearance.
TEST(KeyboardHostOptionsTest, ReadsEveryOption) {
  std::string error;
  auto options = parseKeyboardHostOptions(
      {"--principal", "TestKeyboardViewController", "--screen", "844x390", "--scale", "2",
       "--window-scale", "0.5", "--document", "ab|cd", "--appearance", "dark", "--state", "s.json",
       "--screenshot", "shot.png"},
      error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->principalClass, "TestKeyboardViewController");
  EXPECT_EQ(options->screenSize, (CGSize{844, 390}));
  EXPECT_EQ(options->scale, 2);
  EXPECT_EQ(options->windowScale, 0.5);
  EXPECT_EQ(options->document, "ab|cd");
  EXPECT_EQ(options->appearance, UIKeyboardAppearance::Dark);
  EXPECT_EQ(options->statePath, "s.json");
  EXPECT_EQ(options->screenshotPath, "shot.png");
}

// Each case pairs an argument list with a fragment of the expected error. Only a substring is
// checked, so the message may say more. The cases cover a zero, a negative and a NaN value, a
// window scale of 11, an empty class name, a flag with no value, an unknown flag after a valid
// one, and a stray word.
TEST(KeyboardHostOptionsTest, RefusesBadArgumentsWithAMessage) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--screen", "390"}, "--screen takes WxH"},
      {{"--screen", "0x844"}, "--screen takes WxH"},
      {{"--screen", "390x-1"}, "--screen takes WxH"},
      {{"--scale", "0"}, "--scale takes a number"},
      {{"--scale", "nan"}, "--scale takes a number"},
      {{"--window-scale", "11"}, "--window-scale takes a number"},
      {{"--appearance", "blue"}, "--appearance is light or dark"},
      {{"--principal", ""}, "--principal needs a class name"},
      {{"--state"}, "--state needs a value"},
      {{"--colour", "red"}, "unknown option '--colour'"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--screen", "390x844", "--fast"}, "unknown option '--fast'"},
      {{"extra"}, "unexpected argument 'extra'"},
  };
  // Parsing must fail and the error must contain the fragment. args[0] labels the failure, so
  // cases that share a first argument are told apart only by the printed error.
  for (const auto& [args, message] : cases) {
    std::string error;
    EXPECT_FALSE(parseKeyboardHostOptions(args, error)) << args[0];
    EXPECT_NE(error.find(message), std::string::npos) << args[0] << ": " << error;
  }
}

// The environment the folder is chosen from, one table per case.
std::map<std::string, std::string> gEnvironment;
// Looks names up in gEnvironment. A missing name gives nullptr, as getenv does for an unset
// variable, while an entry set to "" gives an empty string. The cases below expect these two to be
// treated differently. The returned pointer is valid only until gEnvironment is next assigned.
const char* fakeGetenv(const char* name) {
  auto it = gEnvironment.find(name);
  return it == gEnvironment.end() ? nullptr : it->second.c_str();
}

// Order of precedence: a non-empty KEYBOARD_HOST_SCREENSHOT_DIR is used as is. If it is empty,
// XDG_PICTURES_DIR with keyboard-host appended is used. With only HOME set, the folder is
// HOME/Pictures/keyboard-host.
TEST(KeyboardHostScreenshotTest, ScreenshotsGoToTheNamedFolderNeverTheWorkingDirectory) {
  const std::vector<std::pair<std::map<std::string, std::string>, fs::path>> cases = {
      {{{"KEYBOARD_HOST_SCREENSHOT_DIR", "/tmp/shots"}, {"XDG_PICTURES_DIR", "/p"}, {"HOME", "/h"}},
       "/tmp/shots"},
      {{{"KEYBOARD_HOST_SCREENSHOT_DIR", ""}, {"XDG_PICTURES_DIR", "/p"}, {"HOME", "/h"}},
       "/p/keyboard-host"},
      {{{"HOME", "/h"}}, "/h/Pictures/keyboard-host"},
  };
  // The whole table is replaced for each case, so no variable leaks from one case into the next.
  for (const auto& [environment, folder] : cases) {
    gEnvironment = environment;
    EXPECT_EQ(keyboardHostScreenshotFolder(fakeGetenv), folder);
  }
  // Emptied so that later tests calling fakeGetenv see no variables.
  gEnvironment.clear();
}

// Same precedence as for screenshots: KEYBOARD_HOST_LOG_DIR, then XDG_STATE_HOME/keyboard-host,
// then HOME/.local/state/keyboard-host.
TEST(KeyboardHostLogTest, TheLogGoesToTheNamedFolderNeverTheWorkingDirectory) {
  const std::vector<std::pair<std::map<std::string, std::string>, fs::path>> cases = {
      {{{"KEYBOARD_HOST_LOG_DIR", "/tmp/run"}, {"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}},
       "/tmp/run"},
      {{{"KEYBOARD_HOST_LOG_DIR", ""}, {"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}},
       "/s/keyboard-host"},
      {{{"HOME", "/h"}}, "/h/.local/state/keyboard-host"},
  };
  for (const auto& [environment, folder] : cases) {
    gEnvironment = environment;
    EXPECT_EQ(keyboardHostLogFolder(fakeGetenv), folder);
  }
  gEnvironment.clear();
}

// Screenshots and logs take the first free number. A name is taken by creating it (O_EXCL), so
// two hosts saving at once get two files, and a name something already has, a link among them
// (dangling or not), is passed over and never followed.
TEST(KeyboardHostScreenshotTest, ANewFileKeepsTheEarlierOnesAndFollowsNoLink) {
  // Numbers 1 to 3 are taken by a plain file, a dangling link to caught.png and a link to an
  // existing kept.png, so the first free number is 4.
  TemporaryDirectory folder("kb-shots-");
  const fs::path& dir = folder.path();
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directory(elsewhere);
  std::ofstream(dir / "keyboard-host-1.png") << "earlier";
  fs::create_symlink(elsewhere / "caught.png", dir / "keyboard-host-2.png");
  std::ofstream(elsewhere / "kept.png") << "kept";
  fs::create_symlink(elsewhere / "kept.png", dir / "keyboard-host-3.png");
  // A umask of 022 clears no bit of 0644 or 0600, so the permission checks below see exactly the
  // requested modes. The old mask is restored before any assertion can return early.
  const ::mode_t oldMask = ::umask(022);
  std::string error;
  auto first = createNumberedFile(dir, "keyboard-host", ".png", 0644, error);
  // Called while the first file still exists, so it must move on to 5 rather than reuse 4.
  auto second = createNumberedFile(dir, "keyboard-host", ".png", 0644, error);
  // A different prefix and suffix are numbered on their own, which gives keyboard-1.log.
  auto log = createNumberedFile(dir, "keyboard", ".log", 0600, error);
  ::umask(oldMask);
  ASSERT_TRUE(first && second && log) << error;
  EXPECT_EQ(first->path, dir / "keyboard-host-4.png");
  EXPECT_EQ(second->path, dir / "keyboard-host-5.png") << "two hosts saving at once";
  EXPECT_EQ(log->path, dir / "keyboard-1.log");
  // Each result carries the open descriptor of the file it created; all three are closed here.
  for (const auto* made : {&*first, &*second, &*log}) ::close(made->fd);
  EXPECT_EQ(fs::status(first->path).permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(fs::status(log->path).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(readFile(dir / "keyboard-host-1.png"), "earlier");
  EXPECT_EQ(readFile(elsewhere / "kept.png"), "kept");
  // If creating number 2 had followed the dangling link, caught.png would now exist in elsewhere.
  EXPECT_FALSE(fs::exists(elsewhere / "caught.png")) << "a dangling link was followed";

  // With no folder to create the file in, the call fails and the error carries the system's text
  // for the failed open.
  EXPECT_FALSE(createNumberedFile(dir / "missing", "keyboard-host", ".png", 0644, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// keyboard-host with no display anywhere: it says so and exits instead of running unseen.
TEST(KeyboardHostStartTest, WithoutADisplayItExitsWithAMessage) {
  TemporaryDirectory dir("kb-nodisplay-");
  std::string error;
  // DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER are set to empty, and the runtime and defaults
  // folders point into the temporary directory. The expected result is exit status 1 with the
  // message in the output.
  auto host = ChildProcess::start({KEYBOARD_HOST},
                                  {{"DISPLAY", ""},
                                   {"WAYLAND_DISPLAY", ""},
                                   {"SDL_VIDEODRIVER", ""},
                                   {"XDG_RUNTIME_DIR", dir.path().string()},
                                   {"KEYBOARD_DEFAULTS_DIR", (dir.path() / "defaults").string()}},
                                  error);
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->wait(), 1) << host->output();
  EXPECT_NE(host->output().find("there is no display"), std::string::npos) << host->output();
}

class HostTextFieldTest : public ::testing::Test {
 protected:
  // The frame spans x 16 to 374 and y 16 to 216; the click points in the tests below are chosen
  // against these edges.
  void SetUp() override { field.setFrame({16, 16, 358, 200}); }
  HostTextField field;
};

TEST_F(HostTextFieldTest, AClickOnTheCaretPutsTheCursorThere) {
  HostDocument doc =
      HostDocument::fromMarked("Hello world\nA second line, caf\xC3\xA9 \xF0\x9F\x98\x80 end|");
  const std::string text = doc.text();
  // Offsets traced: 0 is the start, 5 is inside "Hello", 11 is the end of the first line before
  // its line feed, and 12 starts the second line. find("caf") + 5 is just past the two-byte é,
  // find("\xF0") is the emoji's first byte, and size() is the end. Each offset must survive the
  // trip from caretRect back through offsetAt.
  for (std::size_t offset : {std::size_t(0), std::size_t(5), std::size_t(11), std::size_t(12),
                             text.find("caf") + 5, text.find("\xF0"), text.size()}) {
    doc.setCursor(offset);
    CGRect caret = field.caretRect(doc);
    EXPECT_TRUE(field.frame().contains(caret.center())) << offset;
    // Just right of the caret is the leading half of the next character.
    EXPECT_EQ(field.offsetAt(doc, {caret.minX() + 1, caret.midY()}), offset) << offset;
  }
}

TEST_F(HostTextFieldTest, ClicksOutsideTheTextGoToTheNearestEnd) {
  HostDocument doc = HostDocument::fromMarked("first line\nsecond|");
  // {20, 17} lies before the first character and {370, 210} lies below the last line, so they give
  // offset 0 and the text's size.
  EXPECT_EQ(field.offsetAt(doc, {20, 17}), 0u);
  EXPECT_EQ(field.offsetAt(doc, {370, 210}), doc.text().size());
  // Right of a line's end is that line's end, before its line feed.
  doc.setCursor(0);
  CGRect firstLine = field.caretRect(doc);
  // Gives 10, the length of "first line", rather than 11, which would be past the line feed.
  EXPECT_EQ(field.offsetAt(doc, {370, firstLine.midY()}), std::string("first line").size());
}

TEST_F(HostTextFieldTest, UpAndDownMoveBetweenLines) {
  // The cursor sits at offset 9, column 2 of the second line. Up gives column 2 of line one,
  // offset 2. Down gives the third line's start, 10, plus 2, which is 12.
  HostDocument doc = HostDocument::fromMarked("abcdef\nab|\nabcdef");
  auto up = field.offsetOnNextLine(doc, -1);
  ASSERT_TRUE(up);
  EXPECT_EQ(*up, 2u);  // "ab" on the first line
  auto down = field.offsetOnNextLine(doc, 1);
  ASSERT_TRUE(down);
  EXPECT_EQ(*down, 12u);  // and on the third
  doc.setCursor(*up);
  // No line exists above the first or below the last, so both calls return nothing.
  EXPECT_FALSE(field.offsetOnNextLine(doc, -1));
  doc.setCursor(doc.text().size());
  EXPECT_FALSE(field.offsetOnNextLine(doc, 1));
}

TEST_F(HostTextFieldTest, LongTextScrollsSoTheCaretStaysInTheField) {
  std::string text;
  // Forty lines plus "last" are far taller than the 200-point frame, so the caret at either end is
  // inside only if the field scrolls.
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
  HostDocument doc = HostDocument::fromMarked(text + "last|");
  CGRect atEnd = field.caretRect(doc);
  EXPECT_TRUE(field.frame().contains(atEnd)) << atEnd.minY();
  doc.setCursor(0);
  CGRect atStart = field.caretRect(doc);
  EXPECT_TRUE(field.frame().contains(atStart)) << atStart.minY();
  // Deleting everything leaves no scroll behind.
  doc = HostDocument::fromMarked("x|");
  EXPECT_TRUE(field.frame().contains(field.caretRect(doc)));
}

TEST(ClickSoundTest, ClicksAreShortAudibleAndFadeOut) {
  for (SystemSoundID sound :
       {ClickSound::kKeyClick, ClickSound::kDeleteClick, ClickSound::kModifierClick}) {
    auto samples = ClickSound::synthesize(sound);
    ASSERT_FALSE(samples.empty());
    // No longer than a twentieth of a second of samples.
    EXPECT_LE(samples.size(), static_cast<std::size_t>(ClickSound::kSampleRate / 20));
    auto peak = [](auto begin, auto end) {
      int m = 0;
      for (auto it = begin; it != end; ++it) m = std::max(m, std::abs(static_cast<int>(*it)));
      return m;
    };
    // The first tenth must peak above 4000 and the last tenth below 400, in absolute sample
    // values. With fewer than ten samples the tenth is zero, both peaks are 0, and the onset check
    // fails.
    auto tenth = samples.size() / 10;
    EXPECT_GT(peak(samples.begin(), samples.begin() + tenth), 4000);
    EXPECT_LT(peak(samples.end() - tenth, samples.end()), 400);
  }
  // The key and delete clicks must be distinct sample sequences.
  EXPECT_NE(ClickSound::synthesize(ClickSound::kKeyClick),
            ClickSound::synthesize(ClickSound::kDeleteClick));
}

}  // namespace
