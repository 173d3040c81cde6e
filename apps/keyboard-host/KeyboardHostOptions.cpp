#include "apps/keyboard-host/KeyboardHostOptions.h"

#include <charconv>
#include <cmath>

namespace {

constexpr double kMaxScreenSide = 10000;

// Every option takes a value.
constexpr const char* kOptions[] = {"--principal", "--screen",     "--scale", "--window-scale",
                                    "--document",  "--appearance", "--state", "--screenshot"};

bool isOption(const std::string& arg) {
  for (const char* option : kOptions)
    if (arg == option) return true;
  return false;
}

std::optional<double> parseNumber(const std::string& text) {
  double value = 0;
  auto end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<CGSize> parseSize(const std::string& text) {
  auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  auto w = parseNumber(text.substr(0, x));
  auto h = parseNumber(text.substr(x + 1));
  if (!w || !h || *w <= 0 || *h <= 0 || *w > kMaxScreenSide || *h > kMaxScreenSide)
    return std::nullopt;
  return CGSize{*w, *h};
}

}  // namespace

const char* keyboardHostUsage() {
  return "usage: keyboard-host [--principal NAME] [--screen WxH] [--scale S] [--window-scale F]\n"
         "                     [--document \"before|after\"] [--appearance light|dark]\n"
         "                     [--state FILE] [--screenshot FILE.png]\n"
         "KEYBOARD_PRINCIPAL_CLASS also names the principal class.\n"
         "Shows a text field and the keyboard below it; the mouse touches the keys.\n"
         "Keys: Ctrl+R rotates, Ctrl+D switches light/dark, Ctrl+S saves a screenshot,\n"
         "Ctrl+C/Ctrl+V/Ctrl+A copy, paste and select in the field, Ctrl+Q quits.\n"
         "Screenshots go to $KEYBOARD_HOST_SCREENSHOT_DIR, else $XDG_PICTURES_DIR/keyboard-host,\n"
         "else ~/Pictures/keyboard-host; each one's path is printed.\n";
}

std::optional<KeyboardHostOptions> parseKeyboardHostOptions(const std::vector<std::string>& args,
                                                            std::string& error) {
  KeyboardHostOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) {
      error = "unexpected argument '" + arg + "'";
      return std::nullopt;
    }
    if (!isOption(arg)) {
      error = "unknown option " + arg;
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = arg + " needs a value";
      return std::nullopt;
    }
    const std::string& value = args[++i];
    if (arg == "--principal") {
      if (value.empty()) {
        error = "--principal needs a class name";
        return std::nullopt;
      }
      options.principalClass = value;
    } else if (arg == "--screen") {
      auto size = parseSize(value);
      if (!size) {
        error = "--screen takes WxH in points (such as 390x844), not '" + value + "'";
        return std::nullopt;
      }
      options.screenSize = *size;
    } else if (arg == "--scale" || arg == "--window-scale") {
      auto n = parseNumber(value);
      if (!n || *n <= 0 || *n > 10) {
        error = arg + " takes a number above 0 and at most 10, not '" + value + "'";
        return std::nullopt;
      }
      (arg == "--scale" ? options.scale : options.windowScale) = *n;
    } else if (arg == "--document") {
      options.document = value;
    } else if (arg == "--appearance") {
      if (value == "light") {
        options.appearance = UIKeyboardAppearance::Light;
      } else if (value == "dark") {
        options.appearance = UIKeyboardAppearance::Dark;
      } else {
        error = "--appearance is light or dark, not '" + value + "'";
        return std::nullopt;
      }
    } else if (arg == "--state") {
      options.statePath = value;
    } else if (arg == "--screenshot") {
      options.screenshotPath = value;
    }
  }
  return options;
}

std::filesystem::path keyboardHostScreenshotFolder(const char* (*getenv)(const char*)) {
  auto set = [&](const char* name) -> const char* {
    const char* value = getenv(name);
    return value && *value ? value : nullptr;
  };
  if (const char* dir = set("KEYBOARD_HOST_SCREENSHOT_DIR")) return dir;
  if (const char* pictures = set("XDG_PICTURES_DIR"))
    return std::filesystem::path(pictures) / "keyboard-host";
  if (const char* home = set("HOME"))
    return std::filesystem::path(home) / "Pictures" / "keyboard-host";
  return std::filesystem::path("keyboard-host-screenshots");
}

std::filesystem::path nextScreenshotPath(const std::filesystem::path& folder) {
  for (int n = 1;; ++n) {
    auto path = folder / ("keyboard-host-" + std::to_string(n) + ".png");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return path;
    if (ec) return path;
  }
}
