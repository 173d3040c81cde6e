/*
 * Parses the command line, then either runs a script of steps against a hosted keyboard, hands off
 * to the defaults subcommand, or prints help. `run` goes in a fixed order. It reads the options,
 * loads the script text, and parses every step. It checks the `type` texts. Only then does it
 * start the host. The steps then run in order, and the first failure stops them. The opened URLs
 * and the final document text are printed whether or not a step failed. Exit status 2 covers bad
 * arguments, a bad script, a host that would not start and a failed step.
 */
#include "apps/keyboard-cli/KeyboardCli.h"

#include <cstdlib>
#include <fstream>
#include <optional>

#include "apps/driver/KeyboardDriver.h"
#include "apps/keyboard-cli/CliScript.h"
#include "apps/keyboard-cli/DefaultsCommand.h"
#include "apps/options/AppOptions.h"
#include "platform/foundation/BoundedFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/host/Host.h"
#include "platform/uikit/UIPasteboard.h"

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

constexpr TimeInterval kDefaultTapInterval = KeyboardDriver::kDefaultTapInterval;
// The press length is capped at half the tap interval in `runCommand`, so each press ends before
// the next tap begins.
constexpr TimeInterval kTapDuration = 0.05;

// A script is a list of steps a person wrote; a larger file (or a device) is not one.
constexpr std::size_t kMaxScriptBytes = std::size_t(1) << 20;

// These fields collect what `readRunOptions` finds. `script` holds the joined `-e` steps and
// `scriptFile` holds the `--script` path. At most one of them is set.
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
  // Each `-e` value is kept separately and joined after parsing, because any number of `-e`
  // options may be given.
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
               // parseCliSeconds accepts 0, but a zero interval is rejected here. "80ms" becomes
               // 0.08.
               if (!t || *t <= 0)
                 return "--tap-interval needs a time such as 0.08 or 80ms, not '" + value + "'";
               o.tapInterval = *t;
               return {};
             })
      .value("--script",
             [&](const std::string& value) -> std::string {
               // `--script` is refused after an earlier `--script` or any `-e`. `-e` is refused
               // after `--script`. Together these keep the two sources exclusive in either order.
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
    // Each `-e` value ends with a line break, and the script parser ends a step at a line break.
    // So `-e "tap a" -e "type hi"` becomes "tap a\ntype hi\n", which is two steps.
    for (const auto& s : inline_) all += s + "\n";
    o.script = all;
  }
  return {};
}

// Runs the steps of a script on the driver, which plays a person at the keyboard.
class CliRunner {
 public:
  CliRunner(Host& host, std::ostream& out, TimeInterval tapInterval)
      : host_(host), out_(out), driver_(host, tapInterval) {}

  // What a step would fail on before anything runs; empty when it can run.
  static std::string check(const CliStep& step) {
    // Only `type` steps are checked in advance, against what the driver can type. Every other step
    // shows its errors only when it runs.
    if (step.kind != CliStep::Kind::type) return {};
    return KeyboardDriver::checkTypable(step.text);
  }

  std::string run(const CliStep& step) {
    using Kind = CliStep::Kind;
    // Each step maps to one driver or host call. An empty returned string means the step
    // succeeded. `tap` and `hold` differ only in the press length: none means a plain tap.
    switch (step.kind) {
      case Kind::tap:
        return driver_.press(step.name, std::nullopt);
      case Kind::hold:
        return driver_.press(step.name, step.seconds);
      case Kind::type:
        return driver_.type(step.text);
      case Kind::touch:
        return driver_.touch(step.point);
      case Kind::option:
        return driver_.option(step.name);
      case Kind::pick:
        return driver_.pick(step.name, step.text);
      case Kind::pasteboard:
        // The pasteboard is set directly, not through the driver, so no key is pressed. The text
        // is there for a later step to paste.
        UIPasteboard::generalPasteboard()->setString(step.text);
        return {};
      case Kind::wait:
        host_.runFor(step.seconds);
        return {};
      case Kind::awaitText:
        return driver_.awaitText(step.name, step.seconds);
      case Kind::rotate:
        return host_.rotate(step.size);
      case Kind::print:
        return print(step.name);
      case Kind::screenshot:
        if (!host_.screenshot(step.name)) return "could not write " + step.name;
        return {};
    }
    // Reached only for a kind value outside the listed enumerators.
    return "unknown step";
  }

 private:
  std::string print(const std::string& what) {
    // The words "document" and "visible" are checked before outlet names, so an outlet with either
    // name cannot be printed by name.
    if (what == "document") {
      out_ << "document: " << host_.documentText() << "\n";
    } else if (what == "visible") {
      out_ << "visible:";
      for (const auto& name : host_.visibleOutletNames()) out_ << " " << name;
      out_ << "\n";
    } else {
      auto view = host_.viewForOutlet(what);
      if (!view) return "no outlet is called '" + what + "'";
      // An empty outer result means the view shows no text at all, and is an error. An empty inner
      // value prints as an empty string.
      auto text = KeyboardDriver::textOf(*view);
      if (!text) return "'" + what + "' shows no text";
      out_ << what << ": " << text->value_or("") << "\n";
    }
    // Flushed on every print, so the output appears before any later step that waits or fails.
    out_.flush();
    return {};
  }

  Host& host_;
  std::ostream& out_;
  KeyboardDriver driver_;
};

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  RunOptions options;
  std::string problem = readRunOptions(args, options);
  if (!problem.empty()) return usageError(err, problem);

  std::string script;
  // With neither `--script` nor `-e`, the empty script is parsed as it is.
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
  // Every step is checked before the host starts. This way a bad `type` text in step 5 fails at
  // once, before steps 1 to 4 change anything.
  for (const auto& step : steps) {
    std::string wrong = CliRunner::check(step);
    if (!wrong.empty()) {
      err << "keyboard-cli: step " << step.number << " (" << step.source << "): " << wrong << "\n";
      return 2;
    }
  }

  // A `--principal` given on the command line wins. The environment variable is used only when the
  // option is missing and the variable is set and not empty.
  if (!options.settings.principalClass) {
    if (const char* env = std::getenv("KEYBOARD_PRINCIPAL_CLASS"); env && *env)
      options.settings.principalClass = std::string(env);
  }
  // Example: `--tap-interval 80ms` gives min(0.05, 0.04) = 0.04 s, and an interval of 0.2 s gives
  // 0.05 s.
  options.settings.tapDuration = std::min(kTapDuration, options.tapInterval / 2);

  Host host(options.settings);
  std::string failure = host.start();
  if (!failure.empty()) {
    err << "keyboard-cli: " << failure << "\n";
    return 2;
  }
  CliRunner runner(host, out, options.tapInterval);
  int status = 0;
  // Steps run in script order. `break` stops at the first failure, but control still reaches the
  // reports below.
  for (const auto& step : steps) {
    std::string wrong = runner.run(step);
    if (!wrong.empty()) {
      err << "keyboard-cli: step " << step.number << " (" << step.source << "): " << wrong << "\n";
      status = 2;
      break;
    }
  }
  // Each URL open is listed, including refused ones, along with whether it went through the
  // extension context or the application.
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
  // `rest` drops the command word, so each subcommand sees only its own arguments.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "run") return runCommand(rest, out, err);
  if (command == "defaults") return runDefaultsCommand(rest, out, err);
  if (command == "-h" || command == "--help" || command == "help") {
    out << kUsage << kOptionsHelp << cliStepsHelp();
    return 0;
  }
  return usageError(err, "unknown command '" + command + "'");
}
