/*
 * Turns keyboard-host's command line into KeyboardHostOptions and picks the folders for
 * screenshots and for the keyboard's log. Each OptionParser builder call binds one option to a
 * field of a single options struct, and parse then fills those fields from the arguments. The
 * folder functions read the environment through the getenv they are given and try their variables
 * in a fixed order.
 */
#include "apps/keyboard-host/KeyboardHostOptions.h"

#include "apps/options/AppOptions.h"

const char* keyboardHostUsage() {
  return "usage: keyboard-host [--principal NAME] [--screen WxH] [--scale S] [--window-scale F]\n"
         "                     [--document \"before|after\"] [--appearance light|dark]\n"
         "                     [--state FILE] [--screenshot FILE.png]\n"
         "KEYBOARD_PRINCIPAL_CLASS also names the principal class.\n"
         "Shows a text field and the keyboard below it; the mouse touches the keys.\n"
         "Keys: Ctrl+R rotates, Ctrl+D switches light/dark, Ctrl+S saves a screenshot,\n"
         "Ctrl+C/Ctrl+V/Ctrl+A copy, paste and select in the field, Ctrl+Q quits.\n"
         "Screenshots go to $KEYBOARD_HOST_SCREENSHOT_DIR, else $XDG_PICTURES_DIR/keyboard-host,\n"
         "else ~/Pictures/keyboard-host; each one's path is printed.\n"
         "What the keyboard itself prints goes to a log readable only by you, in\n"
         "$KEYBOARD_HOST_LOG_DIR, else $XDG_STATE_HOME/keyboard-host, else\n"
         "~/.local/state/keyboard-host; its path is printed at the start.\n";
}

std::optional<KeyboardHostOptions> parseKeyboardHostOptions(const std::vector<std::string>& args,
                                                            std::string& error) {
  KeyboardHostOptions options;
  // For one optional path, keep makes a handler that stores the option's value there and returns
  // an empty string. It holds the path by reference, which is sound because options outlives the
  // parse.
  auto keep = [](std::optional<std::string>& path) {
    return [&path](const std::string& value) {
      path = value;
      return std::string();
    };
  };
  OptionParser parser;
  parser.principal(options.principalClass)
      .screen(options.screenSize)
      .scale("--scale", options.scale)
      .scale("--window-scale", options.windowScale)
      .document(options.document)
      .appearance(options.appearance)
      .value("--state", keep(options.statePath))
      .value("--screenshot", keep(options.screenshotPath))
      .flag("--help", [&] { options.help = true; })
      .flag("-h", [&] { options.help = true; });
  error = parser.parse(args);
  // A non-empty error from parse drops the partly filled options.
  if (!error.empty()) return std::nullopt;
  return options;
}

std::filesystem::path keyboardHostScreenshotFolder(const char* (*getenv)(const char*)) {
  // An unset variable and one set to the empty string are treated alike, so
  // KEYBOARD_HOST_SCREENSHOT_DIR="" falls through to XDG_PICTURES_DIR.
  auto set = [&](const char* name) -> const char* {
    const char* value = getenv(name);
    return value && *value ? value : nullptr;
  };
  // The override is used as given, with no keyboard-host subfolder appended, unlike the later
  // choices.
  if (const char* dir = set("KEYBOARD_HOST_SCREENSHOT_DIR")) return dir;
  if (const char* pictures = set("XDG_PICTURES_DIR"))
    return std::filesystem::path(pictures) / "keyboard-host";
  if (const char* home = set("HOME"))
    return std::filesystem::path(home) / "Pictures" / "keyboard-host";
  // With no usable HOME either, this is a relative folder in the current directory. For example,
  // with only HOME=/home/u set, the result is /home/u/Pictures/keyboard-host.
  return std::filesystem::path("keyboard-host-screenshots");
}

std::filesystem::path keyboardHostLogFolder(const char* (*getenv)(const char*)) {
  auto set = [&](const char* name) -> const char* {
    const char* value = getenv(name);
    return value && *value ? value : nullptr;
  };
  // The same order as for screenshots, so KEYBOARD_HOST_LOG_DIR is also taken verbatim.
  if (const char* dir = set("KEYBOARD_HOST_LOG_DIR")) return dir;
  if (const char* state = set("XDG_STATE_HOME"))
    return std::filesystem::path(state) / "keyboard-host";
  if (const char* home = set("HOME"))
    return std::filesystem::path(home) / ".local" / "state" / "keyboard-host";
  return std::filesystem::path("keyboard-host-logs");
}
