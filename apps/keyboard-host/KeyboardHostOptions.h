#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UITextDocumentProxy.h"

// What keyboard-host is started with:
//
//   keyboard-host [--principal NAME] [--screen WxH] [--scale S] [--window-scale F]
//                 [--document "before|after"] [--appearance light|dark]
//                 [--state FILE] [--screenshot FILE.png]
struct KeyboardHostOptions {
  // Replaces Info's principal class.
  std::optional<std::string> principalClass;
  CGSize screenSize{390, 844};
  // Pixels per point of the drawn frames (the phone's screen scale).
  double scale = 3;
  // Window pixels per point; the frames are scaled to the window.
  double windowScale = 1;
  std::string document;
  UIKeyboardAppearance appearance = UIKeyboardAppearance::Default;
  // After every frame: the document and what is on screen, as JSON (for automation).
  std::optional<std::string> statePath;
  // On exit: the last frame, as PNG.
  std::optional<std::string> screenshotPath;
  bool help = false;
};

const char* keyboardHostUsage();

// None, with what is wrong in `error`, for an unknown option or a bad value.
std::optional<KeyboardHostOptions> parseKeyboardHostOptions(const std::vector<std::string>& args,
                                                            std::string& error);

// Where Ctrl+S saves its screenshots: $KEYBOARD_HOST_SCREENSHOT_DIR, else
// $XDG_PICTURES_DIR/keyboard-host, else ~/Pictures/keyboard-host. `getenv` reads the environment.
std::filesystem::path keyboardHostScreenshotFolder(const char* (*getenv)(const char*));

// Where the keyboard's own log goes: $KEYBOARD_HOST_LOG_DIR, else
// $XDG_STATE_HOME/keyboard-host, else ~/.local/state/keyboard-host.
std::filesystem::path keyboardHostLogFolder(const char* (*getenv)(const char*));
