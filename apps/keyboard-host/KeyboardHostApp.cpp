/*
 * Runs the keyboard in an SDL window under a host text field and feeds it mouse and keyboard
 * input. run starts SDL, sends standard output to a log file, installs the pasteboard, sound and
 * haptic hooks, and makes the Host and the window. It then loops: it waits for SDL events no
 * longer than waitMilliseconds allows, turns them into keyboard touches or document edits, drains
 * the main RunLoop, updates the notice, and redraws while anything is dirty or animating.
 * drawFrame repaints the whole picture into frame_ and uploads it to a streaming texture. When a
 * state path was given, it also writes a JSON description of the screen.
 */
#include "apps/keyboard-host/KeyboardHostApp.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cairo.h>
#include <fcntl.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "apps/keyboard-host/NumberedFile.h"
#include "apps/keyboard-host/SystemClipboard.h"
#include "assistant/ApiManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/host/Host.h"
#include "platform/quartz/CAMediaTiming.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImpactFeedbackGenerator.h"
#include "platform/uikit/UIInputViewController.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIWindow.h"

namespace {

// Points between the window edges, the field and the keyboard's top.
constexpr CGFloat kFieldMargin = 16;
// Time over which a key flash fades to nothing.
constexpr TimeInterval kFlashSeconds = 0.12;
constexpr int kFrameMilliseconds = 16;
// Blocks that other threads post to the main run loop (streamed answers) are picked up at least
// this often; SDL cannot be woken by the run loop.
constexpr int kMaxWaitMilliseconds = 10;

// Depth-first, stopping at the first running animation; hidden or fully transparent layers are
// skipped along with their sublayers.
void collectLayersAnimating(const CALayer& layer, CFTimeInterval now, bool& animating) {
  if (animating || layer.isHidden() || layer.opacity() <= 0) return;
  if (layer.hasRunningAnimations(now)) {
    animating = true;
    return;
  }
  for (const auto& sub : layer.sublayers()) collectLayersAnimating(*sub, now, animating);
}

// True for any UIButton among the ancestors; writeState uses it to leave out a button's own title
// label.
bool insideButton(const UIView& view) {
  for (auto v = view.superview(); v; v = v->superview()) {
    if (std::dynamic_pointer_cast<UIButton>(v)) return true;
  }
  return false;
}

nlohmann::json rectJson(const CGRect& r) {
  // One decimal: 12.345 becomes 12.3.
  auto round1 = [](CGFloat v) { return std::round(v * 10) / 10; };
  return {round1(r.minX()), round1(r.minY()), round1(r.width()), round1(r.height())};
}

}  // namespace

KeyboardHostApp::KeyboardHostApp(KeyboardHostOptions options) : options_(std::move(options)) {}

KeyboardHostApp::~KeyboardHostApp() {
  // The keyboard goes first: it may still talk to the pasteboard and the hooks as it is dropped.
  host_.reset();
  removeHooks();
  closeWindow();
}

// Installed before the Host exists so the keyboard finds them from its start. The handlers capture
// this, so removeHooks must run before the app is destroyed.
void KeyboardHostApp::installHooks() {
  clipboard_ = std::make_shared<SystemClipboard>();
  UIPasteboard::generalPasteboard()->setBackend(clipboard_);
  AudioServices::setHostHandler([this](SystemSoundID sound) { click_.play(sound); });
  UIImpactFeedbackGenerator::setHostHandler(
      [this](UIImpactFeedbackStyle, CGFloat) { flashPressedKey(); });
  hooksInstalled_ = true;
}

void KeyboardHostApp::removeHooks() {
  // Does nothing unless installHooks ran, so the destructor can call it after an early return from
  // run.
  if (!hooksInstalled_) return;
  UIPasteboard::generalPasteboard()->setBackend(nullptr);
  clipboard_.reset();
  AudioServices::setHostHandler(nullptr);
  UIImpactFeedbackGenerator::setHostHandler(nullptr);
  hooksInstalled_ = false;
}

bool KeyboardHostApp::openWindow() {
  CGSize screen = host_->screenSize();
  // The window is the screen in points times windowScale, rounded.
  int w = static_cast<int>(std::lround(screen.width * options_.windowScale));
  int h = static_cast<int>(std::lround(screen.height * options_.windowScale));
  window_ = SDL_CreateWindow("Corvan Keyboard", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                             h, SDL_WINDOW_SHOWN);
  if (!window_) {
    std::cerr << "keyboard-host: cannot open a window: " << SDL_GetError() << "\n";
    return false;
  }
  sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  // Falls back to a software renderer when no accelerated one can be made.
  if (!sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!sdlRenderer_) {
    std::cerr << "keyboard-host: cannot draw into the window: " << SDL_GetError() << "\n";
    return false;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // The X11 window id goes into the state file; under other window systems it is left unchanged.
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    x11Window_ = static_cast<unsigned long>(info.info.x11.window);
  }
  // Typed characters then arrive as SDL_TEXTINPUT events, which handle inserts into the document.
  SDL_StartTextInput();
  updateTitle();
  return true;
}

void KeyboardHostApp::closeWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  sdlRenderer_ = nullptr;
  window_ = nullptr;
  if (sdlStarted_) SDL_Quit();
  sdlStarted_ = false;
}

void KeyboardHostApp::updateTitle() {
  if (!window_) return;
  std::string name =
      Bundle::main().objectForInfoDictionaryKey("CFBundleDisplayName").value_or("Keyboard");
  // The title shows the bundle's display name, or "Keyboard", and the assistant URL.
  std::string title = name + " (assistant: " + ApiManager::defaultApiUrl() + ")";
  SDL_SetWindowTitle(window_, title.c_str());
}

int KeyboardHostApp::run() {
  // Smooth scaling of the 3x frames down to the window.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::cerr << "keyboard-host: cannot open a window (" << SDL_GetError()
              << "); without a display, use keyboard-cli\n";
    return 1;
  }
  sdlStarted_ = true;
  // Without a display SDL falls back to a window nobody sees; that is only wanted when asked
  // for by name.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // The offscreen and dummy drivers are accepted only when SDL_VIDEODRIVER is set.
  if ((!asked || !*asked) && (driver == "offscreen" || driver == "dummy")) {
    std::cerr << "keyboard-host: there is no display to open a window on (neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set); without a display, use keyboard-cli\n";
    return 1;
  }
  // The log comes first so whatever the keyboard prints from its start goes to it; the hooks come
  // before the Host is made.
  startKeyboardLog();
  installHooks();

  Host::Settings settings;
  settings.screenSize = options_.screenSize;
  settings.scale = options_.scale;
  settings.document = options_.document;
  settings.keyboardAppearance = options_.appearance;
  settings.principalClass = options_.principalClass;
  host_ = std::make_unique<Host>(settings);
  field_.setDark(isDark());
  // On these early returns the window, hooks and SDL are closed by the destructor.
  if (!openWindow()) return 1;
  std::string error = host_->start();
  if (!error.empty()) {
    std::cerr << "keyboard-host: the keyboard cannot start: " << error << "\n";
    return 1;
  }

  RunLoop& loop = RunLoop::main();
  while (!quit_) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, waitMilliseconds())) {
      // After the first event the queue is drained without waiting, so a burst of input is handled
      // before one frame.
      handle(event);
      while (!quit_ && SDL_PollEvent(&event)) handle(event);
    }
    bool ran = false;
    while (loop.runOnce()) ran = true;
    // Blocks that ran may have changed the keyboard, so it is laid out again and the frame
    // redrawn.
    if (ran) {
      host_->layout();
      dirty_ = true;
    }
    checkNotices();
    if (dirty_ || isAnimating()) drawFrame();
  }

  // After the loop: the screenshot if asked for, a last state file, and the document on the
  // console.
  if (options_.screenshotPath) saveScreenshot(*options_.screenshotPath);
  writeState();
  say("document: " + host_->documentText());
  return 0;
}

int KeyboardHostApp::waitMilliseconds() const {
  int wait = kMaxWaitMilliseconds;
  if (isAnimating()) wait = std::min(wait, kFrameMilliseconds);
  RunLoop& loop = RunLoop::main();
  // Blocks already waiting run at once.
  if (loop.pendingBlocks() > 0) return 0;
  // A timer due sooner shortens the wait, rounded up to whole milliseconds so the loop never wakes
  // before it: 3.2 ms left gives 4.
  if (auto deadline = loop.nextDeadline()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - loop.now()).count();
    wait = static_cast<int>(std::clamp<long long>(left, 0, wait));
  }
  return wait;
}

CGFloat KeyboardHostApp::keyboardTop() const {
  // The keyboard fills the bottom: an 844-point screen with a 300-point keyboard puts its top at
  // 544.
  return host_->screenSize().height - host_->keyboardHeight();
}

bool KeyboardHostApp::isDark() const {
  // False before the Host exists.
  return host_ && host_->settings().keyboardAppearance == UIKeyboardAppearance::Dark;
}

CGPoint KeyboardHostApp::toPoints(int x, int y) const {
  int w = 1, h = 1;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  CGSize screen = host_->screenSize();
  // Window pixels scale to screen points, with sizes kept at least 1 to avoid a division by zero.
  // A 585-pixel-wide window on a 390-point screen maps x 300 to 200.
  return {x * screen.width / std::max(w, 1), y * screen.height / std::max(h, 1)};
}

CGRect KeyboardHostApp::keyboardRectInPixels(const CGRect& rect) const {
  int w = 1, h = 1;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  CGSize screen = host_->screenSize();
  // The inverse for keyboard-local rectangles: the keyboard's top is added before scaling to
  // window pixels.
  CGFloat sx = w / screen.width, sy = h / screen.height;
  return {rect.minX() * sx, (rect.minY() + keyboardTop()) * sy, rect.width() * sx,
          rect.height() * sy};
}

bool KeyboardHostApp::isAnimating() const {
  // A flash or notice counts as animating, so frames keep coming until drawFrame or checkNotices
  // clears it.
  if (flashRect_ || !notice_.empty()) return true;
  if (!host_ || !host_->window()) return false;
  bool animating = false;
  collectLayersAnimating(*host_->window()->layer(), CACurrentMediaTime(), animating);
  return animating;
}

void KeyboardHostApp::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && touching_) {
        // The release will not come to this window: the touch is cancelled, not a tap.
        touching_ = false;
        host_->window()->touchCancelled(0);
        // runUntilIdle lets the keyboard handle the cancellation before anything else.
        host_->runUntilIdle();
      }
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
      // Every window event marks the frame for a redraw.
      dirty_ = true;
      break;
    // Mouse events that SDL makes from touches carry SDL_TOUCH_MOUSEID and are ignored here and in
    // the cases below.
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
        mouseDown(toPoints(event.button.x, event.button.y));
      break;
    case SDL_MOUSEMOTION:
      if ((event.motion.state & SDL_BUTTON_LMASK) && event.motion.which != SDL_TOUCH_MOUSEID)
        mouseMoved(toPoints(event.motion.x, event.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
        mouseUp(toPoints(event.button.x, event.button.y));
      break;
    case SDL_MOUSEWHEEL:
      if (event.wheel.which != SDL_TOUCH_MOUSEID) mouseWheel(event);
      break;
    case SDL_TEXTINPUT: {
      std::string text = event.text.text;
      // Typed text goes straight into the document, not through the keyboard.
      host_->changeDocument([&](HostDocument& doc) { doc.insertText(text); });
      dirty_ = true;
      break;
    }
    case SDL_KEYDOWN:
      handleKey(event);
      break;
    default:
      break;
  }
}

void KeyboardHostApp::handleKey(const SDL_Event& event) {
  SDL_Keycode key = event.key.keysym.sym;
  bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
  // Every key press redraws, handled or not.
  dirty_ = true;
  if (ctrl) {
    switch (key) {
      case SDLK_q:
        quit_ = true;
        break;
      case SDLK_r:
        rotate();
        break;
      case SDLK_d:
        toggleAppearance();
        break;
      case SDLK_s:
        saveNumberedScreenshot();
        break;
      case SDLK_a:
        // Selects all; select takes a start and a length.
        host_->changeDocument([](HostDocument& doc) { doc.select(0, doc.text().size()); });
        break;
      case SDLK_c:
        if (auto selected = host_->document().selectedText())
          UIPasteboard::generalPasteboard()->setString(*selected);
        break;
      case SDLK_v:
        if (auto text = UIPasteboard::generalPasteboard()->string())
          host_->changeDocument([&](HostDocument& doc) { doc.insertText(*text); });
        break;
      default:
        break;
    }
    return;
  }
  switch (key) {
    case SDLK_BACKSPACE:
      host_->changeDocument([](HostDocument& doc) { doc.deleteBackward(); });
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      host_->changeDocument([](HostDocument& doc) { doc.insertText("\n"); });
      break;
    case SDLK_LEFT:
      host_->moveCursor(-1);
      break;
    case SDLK_RIGHT:
      host_->moveCursor(1);
      break;
    case SDLK_UP:
    // Up and down use the field's wrapped lines; on the first or last line the caret stays.
    case SDLK_DOWN:
      if (auto offset = field_.offsetOnNextLine(host_->document(), key == SDLK_UP ? -1 : 1))
        host_->changeDocument([&](HostDocument& doc) { doc.setCursor(*offset); });
      break;
    default:
      break;
  }
}

void KeyboardHostApp::mouseDown(const CGPoint& point) {
  dirty_ = true;
  // Below the keyboard's top the press is a touch in keyboard coordinates, and a second press
  // while one is held is ignored. pressPoint_ is kept for the flash's hit test.
  if (point.y >= keyboardTop()) {
    if (touching_) return;
    touching_ = true;
    pressPoint_ = {point.x, point.y - keyboardTop()};
    host_->touchDown(pressPoint_);
    return;
  }
  // In the field, the press places the caret and becomes the anchor of a drag selection.
  if (field_.frame().contains(point)) {
    std::size_t offset = field_.offsetAt(host_->document(), point);
    selectionAnchor_ = offset;
    host_->changeDocument([&](HostDocument& doc) { doc.setCursor(offset); });
  }
}

void KeyboardHostApp::mouseMoved(const CGPoint& point) {
  if (touching_) {
    host_->touchMove({point.x, point.y - keyboardTop()});
    dirty_ = true;
  } else if (selectionAnchor_) {
    std::size_t offset = field_.offsetAt(host_->document(), point);
    std::size_t anchor = *selectionAnchor_;
    host_->changeDocument([&](HostDocument& doc) {
      if (offset == anchor) {
        doc.setCursor(offset);
      } else {
        // The selection runs from the smaller offset for the distance between the two: anchor 10
        // and offset 4 select 6 bytes from 4.
        doc.select(std::min(offset, anchor), offset > anchor ? offset - anchor : anchor - offset);
      }
    });
    dirty_ = true;
  }
}

void KeyboardHostApp::mouseWheel(const SDL_Event& event) {
  // A notch of the wheel scrolls about a row; away from the user shows what is above.
  constexpr CGFloat kPointsPerNotch = 40;
  // Moving the wheel away gives a positive preciseY and a negative y delta, which shows what is
  // above. One notch is 40 points, and a direction SDL reports as flipped swaps the sign.
  float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
  CGPoint delta = {event.wheel.preciseX * flip * kPointsPerNotch,
                   -event.wheel.preciseY * flip * kPointsPerNotch};
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  CGPoint point = toPoints(x, y);
  // Wheel events over the host's part are ignored.
  if (point.y < keyboardTop()) return;
  if (host_->scrollWheel({point.x, point.y - keyboardTop()}, delta)) dirty_ = true;
}

void KeyboardHostApp::mouseUp(const CGPoint& point) {
  // Any release ends a drag selection; only a held keyboard touch becomes a touch up.
  selectionAnchor_.reset();
  if (!touching_) return;
  touching_ = false;
  host_->touchUp({point.x, point.y - keyboardTop()});
  dirty_ = true;
}

void KeyboardHostApp::rotate() {
  // A held touch is cancelled first, as the keyboard's geometry is about to change.
  if (touching_) {
    touching_ = false;
    host_->window()->touchCancelled(0);
  }
  CGSize now = host_->screenSize();
  std::string error = host_->rotate({now.height, now.width});
  if (!error.empty()) {
    std::cerr << "keyboard-host: cannot rotate: " << error << "\n";
    return;
  }
  CGSize screen = host_->screenSize();
  // The window follows the rotated screen and is centred again.
  SDL_SetWindowSize(window_, static_cast<int>(std::lround(screen.width * options_.windowScale)),
                    static_cast<int>(std::lround(screen.height * options_.windowScale)));
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  dirty_ = true;
}

void KeyboardHostApp::toggleAppearance() {
  host_->setKeyboardAppearance(isDark() ? UIKeyboardAppearance::Light : UIKeyboardAppearance::Dark);
  // isDark is read after the change, so the field gets the new appearance.
  field_.setDark(isDark());
}

void KeyboardHostApp::flashPressedKey() {
  // Every haptic tap is counted for the state file, flashed or not.
  ++hapticTaps_;
  if (!host_ || !host_->window()) return;
  UIViewPtr hit = host_->window()->hitTest(pressPoint_, nullptr);
  // The key is the control that was pressed; a bare view only when it is key-sized.
  UIViewPtr key;
  // Finds the nearest UIControl at or above the view under the last press.
  for (UIViewPtr v = hit; v; v = v->superview()) {
    if (std::dynamic_pointer_cast<UIControl>(v)) {
      key = v;
      break;
    }
  }
  if (!key && hit && hit != host_->window()) {
    CGRect b = hit->bounds();
    CGRect w = host_->window()->bounds();
    // Key-sized means at most an eighth of the window's area. In a 390 by 300 window (117000), a
    // 60 by 40 view (2400) qualifies, but a half-window panel does not.
    if (b.width() * b.height() * 8 <= w.width() * w.height()) key = hit;
  }
  if (!key) return;
  // No visible frame means no flash.
  if (auto frame = host_->visibleFrame(*key)) {
    flashRect_ = *frame;
    flashStart_ = RunLoop::main().now();
    dirty_ = true;
  }
}

void KeyboardHostApp::drawFrame() {
  // Cleared first so steps below, such as the flash ending, can ask for one more frame.
  dirty_ = false;
  ++frameCount_;
  CGSize screen = host_->screenSize();
  double scale = options_.scale;
  int pw = static_cast<int>(std::ceil(screen.width * scale));
  int ph = static_cast<int>(std::ceil(screen.height * scale));
  // A new size, as after rotating, makes a new image.
  if (frame_.width() != pw || frame_.height() != ph) frame_ = RenderedImage(pw, ph, scale);
  if (frame_.isEmpty()) return;

  host_->layout();
  CFTimeInterval now = CACurrentMediaTime();
  // The whole layer tree is drawn into keyboardImage_ each frame.
  renderer_.renderLayer(*host_->window()->layer(), scale, now, keyboardImage_);

  bool dark = isDark();
  CGFloat top = keyboardTop();
  cairo_t* cr = cairo_create(frame_.surface());
  cairo_scale(cr, scale, scale);
  if (dark) {
    cairo_set_source_rgb(cr, 0, 0, 0);
  } else {
    cairo_set_source_rgb(cr, 0.949, 0.949, 0.969);
  }
  cairo_paint(cr);
  // Example: a 390-point screen with the keyboard at 544 gives a field at 16, 16, 358 by 512; the
  // height stays at least 1.
  field_.setFrame({kFieldMargin, kFieldMargin, screen.width - 2 * kFieldMargin,
                   std::max(top - 2 * kFieldMargin, 1.0)});
  field_.draw(cr, host_->document());

  // The system's backdrop under the keyboard, for a keyboard view that leaves it showing.
  if (dark) {
    cairo_set_source_rgb(cr, 0.17, 0.17, 0.17);
  } else {
    cairo_set_source_rgb(cr, 0.82, 0.83, 0.85);
  }
  cairo_rectangle(cr, 0, top, screen.width, host_->keyboardHeight());
  cairo_fill(cr);
  if (!keyboardImage_.isEmpty()) {
    cairo_save(cr);
    cairo_translate(cr, 0, top);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, keyboardImage_.surface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  if (flashRect_) {
    // t is the share of the flash time gone. Alpha falls linearly, so a light keyboard halfway
    // through gets 0.15.
    double t = toSeconds(RunLoop::main().now() - flashStart_) / kFlashSeconds;
    if (t >= 1) {
      flashRect_.reset();
      dirty_ = true;  // one more frame without it
    } else {
      double alpha = (dark ? 0.22 : 0.3) * (1 - t);
      cairo_set_source_rgba(cr, 1, 1, 1, alpha);
      const CGRect& r = *flashRect_;
      cairo_rectangle(cr, r.minX(), r.minY() + top, r.width(), r.height());
      cairo_fill(cr);
    }
  }
  drawNotice(cr, top);
  cairo_destroy(cr);
  cairo_surface_flush(frame_.surface());

  // The texture follows the frame's pixel size; if it cannot be made, the loop ends.
  if (!texture_ || textureWidth_ != pw || textureHeight_ != ph) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, pw, ph);
    textureWidth_ = pw;
    textureHeight_ = ph;
    if (!texture_) {
      std::cerr << "keyboard-host: cannot make the window's picture: " << SDL_GetError() << "\n";
      quit_ = true;
      return;
    }
  }
  // The whole frame is uploaded and stretched over the window by RenderCopy with no rectangles.
  SDL_UpdateTexture(texture_, nullptr, frame_.data(), frame_.stride());
  SDL_RenderClear(sdlRenderer_);
  SDL_RenderCopy(sdlRenderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(sdlRenderer_);
  // The state file is rewritten after every frame.
  writeState();
}

namespace {
constexpr double kNoticeSeconds = 1.5;
}  // namespace

void KeyboardHostApp::checkNotices() {
  if (!host_) return;
  // Showing a notice replaces any current one and restarts its 1.5 seconds.
  auto show = [this](std::string text) {
    notice_ = std::move(text);
    noticeStart_ = RunLoop::main().now();
    dirty_ = true;
  };
  if (auto controller = host_->controller()) {
    const std::size_t next = controller->nextInputModeRequestCount();
    // Counts are compared with those already seen, so each new request shows a notice once, and
    // several since the last check show one.
    if (next > nextKeyboardsSeen_) show("Next keyboard");
    nextKeyboardsSeen_ = next;
  }
  const auto& opened = host_->openedURLs();
  // Of several URLs opened since the last check, only the last is shown.
  if (opened.size() > openedURLsSeen_) {
    const auto& last = opened.back();
    show((last.opened ? "Opened " : "Could not open ") + last.url);
  }
  openedURLsSeen_ = opened.size();
  // A copied text that could not be read is said where the user looks, not only on the terminal.
  if (clipboard_) {
    if (std::string problem = clipboard_->takeProblem(); !problem.empty()) {
      // The first letter is made upper case.
      problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
      show(problem);
    }
  }
  if (!notice_.empty() && toSeconds(RunLoop::main().now() - noticeStart_) >= kNoticeSeconds) {
    notice_.clear();
    dirty_ = true;  // one more frame without it
  }
}

void KeyboardHostApp::drawNotice(cairo_t* cr, CGFloat keyboardTop) {
  if (notice_.empty()) return;
  // Measured on the drawing context itself; the placement matches HostFrame's notice, 16 points
  // above the keyboard.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Inter 15");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, notice_.c_str(), -1);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  const double padX = 16, padY = 8;
  const double w = tw + 2 * padX, h = th + 2 * padY;
  const double x = (host_->screenSize().width - w) / 2, y = keyboardTop - h - 16;
  const double r = h / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, M_PI / 2);
  cairo_arc(cr, x + r, y + r, r, M_PI / 2, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 0.15, 0.15, 0.17, 0.9);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, x + padX, y + padY);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

bool KeyboardHostApp::saveScreenshot(const std::string& path) {
  // With no picture yet, one frame is drawn first.
  if (frame_.isEmpty()) drawFrame();
  return frame_.writePNG(path);
}

void KeyboardHostApp::saveNumberedScreenshot() {
  auto folder = keyboardHostScreenshotFolder(
      [](const char* name) -> const char* { return std::getenv(name); });
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  folder = std::filesystem::absolute(folder, ec);
  std::string error;
  auto file = createNumberedFile(folder, "keyboard-host", ".png", 0644, error);
  if (!file) {
    std::cerr << "keyboard-host: cannot write a screenshot: " << error << std::endl;
    return;
  }
  // fdopen takes over the descriptor. When it fails, the descriptor is closed here, the write is
  // skipped and the empty file is removed.
  std::FILE* out = ::fdopen(file->fd, "wb");
  if (!out) ::close(file->fd);
  if (frame_.isEmpty()) drawFrame();
  if (out && frame_.writePNG(out, file->path.string())) {
    say("keyboard-host: screenshot " + file->path.string());
  } else {
    std::filesystem::remove(file->path, ec);
    std::cerr << "keyboard-host: cannot write the screenshot " << file->path.string() << std::endl;
  }
}

void KeyboardHostApp::say(const std::string& line) {
  // console_ is the terminal's original standard output, or standard error, since standard output
  // itself goes to the log.
  std::fprintf(console_, "%s\n", line.c_str());
  std::fflush(console_);
}

void KeyboardHostApp::startKeyboardLog() {
  auto folder =
      keyboardHostLogFolder([](const char* name) -> const char* { return std::getenv(name); });
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  folder = std::filesystem::absolute(folder, ec);
  std::string error;
  // Its lines carry the user's text (requests, answers): for the user's eyes only.
  auto file = createNumberedFile(folder, "keyboard", ".log", 0600, error);
  // Flushed first so buffered output reaches the terminal, not the log. The duplicate is numbered
  // 3 or more and is close-on-exec, so it never replaces a standard descriptor and is not
  // inherited by programs started later.
  std::fflush(stdout);
  int console = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  std::FILE* consoleFile = console >= 0 ? ::fdopen(console, "w") : nullptr;
  if (!consoleFile && console >= 0) ::close(console);
  // Without a terminal of its own, the host speaks on standard error.
  console_ = consoleFile ? consoleFile : stderr;
  // Standard output becomes the log, or /dev/null when no log could be made. The original
  // descriptor is closed after dup2, as standard output now holds the file.
  int target = file ? file->fd : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (target >= 0) {
    ::dup2(target, STDOUT_FILENO);
    ::close(target);
  }
  if (file) {
    say("keyboard-host: the keyboard's log is " + file->path.string());
  } else {
    std::cerr << "keyboard-host: cannot make the keyboard's log (" << error
              << "); what the keyboard prints is dropped" << std::endl;
  }
}

void KeyboardHostApp::writeState() {
  // Runs only with a state path, a Host and its window.
  if (!options_.statePath || !host_ || !host_->window()) return;
  nlohmann::json views = nlohmann::json::array();
  // Each visible view is listed: buttons with their title, labels with text, views with a string
  // "text" value, and others only when tagged. Labels inside buttons are left out.
  for (const auto& view : host_->allViews()) {
    auto frame = host_->visibleFrame(*view);
    if (!frame) continue;
    nlohmann::json entry;
    if (auto button = std::dynamic_pointer_cast<UIButton>(view)) {
      auto title = button->currentTitle();
      entry["title"] = title ? nlohmann::json(*title) : nlohmann::json(nullptr);
    } else if (insideButton(*view)) {
      continue;  // a button's own title label
    } else if (auto label = std::dynamic_pointer_cast<UILabel>(view)) {
      if (!label->text() || label->text()->empty()) continue;
      entry["text"] = *label->text();
    } else if (auto text = view->valueForKey("text"); text && text->is_string()) {
      entry["text"] = *text;  // text views and fields
    } else if (view->tag() == 0) {
      continue;
    }
    entry["class"] = view->className();
    if (view->tag() != 0) entry["tag"] = view->tag();
    // Frames are given in window pixels, not keyboard points.
    entry["frame"] = rectJson(keyboardRectInPixels(*frame));
    views.push_back(std::move(entry));
  }
  nlohmann::json outlets = nlohmann::json::object();
  for (const auto& name : host_->visibleOutletNames()) {
    auto view = host_->viewForOutlet(name);
    if (!view) continue;
    if (auto frame = host_->visibleFrame(*view))
      outlets[name] = rectJson(keyboardRectInPixels(*frame));
  }
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  nlohmann::json state = {
      {"frame", frameCount_},
      {"document", host_->documentText()},
      {"windowId", x11Window_},
      {"windowSize", {w, h}},
      {"screen", {host_->screenSize().width, host_->screenSize().height}},
      {"appearance", isDark() ? "dark" : "light"},
      {"keyboardFrame",
       rectJson(keyboardRectInPixels({0, 0, host_->screenSize().width, host_->keyboardHeight()}))},
      {"soundsPlayed", click_.playCount()},
      {"hapticTaps", hapticTaps_},
      {"notice", notice_},
      {"views", std::move(views)},
      {"outlets", std::move(outlets)},
  };
  // Written to a temporary file and renamed over the target, so a reader sees the old or the new
  // state, never a partial one.
  std::string tmp = *options_.statePath + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    // Indented by one space; invalid UTF-8 in any string is replaced instead of throwing.
    out << state.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    if (!out) {
      std::cerr << "keyboard-host: cannot write the state to " << tmp << "\n";
      // A failed write drops the state path, so later frames do not try again.
      options_.statePath.reset();
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, *options_.statePath, ec);
  if (ec) {
    std::cerr << "keyboard-host: cannot write the state to " << *options_.statePath << ": "
              << ec.message() << "\n";
    options_.statePath.reset();
  }
}
