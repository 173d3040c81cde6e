// keyboard-host used as a person would: the window is driven with synthetic mouse and key events
// (xdotool) on an X server of the test's own (the test runs under xvfb-run), against the local
// assistant service in this process. What is on screen is read from the state file keyboard-host
// rewrites after every frame; every wait is for a condition, with a generous deadline.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <SDL.h>
#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/keyboard-host/SystemClipboard.h"
#include "keyboard/KeyType.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/dev-assistant/DevAssistantAnswer.h"
#include "tools/dev-assistant/DevAssistantServer.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using std::chrono::milliseconds;

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr auto kPoll = milliseconds(20);
// The machine's message buses are none of the test's business (and SDL would keep what they
// send in buffers that leak checkers see).
constexpr const char* kNoBus = "unix:path=/nonexistent";

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a program to its end; its exit status.
int runProgram(const std::vector<std::string>& argv, const ChildProcess::Environment& env = {}) {
  ChildProcess::Options options;
  options.environment = env;
  auto done = ChildProcess::run(argv, options);
  if (!done.error.empty()) ADD_FAILURE() << done.error;
  return done.status;
}

struct Point {
  int x = 0;
  int y = 0;
};

Point centre(const json& frame) {
  return {static_cast<int>(frame[0].get<double>() + frame[2].get<double>() / 2),
          static_cast<int>(frame[1].get<double>() + frame[3].get<double>() / 2)};
}

class KeyboardHostEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
      GTEST_SKIP() << "no X display: Xvfb (xvfb-run) is not installed, so keyboard-host cannot "
                      "be shown; scripts/setup installs it";
    }
    ASSERT_TRUE(onPath("xdotool")) << "xdotool is needed to drive the window (scripts/setup)";
    std::string pattern = (fs::temp_directory_path() / "kb-e2e-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir_ = pattern;

    DevAssistantOptions options;
    options.certificateDirectory = dir_ / "cert";
    service_ = std::make_unique<DevAssistantServer>(options);
    std::string error;
    ASSERT_TRUE(service_->start(error)) << error;

    env_ = {{"ASSISTANT_SERVICE_HOST", service_->hostAndPort()},
            {"SSL_CERT_FILE", service_->certificatePath().string()},
            {"KEYBOARD_DEFAULTS_DIR", (dir_ / "defaults").string()},
            {"KEYBOARD_HOST_LOG_DIR", (dir_ / "logs").string()},
            // The clicks go to a file, which shows what the speaker would have played.
            {"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", (dir_ / "audio.raw").string()},
            // Xvfb has no GPU: SDL's own drawing, without the GL driver it would otherwise
            // load (which keeps allocations past its unloading).
            {"SDL_RENDER_DRIVER", "software"},
            {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
            {"DBUS_SYSTEM_BUS_ADDRESS", kNoBus},
            {"DBUS_SESSION_BUS_ADDRESS", kNoBus}};
  }

  void TearDown() override {
    stopHost();
    if (service_) service_->stop();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // The containing app's switches, written before the keyboard starts.
  void enableSoundAndHaptics() {
    for (const char* key : {"isSoundEnabled", "isHapticsEnabled"}) {
      ASSERT_EQ(runProgram({KEYBOARD_CLI, "defaults", "write", "group.of.test.corvan", key, "-bool",
                            "true"},
                           env_),
                0);
    }
  }

  void startHost(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {KEYBOARD_HOST, "--state", statePath().string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ChildProcess::Options options;
    options.environment = env_;
    options.logFile = dir_ / "keyboard-host.log";
    std::string error;
    host_ = ChildProcess::start(argv, options, error);
    ASSERT_TRUE(host_) << error;
    ASSERT_TRUE(
        waitForState([](const json& s) { return s.value("frame", 0) >= 1; }, "the first frame"));
    windowId_ = std::to_string(state_["windowId"].get<unsigned long>());
    ASSERT_NE(windowId_, "0") << "keyboard-host runs on X, so its window has an id";
  }

  // Asks keyboard-host to quit as the window manager would and returns its exit status.
  int stopHost() {
    if (!host_) return -1;
    int status = host_->terminate();
    host_.reset();
    return status;
  }

  // What a program prints.
  std::string programOutput(const std::vector<std::string>& argv) {
    ChildProcess::Options options;
    options.environment = env_;
    return ChildProcess::run(argv, options).out;
  }

  fs::path statePath() const { return dir_ / "state.json"; }
  std::string hostLog() const { return readFile(dir_ / "keyboard-host.log"); }

  // Reads the state until `done` holds for it; false at the deadline (state_ is the last read).
  bool waitForState(const std::function<bool(const json&)>& done, const std::string& what) {
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      auto parsed = json::parse(readFile(statePath()), nullptr, false);
      if (!parsed.is_discarded()) {
        state_ = std::move(parsed);
        if (done(state_)) return true;
      }
      if (host_ && host_->hasExited()) {
        host_.reset();
        ADD_FAILURE() << "keyboard-host ended while waiting for " << what << ":\n" << hostLog();
        return false;
      }
      std::this_thread::sleep_for(kPoll);
    }
    ADD_FAILURE() << "timed out waiting for " << what << "; last state:\n"
                  << state_.dump(1) << "\nlog:\n"
                  << hostLog();
    return false;
  }

  std::string document() const { return state_.value("document", ""); }

  // The first visible view that `match` accepts.
  std::optional<json> findView(const json& state, const std::function<bool(const json&)>& match) {
    for (const auto& view : state["views"]) {
      if (match(view)) return view;
    }
    return std::nullopt;
  }
  static bool hasTitle(const json& view, const std::string& title) {
    return view.contains("title") && view["title"].is_string() && view["title"] == title;
  }
  static bool hasTag(const json& view, KeyType type) {
    return view.value("tag", 0) == type.rawValue();
  }
  static bool hasText(const json& view, const std::string& text) {
    return view.contains("text") && view["text"] == text;
  }

  void click(Point p) {
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", windowId_, std::to_string(p.x),
                          std::to_string(p.y), "click", "1"}),
              0);
  }
  void pressKeys(const std::string& keys) {
    // To the window under the pointer, through the X server's test extension (as typed).
    ASSERT_EQ(runProgram({"xdotool", "key", keys}), 0);
  }

  // Clicks the view `match` finds (waiting for it to be on screen), then waits for `after`.
  void clickView(const std::function<bool(const json&)>& match, const std::string& what,
                 const std::function<bool(const json&)>& after, const std::string& afterWhat) {
    ASSERT_TRUE(waitForState([&](const json& s) { return findView(s, match).has_value(); }, what));
    click(centre((*findView(state_, match))["frame"]));
    ASSERT_TRUE(waitForState(after, afterWhat + " after a click on " + what));
  }

  // Clicks Improve, then waits for `improved` in its panel with Apply offered.
  void improveAndAwait(const std::string& improved) {
    clickView(
        [](const json& v) { return hasText(v, "Improve"); }, "Improve",
        [&](const json& s) {
          return findView(s, [&](const json& v) { return hasText(v, improved); }).has_value() &&
                 s["outlets"].contains("btnApplyResult");
        },
        "the improved text in the panel");
  }

  // Clicks the view of an outlet (waiting for it to be on screen), then waits for `after`.
  void clickOutlet(const std::string& name, const std::function<bool(const json&)>& after,
                   const std::string& afterWhat) {
    ASSERT_TRUE(waitForState([&](const json& s) { return s["outlets"].contains(name); },
                             name + " on screen"));
    click(centre(state_["outlets"][name]));
    ASSERT_TRUE(waitForState(after, afterWhat + " after a click on " + name));
  }

  // Clicks a key and waits for the document to change.
  void clickKey(const std::function<bool(const json&)>& match, const std::string& what) {
    std::string before = document();
    clickView(
        match, what, [&](const json& s) { return s.value("document", "") != before; },
        "a change of the document");
  }

  // Types one character the way a person would: shift when the keys show the other case, the
  // layout keys to reach a digit, then the key.
  void typeCharacter(const std::string& c) {
    bool letter = c.size() == 1 && std::isalpha(static_cast<unsigned char>(c[0]));
    bool digit = c.size() == 1 && std::isdigit(static_cast<unsigned char>(c[0]));
    if (c == " ") {
      clickKey([](const json& v) { return hasTag(v, KeyType::space); }, "space");
      return;
    }
    auto keyShowing = [&](const std::string& title) {
      return [title](const json& s) {
        for (const auto& v : s["views"])
          if (hasTitle(v, title)) return true;
        return false;
      };
    };
    if (letter) {
      std::string lower(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c[0]))));
      std::string upper(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c[0]))));
      if (!keyShowing(lower)(state_) && !keyShowing(upper)(state_)) {
        clickView([](const json& v) { return hasTag(v, KeyType::letters); }, "ABC",
                  [&](const json& s) { return keyShowing(lower)(s) || keyShowing(upper)(s); },
                  "the letters");
      }
      // The shift key when the keys show the other case. From the one-shot shift (the
      // automatic one) a tap gives caps lock, and a tap on caps lock small letters again.
      bool capital = c == upper;
      auto shiftKey = [](const json& v) {
        return hasTag(v, KeyType::shift) || hasTag(v, KeyType::capsLock);
      };
      for (int taps = 0; taps < 2 && capital != keyShowing(upper)(state_); ++taps) {
        json before = findView(state_, shiftKey).value_or(json());
        bool upperBefore = keyShowing(upper)(state_);
        clickView(
            shiftKey, "shift",
            [&](const json& s) {
              return findView(s, shiftKey).value_or(json()) != before ||
                     keyShowing(upper)(s) != upperBefore;
            },
            "a change of shift");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForState(
            [&](const json& s) { return keyShowing(lower)(s) || keyShowing(upper)(s); },
            "the letters"));
      }
      ASSERT_EQ(capital, keyShowing(upper)(state_)) << "the keys show the wrong case for " << c;
      const std::string shown = keyShowing(upper)(state_) ? upper : lower;
      clickKey([shown](const json& v) { return hasTitle(v, shown); }, "the key " + shown);
      return;
    }
    if (!keyShowing(c)(state_)) {
      ASSERT_TRUE(digit) << "the test types letters, digits and spaces";
      clickView([](const json& v) { return hasTag(v, KeyType::numeric); }, "123", keyShowing(c),
                "the digits");
    }
    clickKey([c](const json& v) { return hasTitle(v, c); }, "the key " + c);
  }

  void typeText(const std::string& text) {
    for (char ch : text) {
      typeCharacter(std::string(1, ch));
      if (HasFatalFailure()) return;
    }
  }

  fs::path dir_;
  std::unique_ptr<DevAssistantServer> service_;
  ChildProcess::Environment env_;
  std::unique_ptr<ChildProcess> host_;
  std::string windowId_;
  json state_;
};

// The size, and that it is no single colour, of a picture taken from the X server.
struct Picture {
  int width = 0;
  int height = 0;
  bool uniform = true;
};
Picture readPicture(const fs::path& path) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    auto pixel = [&](int x, int y) {
      return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    };
    for (int y = 0; y < p.height && p.uniform; y += 7)
      for (int x = 0; x < p.width && p.uniform; x += 7) p.uniform = pixel(x, y) == pixel(0, 0);
  }
  cairo_surface_destroy(s);
  return p;
}

TEST_F(KeyboardHostEndToEndTest, TypingAnEmojiAndImprovingTheTextThroughTheWindow) {
  enableSoundAndHaptics();
  ASSERT_FALSE(HasFatalFailure());
  const fs::path finalShot = fs::path(KB_ARTIFACTS_DIR) / "keyboard-host-end-to-end.png";
  std::error_code ec;
  fs::remove(finalShot, ec);
  // The host app already holds a sentence that wants improving.
  startHost({"--document", "it was sunny.  |", "--screenshot", finalShot.string()});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(state_["screen"], json({390.0, 844.0}));

  // A sentence with capitals (one from the automatic shift, one typed on shift), a digit from
  // the other layout, and a slip mended with delete.
  typeText("My cat");
  ASSERT_FALSE(HasFatalFailure());
  clickKey([](const json& v) { return hasTitle(v, "z"); }, "z");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(document(), "it was sunny.  My catz|");
  clickKey([](const json& v) { return hasTag(v, KeyType::delete_); }, "delete");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(document(), "it was sunny.  My cat|");
  typeText(" has 2 Toys ");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(document(), "it was sunny.  My cat has 2 Toys |");

  // The key clicks reached SDL's audio (here a file) and the key taps flashed.
  EXPECT_GT(state_.value("soundsPlayed", 0), 0);
  EXPECT_GT(state_.value("hapticTaps", 0), 0);
  EXPECT_NE(readFile(dir_ / "audio.raw").find_first_not_of('\0'), std::string::npos)
      << "only silence was played";

  // An emoji from the emoji keyboard, then back to the keys.
  const std::string emoji = "\xF0\x9F\x98\x80";  // grinning face
  auto emojiShown = [&](const json& s) {
    return findView(s, [&](const json& v) { return hasTitle(v, emoji); }).has_value();
  };
  clickView([](const json& v) { return hasTag(v, KeyType::emoji); }, "the emoji key", emojiShown,
            "the emoji keyboard");
  ASSERT_FALSE(HasFatalFailure());
  clickKey([&](const json& v) { return hasTitle(v, emoji); }, "the emoji");
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = "it was sunny.  My cat has 2 Toys " + emoji;
  EXPECT_EQ(document(), before + "|");
  clickView([](const json& v) { return hasTitle(v, "ABC"); }, "ABC",
            [&](const json& s) {
              return !emojiShown(s) && findView(s, [](const json& v) {
                                         return hasTag(v, KeyType::space);
                                       }).has_value();
            },
            "the keys");
  ASSERT_FALSE(HasFatalFailure());

  // Improve: the answer streams into the panel; applied, it replaces the text before the cursor.
  const std::string improved = DevAssistantAnswer::tidy(before);
  ASSERT_EQ(improved, "It was sunny. My cat has 2 Toys " + emoji);
  clickView([](const json& v) { return hasText(v, "Improve"); }, "Improve",
            [&](const json& s) {
              return findView(s, [&](const json& v) { return hasText(v, improved); }).has_value() &&
                     s["outlets"].contains("btnApplyResult");
            },
            "the improved text in the panel");
  ASSERT_FALSE(HasFatalFailure());
  const fs::path windowShot = fs::path(KB_ARTIFACTS_DIR) / "keyboard-host-improve-window.png";
  fs::remove(windowShot, ec);
  ASSERT_EQ(runProgram({"import", "-window", windowId_, windowShot.string()}), 0);
  Picture picture = readPicture(windowShot);
  EXPECT_EQ(picture.width, 390);
  EXPECT_EQ(picture.height, 844);
  EXPECT_FALSE(picture.uniform) << "the window shows nothing";

  clickOutlet(
      "btnApplyResult", [&](const json& s) { return s.value("document", "") == improved + "|"; },
      "the improved text in the document");
  ASSERT_FALSE(HasFatalFailure());

  // The host's own field: a click puts its cursor before the first character, the computer's
  // keyboard types there, and a click past the end puts the cursor back at the end.
  click({30, 40});
  ASSERT_TRUE(waitForState([](const json& s) { return s.value("document", "").front() == '|'; },
                           "the cursor at the start"));
  ASSERT_EQ(runProgram({"xdotool", "type", "Oh, "}), 0);
  ASSERT_TRUE(
      waitForState([&](const json& s) { return s.value("document", "") == "Oh, |" + improved; },
                   "typed text in the field"));
  pressKeys("BackSpace");
  ASSERT_TRUE(
      waitForState([&](const json& s) { return s.value("document", "") == "Oh,|" + improved; },
                   "a character deleted in the field"));
  click({370, 500});
  ASSERT_TRUE(
      waitForState([&](const json& s) { return s.value("document", "") == "Oh," + improved + "|"; },
                   "the cursor at the end"));
  const std::string edited = "Oh," + improved;

  // The window's title names the assistant service in use.
  EXPECT_NE(programOutput({"xdotool", "getwindowname", windowId_}).find(service_->chatUrl()),
            std::string::npos);

  // Rotated by the shortcut, the keyboard takes the landscape width and still types.
  pressKeys("ctrl+r");
  ASSERT_TRUE(waitForState(
      [](const json& s) {
        return s["screen"] == json({844.0, 390.0}) && s["windowSize"] == json({844, 390});
      },
      "landscape"));
  typeText(" ok");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(document(), edited + " ok|");

  // Quitting prints the document and leaves the last frame as a picture.
  EXPECT_EQ(stopHost(), 0);
  EXPECT_NE(hostLog().find("document: " + edited + " ok|"), std::string::npos) << hostLog();
  Picture last = readPicture(finalShot);
  EXPECT_EQ(last.width, 844 * 3);
  EXPECT_EQ(last.height, 390 * 3);
}

// What the keyboard prints (each request with the user's text, each piece of the answer, the
// space key's width) goes to a log that only the user can read, in the run's folder; the terminal
// has the host's own lines, the log's path among them, once.
TEST_F(KeyboardHostEndToEndTest, TheKeyboardsOwnLinesGoToAPrivateLogNotTheTerminal) {
  const std::string draft = "my secret draft about the merger";
  startHost({"--document", draft + "|"});
  ASSERT_FALSE(HasFatalFailure());
  const std::string improved = DevAssistantAnswer::tidy(draft);
  improveAndAwait(improved);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(stopHost(), 0);

  const std::string terminal = hostLog();
  const std::string intro = "keyboard-host: the keyboard's log is ";
  const auto at = terminal.find(intro);
  ASSERT_NE(at, std::string::npos) << terminal;
  EXPECT_EQ(terminal.find(intro, at + 1), std::string::npos) << "said once:\n" << terminal;
  const auto start = at + intro.size();
  const fs::path log = terminal.substr(start, terminal.find('\n', start) - start);
  EXPECT_EQ(log, dir_ / "logs" / "keyboard-1.log");
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms(0600));
  const std::string logged = readFile(log);
  for (const std::string line :
       {"Extracted content: ", "Free form width for space button", "\"role\":\""}) {
    EXPECT_NE(logged.find(line), std::string::npos) << line << " is not in the log:\n" << logged;
    EXPECT_EQ(terminal.find(line), std::string::npos) << line << " is on the terminal:\n"
                                                      << terminal;
  }
  EXPECT_NE(logged.find(draft), std::string::npos) << logged;
  // The host's own last line stays on the terminal.
  EXPECT_NE(terminal.find("document: " + draft + "|"), std::string::npos) << terminal;
}

// The field changed from the computer's keyboard between the answer and Apply: the answer takes
// the place of the text it was made from, and what was typed since stays, once.
TEST_F(KeyboardHostEndToEndTest, TextTypedOnTheComputersKeyboardBeforeApplyIsKept) {
  const std::string draft = "some text";
  startHost({"--document", draft + "|"});
  ASSERT_FALSE(HasFatalFailure());
  const std::string improved = DevAssistantAnswer::tidy(draft);
  improveAndAwait(improved);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(runProgram({"xdotool", "type", " PLUS"}), 0);
  ASSERT_TRUE(waitForState(
      [&](const json& s) { return s.value("document", "") == draft + " PLUS|"; }, "typed text"));
  clickOutlet(
      "btnApplyResult",
      [&](const json& s) { return s.value("document", "") == improved + " PLUS|"; },
      "the answer in place of the text it was made from");
  ASSERT_FALSE(HasFatalFailure());
}

// A person typing fast: one click every 40 ms, the button down 5 ms, planned from where the keys
// were seen. Every press acts when it lands, so the layout and shift keys are never overtaken.
TEST_F(KeyboardHostEndToEndTest, ASentenceClickedFortyMillisecondsApartIsTypedExactly) {
  startHost({"--document", "|"});
  ASSERT_FALSE(HasFatalFailure());
  using Keys = std::map<std::string, Point>;
  auto keysOnScreen = [&](const json& state) {
    Keys keys;
    for (const auto& v : state["views"]) {
      if (!v.contains("tag")) continue;
      if (hasTag(v, KeyType::character) && v["title"].is_string()) {
        std::string title = v["title"];
        if (title.size() == 1)
          title[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[0])));
        keys[title] = centre(v["frame"]);
      }
      for (auto [kind, name] : {std::pair{KeyType::space, "space"},
                                {KeyType::shift, "shift"},
                                {KeyType::numeric, "123"},
                                {KeyType::letters, "ABC"}})
        if (hasTag(v, kind)) keys[name] = centre(v["frame"]);
    }
    return keys;
  };
  const Keys letters = keysOnScreen(state_);
  ASSERT_TRUE(letters.count("123") && letters.count("shift") && letters.count("a"));
  clickView([](const json& v) { return hasTag(v, KeyType::numeric); }, "123",
            [](const json& s) {
              for (const auto& v : s["views"])
                if (hasTitle(v, "8")) return true;
              return false;
            },
            "the digits");
  const Keys numbers = keysOnScreen(state_);
  clickView([](const json& v) { return hasTag(v, KeyType::letters); }, "ABC",
            [](const json& s) {
              for (const auto& v : s["views"])
                if (hasTitle(v, "D")) return true;
              return false;
            },
            "the letters, shifted");
  ASSERT_FALSE(HasFatalFailure());

  const std::string sentence =
      "Dear Sam, I have 3 tickets for the show on Friday at 8:30. Can you come? We could eat "
      "first, maybe at 7.";
  std::vector<Point> taps;
  bool shift = true, inNumbers = false;
  char previous = 0;
  for (char c : sentence) {
    const std::string key(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (c == ' ') {
      taps.push_back((inNumbers ? numbers : letters).at("space"));
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      if (inNumbers) taps.push_back(numbers.at("ABC"));
      inNumbers = false;
      const bool upper = std::isupper(static_cast<unsigned char>(c));
      ASSERT_FALSE(shift && !upper) << "the sentence needs no small letter after shift";
      if (upper && !shift) taps.push_back(letters.at("shift"));
      taps.push_back(letters.at(key));
      shift = false;
    } else {
      if (!inNumbers) taps.push_back(letters.at("123"));
      inNumbers = true;
      ASSERT_TRUE(numbers.count(key)) << key;
      taps.push_back(numbers.at(key));
      if (c == '.' && !std::isdigit(static_cast<unsigned char>(previous))) shift = true;
    }
    previous = c;
  }
  std::vector<std::string> argv = {"xdotool"};
  for (const Point& p : taps) {
    for (const std::string& arg :
         {std::string("mousemove"), std::string("--window"), windowId_, std::to_string(p.x),
          std::to_string(p.y), std::string("mousedown"), std::string("1"), std::string("sleep"),
          std::string("0.005"), std::string("mouseup"), std::string("1"), std::string("sleep"),
          std::string("0.035")})
      argv.push_back(arg);
  }
  ASSERT_EQ(runProgram(argv), 0);
  EXPECT_TRUE(waitForState([&](const json& s) { return s.value("document", "") == sentence + "|"; },
                           "the sentence, exactly"));
}

// The general pasteboard on the system clipboard keeps text, and an empty text apart from none.
TEST_F(KeyboardHostEndToEndTest, TheGlobeKeyAndTheAppButtonShowANoticeInTheHostsPart) {
  startHost();
  ASSERT_FALSE(HasFatalFailure());
  auto notice = [](const std::string& start) {
    return [start](const json& s) { return s.value("notice", "").rfind(start, 0) == 0; };
  };
  clickView([](const json& v) { return hasTag(v, KeyType::selectKeyboard); }, "the globe key",
            notice("Next keyboard"), "the next-keyboard notice");
  // Exactly what was opened, as the README quotes it.
  clickOutlet(
      "btnHideOptions", [](const json& s) { return s.value("notice", "") == "Opened openApp://"; },
      "the opened notice");
  // Brief: it goes again by itself.
  EXPECT_TRUE(waitForState([](const json& s) { return s.value("notice", "x").empty(); },
                           "the notice to go"));
}

TEST_F(KeyboardHostEndToEndTest, TheSystemClipboardHoldsThePasteboardText) {
  for (const char* bus : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
    ::setenv(bus, kNoBus, 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    SystemClipboard clipboard;
    EXPECT_EQ(clipboard.readString(), std::nullopt);
    clipboard.writeString("caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(clipboard.readString(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    clipboard.writeString(std::string());
    EXPECT_EQ(clipboard.readString(), "");
    clipboard.writeString(std::nullopt);
    EXPECT_EQ(clipboard.readString(), std::nullopt);
  }
  SDL_Quit();
}

}  // namespace
