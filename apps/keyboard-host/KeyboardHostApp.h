#pragma once

#include <cairo.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "apps/keyboard-host/ClickSound.h"
#include "apps/keyboard-host/HostTextField.h"
#include "apps/keyboard-host/KeyboardHostOptions.h"
#include "platform/foundation/Clock.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/render/RenderedImage.h"
#include "platform/render/Renderer.h"

class Host;
class SystemClipboard;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

// keyboard-host: an SDL window that plays a phone app with a text field, and the keyboard below
// it. The keyboard runs on the main run loop with the steady clock; the loop waits for SDL events
// no longer than the next timer (or the next animation frame), so throttles, long presses and
// streamed answers proceed while the window is idle. Mouse presses on the keyboard are touches
// (press, hold, drag, release) and the mouse wheel scrolls the list under the pointer; the field
// takes clicks (cursor, drag to select) and the physical keyboard. The general pasteboard is the
// system clipboard, key clicks are played through SDL audio and haptic taps are shown as a short
// flash of the pressed key.
class KeyboardHostApp {
 public:
  explicit KeyboardHostApp(KeyboardHostOptions options);
  ~KeyboardHostApp();
  KeyboardHostApp(const KeyboardHostApp&) = delete;
  KeyboardHostApp& operator=(const KeyboardHostApp&) = delete;

  // Opens the window, starts the keyboard and runs until the window is closed, Ctrl+Q, SIGINT or
  // SIGTERM. Returns the exit status: 0, or 1 when the window or the keyboard cannot start (with
  // a message on standard error). Prints "document: <before>|<after>" at the end.
  int run();

 private:
  bool openWindow();
  void closeWindow();
  void installHooks();
  void removeHooks();

  void handle(const SDL_Event& event);
  void handleKey(const SDL_Event& event);
  void mouseDown(const CGPoint& point);
  void mouseMoved(const CGPoint& point);
  void mouseUp(const CGPoint& point);
  // Scrolls the list or turns the picker wheel under the pointer.
  void mouseWheel(const SDL_Event& event);
  void rotate();
  void toggleAppearance();
  void flashPressedKey();
  bool saveScreenshot(const std::string& path);
  // Ctrl+S: a new numbered file in the screenshot folder.
  void saveNumberedScreenshot();
  // Sends what the keyboard prints (standard output) to a log file of the user's; the host's own
  // lines go to console_ from then on.
  void startKeyboardLog();
  // One of the host's own lines, on the terminal.
  void say(const std::string& line);

  // Window pixels to window points, and keyboard points to window pixels.
  CGPoint toPoints(int x, int y) const;
  CGRect keyboardRectInPixels(const CGRect& rect) const;
  CGFloat keyboardTop() const;
  bool isDark() const;
  // Whether a visible layer is animating (the spinner) or the key flash is fading.
  bool isAnimating() const;
  int waitMilliseconds() const;
  void drawFrame();
  // A brief notice in the host's part of the window for what the system does at the
  // keyboard's request (next keyboard, opening a URL), as a phone visibly reacts.
  void checkNotices();
  void drawNotice(cairo_t* cr, CGFloat keyboardTop);
  void writeState();
  void updateTitle();

  KeyboardHostOptions options_;
  // Where the host's own lines go: standard output until it is given to the keyboard's log.
  std::FILE* console_ = stdout;
  std::unique_ptr<Host> host_;
  std::shared_ptr<SystemClipboard> clipboard_;
  HostTextField field_;
  ClickSound click_;
  Renderer renderer_;
  RenderedImage frame_;
  RenderedImage keyboardImage_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  unsigned long x11Window_ = 0;
  bool quit_ = false;
  bool dirty_ = true;
  bool sdlStarted_ = false;
  bool hooksInstalled_ = false;

  // The finger on the keyboard (mouse button held there), in keyboard points.
  bool touching_ = false;
  CGPoint pressPoint_;
  // A drag in the field selects from where it began.
  std::optional<std::size_t> selectionAnchor_;

  // The key flash: where (keyboard points) and until when.
  std::optional<CGRect> flashRect_;
  ClockTime flashStart_;
  int hapticTaps_ = 0;
  std::string notice_;
  ClockTime noticeStart_;
  std::size_t nextKeyboardsSeen_ = 0;
  std::size_t openedURLsSeen_ = 0;
  long frameCount_ = 0;
};
