#include "apps/keyboard-cli/KeyboardCli.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "apps/keyboard-cli/CliScript.h"
#include "apps/keyboard-cli/DefaultsCommand.h"
#include "apps/keyboard-cli/KeyTyper.h"
#include "apps/options/AppOptions.h"
#include "keyboard/KeyType.h"
#include "platform/foundation/BoundedFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextUtils.h"
#include "platform/host/Host.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr const char* kUsage =
    "usage: keyboard-cli run [--screen WxH] [--scale S] [--document \"before|after\"]\n"
    "                        [--appearance light|dark] [--no-switch-key] [--no-full-access]\n"
    "                        [--no-extension-context] [--open-fails] [--tap-interval T]\n"
    "                        [--principal NAME] [--script FILE | -e STEPS]\n"
    "       keyboard-cli defaults read DOMAIN [KEY]\n"
    "       keyboard-cli defaults write DOMAIN KEY -bool true|false | -string S | -int N | "
    "-float F\n"
    "       keyboard-cli defaults delete DOMAIN [KEY]\n";

// --help: the usage, then what the options, steps and values are.
constexpr const char* kOptionsHelp =
    "options of run:\n"
    "  --screen WxH                      the screen's size in points (390x844)\n"
    "  --scale S                         pixels per point of screenshots (3)\n"
    "  --document \"before|after\"        the host's text; '|' is the cursor\n"
    "  --appearance light|dark           the keyboard appearance the host asks for\n"
    "  --no-switch-key                   the host needs no globe key\n"
    "  --no-full-access                  the keyboard has no full access\n"
    "  --no-extension-context            the keyboard cannot open URLs\n"
    "  --open-fails                      opening a URL fails\n"
    "  --tap-interval T                  time between the taps of type (80ms)\n"
    "  --principal NAME                  the principal class (else $KEYBOARD_PRINCIPAL_CLASS,\n"
    "                                    else Info's NSExtensionPrincipalClass)\n"
    "  --script FILE | -e STEPS          the steps, from a file or the command line\n";

constexpr TimeInterval kDefaultTapInterval = 0.08;
constexpr TimeInterval kTapDuration = 0.05;
// await-text: the text counts as settled once it has not changed for this long.
constexpr TimeInterval kQuietPeriod = 1.0;
constexpr TimeInterval kPollInterval = 0.05;
// How many swipes a search through a list or a picker may take in each direction.
constexpr int kMaxSwipes = 200;
// The longest wait for a list or a wheel set gliding by a swipe to come to rest.
constexpr TimeInterval kGlideWait = 10;

// A script is a list of steps a person wrote; a larger file (or a device) is not one.
constexpr std::size_t kMaxScriptBytes = std::size_t(1) << 20;

struct RunOptions {
  Host::Settings settings;
  TimeInterval tapInterval = kDefaultTapInterval;
  std::optional<std::string> script;
  std::optional<std::string> scriptFile;
};

int usageError(std::ostream& err, const std::string& what) {
  err << "keyboard-cli: " << what << "\n" << kUsage;
  return 2;
}

// Reads the options of `run`. Returns an empty string, or what is wrong.
std::string readRunOptions(const std::vector<std::string>& args, RunOptions& o) {
  std::vector<std::string> inline_;
  OptionParser parser;
  parser.screen(o.settings.screenSize)
      .scale("--scale", o.settings.scale)
      .document(o.settings.document)
      .appearance(o.settings.keyboardAppearance)
      .principal(o.settings.principalClass)
      .flag("--no-switch-key", [&] { o.settings.needsInputModeSwitchKey = false; })
      .flag("--no-full-access", [&] { o.settings.hasFullAccess = false; })
      .flag("--no-extension-context", [&] { o.settings.hasExtensionContext = false; })
      .flag("--open-fails", [&] { o.settings.extensionContextOpensURLs = false; })
      .value("--tap-interval",
             [&](const std::string& value) -> std::string {
               auto t = parseCliSeconds(value);
               if (!t || *t <= 0)
                 return "--tap-interval needs a time such as 0.08 or 80ms, not '" + value + "'";
               o.tapInterval = *t;
               return {};
             })
      .value("--script",
             [&](const std::string& value) -> std::string {
               if (o.scriptFile || !inline_.empty()) return "give either --script or -e";
               o.scriptFile = value;
               return {};
             })
      .value("-e", [&](const std::string& value) -> std::string {
        if (o.scriptFile) return "give either --script or -e";
        inline_.push_back(value);
        return {};
      });
  if (std::string wrong = parser.parse(args); !wrong.empty()) return wrong;
  if (!inline_.empty()) {
    std::string all;
    for (const auto& s : inline_) all += s + "\n";
    o.script = all;
  }
  return {};
}

// Plays a person at the keyboard: finds what a step names on screen and touches it.
class CliRunner {
 public:
  CliRunner(Host& host, std::ostream& out, TimeInterval tapInterval)
      : host_(host), out_(out), tapInterval_(tapInterval) {}

  // What a step would fail on before anything runs; empty when it can run.
  static std::string check(const CliStep& step) {
    if (step.kind != CliStep::Kind::type) return {};
    auto graphemes = splitGraphemeClusters(step.text);
    if (!graphemes.validUtf8) return "the text is not UTF-8";
    for (const auto& g : graphemes.clusters) {
      if (!keyStrokeFor(g)) return "no key of any layout types \"" + g + "\"";
    }
    return {};
  }

  std::string run(const CliStep& step) {
    using Kind = CliStep::Kind;
    switch (step.kind) {
      case Kind::tap:
        return press(step.name, std::nullopt);
      case Kind::hold:
        return press(step.name, step.seconds);
      case Kind::type:
        return type(step.text);
      case Kind::touch:
        return touch(step.point);
      case Kind::option:
        return option(step.name);
      case Kind::pick:
        return pick(step.name, step.text);
      case Kind::pasteboard:
        UIPasteboard::generalPasteboard()->setString(step.text);
        return {};
      case Kind::wait:
        host_.runFor(step.seconds);
        return {};
      case Kind::awaitText:
        return awaitText(step.name, step.seconds);
      case Kind::rotate:
        return host_.rotate(step.size);
      case Kind::print:
        return print(step.name);
      case Kind::screenshot:
        if (!host_.screenshot(step.name)) return "could not write " + step.name;
        return {};
    }
    return "unknown step";
  }

 private:
  // A tap (or a hold) that keeps the taps tapInterval apart, start to start.
  // A touch on a view that something else covers would land on that other view: the step fails
  // instead of going on as if it had pressed the view. A container that takes the touch for the
  // view (a scroll view around a key) does not cover it.
  std::string touchView(const UIView& view, std::optional<TimeInterval> hold) {
    auto frame = host_.visibleFrame(view);
    if (!frame) return "it is not on screen";
    auto hit = host_.window()->hitTest(frame->center(), nullptr);
    if (!hit || (hit.get() != &view && !hit->isDescendantOfView(&view) &&
                 !view.isDescendantOfView(hit.get()))) {
      return std::string("it is covered by ") +
             (hit ? hit->className() : "nothing that takes touches");
    }
    ClockTime start = RunLoop::main().now();
    if (hold) {
      host_.holdView(view, *hold);
    } else {
      host_.tapView(view);
    }
    ClockTime next = start + toDuration(tapInterval_);
    ClockTime now = RunLoop::main().now();
    if (next > now) host_.runFor(toSeconds(next - now));
    return {};
  }

  std::vector<std::shared_ptr<UIButton>> characterKeys() const {
    std::vector<std::shared_ptr<UIButton>> keys;
    for (const auto& b : host_.visibleButtons()) {
      if (b->tag() == KeyType(KeyType::character).rawValue()) keys.push_back(b);
    }
    return keys;
  }

  std::shared_ptr<UIButton> keyOfKind(std::initializer_list<KeyType> kinds) const {
    for (const auto& b : host_.visibleButtons()) {
      for (KeyType k : kinds) {
        if (b->tag() == k.rawValue()) return b;
      }
    }
    return nullptr;
  }

  std::shared_ptr<UIButton> characterKey(const std::string& name) const {
    for (const auto& b : characterKeys()) {
      auto title = b->currentTitle();
      if (title && keyTitleMatches(*title, name)) return b;
    }
    return nullptr;
  }

  // The kinds a key name stands for; none for a character.
  static std::vector<KeyType> kindsNamed(const std::string& name) {
    if (name == "shift") return {KeyType::shift, KeyType::capsLock};
    if (name == "capsLock") return {KeyType::capsLock};
    if (name == "globe") return {KeyType::selectKeyboard};
    KeyType kind = KeyType::fromTitle(name);
    if (kind == KeyType::character) return {};
    return {kind};
  }

  // The visible button titled `name`, else the outlet of that name, else the key of that name.
  UIViewPtr find(const std::string& name, std::string& error) const {
    if (auto button = host_.visibleButtonWithTitle(name)) return button;
    auto outlet = host_.viewForOutlet(name);
    if (outlet && host_.isOnScreen(*outlet)) return outlet;
    auto kinds = kindsNamed(name);
    for (KeyType k : kinds) {
      if (auto key = keyOfKind({k})) return key;
    }
    if (kinds.empty()) {
      if (auto key = characterKey(name)) return key;
    }
    error =
        outlet ? "'" + name + "' is not on screen" : "nothing on screen is called '" + name + "'";
    return nullptr;
  }

  std::string press(const std::string& name, std::optional<TimeInterval> hold) {
    std::string error;
    auto view = find(name, error);
    if (!view) return error;
    if (auto covered = touchView(*view, hold); !covered.empty())
      return "'" + name + "' cannot be pressed: " + covered;
    return {};
  }

  std::string touch(const CGPoint& p) {
    CGRect bounds = host_.window()->bounds();
    if (!bounds.contains(p)) {
      std::ostringstream s;
      s << "(" << p.x << ", " << p.y << ") lies outside the keyboard of " << bounds.width() << "x"
        << bounds.height();
      return s.str();
    }
    ClockTime start = RunLoop::main().now();
    host_.tap(p);
    ClockTime next = start + toDuration(tapInterval_);
    ClockTime now = RunLoop::main().now();
    if (next > now) host_.runFor(toSeconds(next - now));
    return {};
  }

  bool keysShowLowerCase() const {
    for (const auto& b : characterKeys()) {
      auto title = b->currentTitle();
      if (title && title->size() == 1 && std::isupper(static_cast<unsigned char>((*title)[0])))
        return false;
    }
    return true;
  }

  std::optional<KeyboardState> currentLayout() const {
    std::vector<std::string> titles;
    for (const auto& b : characterKeys()) {
      if (auto t = b->currentTitle()) titles.push_back(*t);
    }
    return layoutShowing(titles);
  }

  std::string tapKind(std::initializer_list<KeyType> kinds, const std::string& what) {
    auto key = keyOfKind(kinds);
    if (!key) return "the " + what + " key is not on screen";
    if (auto error = touchView(*key, std::nullopt); !error.empty())
      return "the " + what + " key cannot be pressed: " + error;
    return {};
  }

  std::string type(const std::string& text) {
    for (const auto& g : splitGraphemeClusters(text).clusters) {
      auto stroke = keyStrokeFor(g);
      if (!stroke) return "no key of any layout types \"" + g + "\"";
      if (stroke->kind != KeyType::character) {
        std::string error = tapKind({stroke->kind}, std::string(stroke->kind.caseName()));
        if (!error.empty()) return error;
        continue;
      }
      auto layout = currentLayout();
      if (!layout) return "no keys are on screen to type \"" + g + "\"";
      KeyboardState target = stroke->layouts.front();
      for (KeyboardState l : stroke->layouts) {
        if (l == *layout) target = l;
      }
      for (KeyType sw : switchKeysBetween(*layout, target)) {
        std::string error = tapKind({sw}, std::string(sw.caseName()));
        if (!error.empty()) return error;
      }
      if (stroke->capital && keysShowLowerCase()) {
        std::string error = tapKind({KeyType::shift}, "shift");
        if (!error.empty()) return error;
      }
      auto key = characterKey(stroke->key);
      if (!key) return "the key \"" + stroke->key + "\" is not on screen";
      if (auto error = touchView(*key, std::nullopt); !error.empty())
        return "the key \"" + stroke->key + "\" cannot be pressed: " + error;
    }
    return {};
  }

  // Whether the view or one of its descendants on screen reads `title`.
  bool showsTitle(const UIViewPtr& view, const std::string& title) const {
    if (!host_.isOnScreen(*view)) return false;
    if (auto label = std::dynamic_pointer_cast<UILabel>(view)) {
      if (label->text() == title) return true;
    }
    if (auto button = std::dynamic_pointer_cast<UIButton>(view)) {
      if (button->currentTitle() == title) return true;
    }
    for (const auto& sub : view->subviews()) {
      if (showsTitle(sub, title)) return true;
    }
    return false;
  }

  // The list cell on screen that reads `title`, inside `list` when one is given.
  UIViewPtr cellTitled(const std::string& title, const UIView* list) const {
    for (const auto& v : host_.allViews()) {
      if (!std::dynamic_pointer_cast<UICollectionViewCell>(v)) continue;
      if (list && !v->isDescendantOfView(list)) continue;
      if (showsTitle(v, title)) return v;
    }
    return nullptr;
  }

  // One swipe across a list: `forward` brings the items after the visible ones into view.
  void swipe(const UICollectionView& list, bool forward) {
    auto frame = host_.visibleFrame(list);
    if (!frame) return;
    bool horizontal = list.flowLayout() ? list.flowLayout()->scrollDirection() ==
                                              UICollectionViewScrollDirection::horizontal
                                        : list.canScrollHorizontally();
    CGFloat sign = forward ? 1 : -1;
    CGPoint c = frame->center();
    CGPoint d =
        horizontal ? CGPoint{frame->width() / 3 * sign, 0} : CGPoint{0, frame->height() / 3 * sign};
    CGPoint from{c.x + d.x, c.y + d.y};
    CGPoint to{c.x - d.x, c.y - d.y};
    host_.touchDown(from);
    host_.touchMove(c);
    host_.touchMove(to);
    host_.touchUp(to);
    // A swipe that the machine made slowly enough to count as a flick glides; a person waits
    // for the list to rest before touching what it shows (a touch on it would only stop it).
    awaitRest([&list] { return list.isDecelerating(); });
  }

  void awaitRest(const std::function<bool()>& moving) {
    const ClockTime limit = RunLoop::main().now() + toDuration(kGlideWait);
    while (moving() && RunLoop::main().now() < limit) host_.runFor(kPollInterval);
  }

  std::string option(const std::string& title) {
    auto bar =
        std::dynamic_pointer_cast<UICollectionView>(host_.viewForOutlet("accessoryCollectionView"));
    if (bar && !host_.isOnScreen(*bar)) bar.reset();
    // The accessory bar's cell first, then any list's.
    UIViewPtr cell = bar ? cellTitled(title, bar.get()) : nullptr;
    if (!cell) cell = cellTitled(title, nullptr);
    if (!cell) {
      // Not in view: scroll the lists on screen, the accessory bar first, as a person would.
      std::vector<std::shared_ptr<UICollectionView>> lists;
      if (bar) lists.push_back(bar);
      for (const auto& v : host_.allViews()) {
        auto list = std::dynamic_pointer_cast<UICollectionView>(v);
        if (list && list != bar && host_.isOnScreen(*list)) lists.push_back(list);
      }
      for (const auto& list : lists) {
        for (bool forward : {true, false}) {
          for (int i = 0; i < kMaxSwipes && !cell; ++i) {
            CGPoint before = list->contentOffset();
            swipe(*list, forward);
            cell = cellTitled(title, list.get());
            if (list->contentOffset() == before) break;  // at the end
          }
          if (cell) break;
        }
        if (cell) break;
      }
    }
    if (!cell) return "no list cell on screen reads '" + title + "'";
    touchView(*cell, std::nullopt);
    return {};
  }

  std::string pick(const std::string& pickerName, const std::string& row) {
    auto view = host_.viewForOutlet(pickerName);
    if (!view) return "no outlet is called '" + pickerName + "'";
    auto picker = std::dynamic_pointer_cast<UIPickerView>(view);
    if (!picker) return "'" + pickerName + "' is not a picker";
    auto frame = host_.visibleFrame(*picker);
    if (!frame) return "'" + pickerName + "' is not on screen";
    auto rowOnScreen = [&]() -> UIViewPtr {
      for (const auto& v : host_.allViews()) {
        auto label = std::dynamic_pointer_cast<UILabel>(v);
        if (label && label->isDescendantOfView(picker.get()) && label->text() == row &&
            host_.isOnScreen(*label))
          return label;
      }
      return nullptr;
    };
    // A person turns the wheel until the row is in view, then touches it.
    for (bool down : {false, true}) {
      for (int i = 0; i < kMaxSwipes; ++i) {
        if (auto label = rowOnScreen()) {
          touchView(*label, std::nullopt);
          return {};
        }
        long before = picker->selectedRowInComponent(0);
        CGPoint from = frame->center();
        CGPoint to{from.x, from.y + (down ? 2 : -2) * picker->rowHeight()};
        host_.touchDown(from);
        host_.touchMove(to);
        host_.touchUp(to);
        awaitRest([&picker] { return picker->isSpinning(); });
        if (picker->selectedRowInComponent(0) == before) break;  // the wheel is at its end
      }
    }
    return "'" + pickerName + "' has no row '" + row + "'";
  }

  // The text a view shows: a label's, a button's title, else its "text" property.
  static std::optional<std::optional<std::string>> textOf(const UIView& view) {
    if (auto label = dynamic_cast<const UILabel*>(&view)) return label->text();
    if (auto button = dynamic_cast<const UIButton*>(&view)) return button->currentTitle();
    if (view.classInfo().findPropertyGetter("text")) {
      auto value = view.valueForKey("text");
      if (value && value->is_string()) return std::optional<std::string>(value->get<std::string>());
      return std::optional<std::string>();
    }
    return std::nullopt;
  }

  std::string awaitText(const std::string& name, TimeInterval limit) {
    auto view = host_.viewForOutlet(name);
    if (!view) return "no outlet is called '" + name + "'";
    auto text = textOf(*view);
    if (!text) return "'" + name + "' shows no text";
    ClockTime end = RunLoop::main().now() + toDuration(limit);
    ClockTime changed = RunLoop::main().now();
    // An empty text is not an answer yet: wait for something, then for it to settle.
    while (RunLoop::main().now() < end) {
      host_.runFor(kPollInterval);
      auto now = textOf(*view);
      if (now != text) {
        text = now;
        changed = RunLoop::main().now();
      }
      bool settled = RunLoop::main().now() - changed >= toDuration(kQuietPeriod);
      if (settled && text && *text && !(*text)->empty()) break;
    }
    return {};
  }

  std::string print(const std::string& what) {
    if (what == "document") {
      out_ << "document: " << host_.documentText() << "\n";
    } else if (what == "visible") {
      out_ << "visible:";
      for (const auto& name : host_.visibleOutletNames()) out_ << " " << name;
      out_ << "\n";
    } else {
      auto view = host_.viewForOutlet(what);
      if (!view) return "no outlet is called '" + what + "'";
      auto text = textOf(*view);
      if (!text) return "'" + what + "' shows no text";
      out_ << what << ": " << text->value_or("") << "\n";
    }
    out_.flush();
    return {};
  }

  Host& host_;
  std::ostream& out_;
  TimeInterval tapInterval_;
};

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  RunOptions options;
  std::string problem = readRunOptions(args, options);
  if (!problem.empty()) return usageError(err, problem);

  std::string script;
  if (options.scriptFile) {
    std::string why;
    auto text = readBoundedFile(*options.scriptFile, kMaxScriptBytes, why);
    if (!text) return usageError(err, "cannot read the script " + *options.scriptFile + ": " + why);
    script = std::move(*text);
  } else if (options.script) {
    script = *options.script;
  }
  std::vector<CliStep> steps;
  std::string error;
  if (!parseCliScript(script, steps, error)) {
    err << "keyboard-cli: " << error << "\n";
    return 2;
  }
  for (const auto& step : steps) {
    std::string wrong = CliRunner::check(step);
    if (!wrong.empty()) {
      err << "keyboard-cli: step " << step.number << " (" << step.source << "): " << wrong << "\n";
      return 2;
    }
  }

  if (!options.settings.principalClass) {
    if (const char* env = std::getenv("KEYBOARD_PRINCIPAL_CLASS"); env && *env)
      options.settings.principalClass = std::string(env);
  }
  options.settings.tapDuration = std::min(kTapDuration, options.tapInterval / 2);

  Host host(options.settings);
  std::string failure = host.start();
  if (!failure.empty()) {
    err << "keyboard-cli: " << failure << "\n";
    return 2;
  }
  CliRunner runner(host, out, options.tapInterval);
  int status = 0;
  for (const auto& step : steps) {
    std::string wrong = runner.run(step);
    if (!wrong.empty()) {
      err << "keyboard-cli: step " << step.number << " (" << step.source << "): " << wrong << "\n";
      status = 2;
      break;
    }
  }
  for (const auto& o : host.openedURLs()) {
    out << "opened: " << o.url << " ("
        << (o.via == Host::OpenedVia::extensionContext ? "extension context" : "application")
        << (o.opened ? ", opened" : ", refused") << ")\n";
  }
  out << "document: " << host.documentText() << "\n";
  out.flush();
  return status;
}

}  // namespace

int keyboardCliMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usageError(err, "a command is needed");
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "run") return runCommand(rest, out, err);
  if (command == "defaults") return runDefaultsCommand(rest, out, err);
  if (command == "-h" || command == "--help" || command == "help") {
    out << kUsage << kOptionsHelp << cliStepsHelp();
    return 0;
  }
  return usageError(err, "unknown command '" + command + "'");
}
