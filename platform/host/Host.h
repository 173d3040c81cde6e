#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/host/HostDocument.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/render/RenderedImage.h"
#include "platform/uikit/UITextDocumentProxy.h"

class Bundle;
class NSExtensionContext;
class Renderer;
class UIButton;
class UIInputViewController;
class UITraitCollection;
class UIView;
class UIWindow;

// The system side of a keyboard extension: starts the principal class that Info names, gives it
// the host's document through a proxy, shows its view in a window as wide as the screen, runs
// its life cycle, delivers touches, performs size transitions and records what the keyboard
// asks the system to open.
//
// Everything runs on the main run loop, whose clock decides what "after a while" means (the
// manual clock in tests, the steady clock in keyboard-cli). Every call that lets the keyboard
// act (touches, waits, host edits, transitions) runs the blocks that are ready and lays the
// window out before it returns. Main thread only.
class Host {
 public:
  struct Settings {
    CGSize screenSize{390, 844};
    CGFloat scale = 3;
    // The document, "before|after" (the first '|' is the cursor; none = at the end).
    std::string document;
    UIKeyboardAppearance keyboardAppearance = UIKeyboardAppearance::Default;
    // Whether the proxy answers keyboardAppearance at all.
    bool answersKeyboardAppearance = true;
    bool needsInputModeSwitchKey = true;
    bool hasFullAccess = true;
    bool hasExtensionContext = true;
    bool extensionContextOpensURLs = true;
    bool applicationOpensURLs = true;
    // Replaces Info's NSExtensionPrincipalClass.
    std::optional<std::string> principalClass;
    // The keyboard's height while the screen is taller than wide, and otherwise, until the
    // keyboard asks for its own.
    CGFloat portraitKeyboardHeight = 300;
    CGFloat landscapeKeyboardHeight = 220;
    // How long a tap's finger stays down.
    TimeInterval tapDuration = 0.05;
    TimeInterval transitionDuration = 0.3;
    // Where Info comes from; null = the main bundle.
    const Bundle* bundle = nullptr;
  };

  enum class OpenedVia { extensionContext, application };
  struct OpenedURL {
    std::string url;
    OpenedVia via;
    bool opened;
  };

  Host();
  explicit Host(Settings settings);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Creates the principal class and runs its life cycle up to viewDidAppear:. Returns an empty
  // string on success, else what was wrong (no principal class in Info, a name the registry does
  // not know, a class that is no input view controller, a bad screen size); nothing is started
  // then. A host starts once.
  std::string start();
  bool isStarted() const { return controller_ != nullptr; }

  const Settings& settings() const { return settings_; }
  std::shared_ptr<UIInputViewController> controller() const { return controller_; }
  std::shared_ptr<UIWindow> window() const { return window_; }
  // The principal class's name that start() used (or tried).
  const std::string& principalClassName() const { return principalClassName_; }
  CGSize screenSize() const { return screenSize_; }
  // The keyboard's height now: the one its view asks for with a constant height constraint
  // (never taller than the screen), else the orientation's setting.
  CGFloat keyboardHeight() const;
  // The orientation's height from the settings.
  CGFloat defaultKeyboardHeight() const;

  // The host's text. Changes made here go through changeDocument so the keyboard hears of them.
  const HostDocument& document() const { return *document_; }
  std::shared_ptr<HostTextDocumentProxy> proxy() const { return proxy_; }
  // "before|after" of the document (a selection is left out).
  std::string documentText() const;
  // A change the host makes itself, wrapped in textWillChange: / textDidChange:.
  void changeDocument(const std::function<void(HostDocument&)>& change);
  void setDocument(const std::string& marked);
  void moveCursor(int characters);
  // The host's keyboard appearance (also the light or dark look colours resolve to). Told to
  // the keyboard like a text change, as when the user moves to another field.
  void setKeyboardAppearance(UIKeyboardAppearance appearance);

  // Touches, in window coordinates. Down returns the view hit (none: nothing there). Calls
  // before start() do nothing.
  std::shared_ptr<UIView> touchDown(const CGPoint& point, int finger = 0);
  void touchMove(const CGPoint& point, int finger = 0);
  void touchUp(const CGPoint& point, int finger = 0);
  void touchUp(int finger = 0);
  // A mouse wheel (or trackpad) over `point`: scrolls the nearest scroll view under it that can
  // move that way by `delta` points (positive y shows content further down; a list that only
  // scrolls sideways takes a vertical delta sideways), or turns the picker
  // wheel under it a row per row height. Returns whether anything was there to scroll.
  bool scrollWheel(const CGPoint& point, const CGPoint& delta);
  // Down, tapDuration on the run loop clock, up.
  std::shared_ptr<UIView> tap(const CGPoint& point);
  // Down, `seconds` on the clock, up.
  std::shared_ptr<UIView> hold(const CGPoint& point, TimeInterval seconds);
  // At the centre of the view's visible part; false when it is not on screen.
  bool tapView(const UIView& view);
  bool holdView(const UIView& view, TimeInterval seconds);

  // Lets time pass on the run loop clock, then lays out.
  void runFor(TimeInterval seconds);
  void runUntilIdle();
  // One layout pass of the window, with the controller's layout calls around it.
  void layout();

  // Rotates to a screen of `screenSize`: the screen's bounds change, the window takes the new
  // width and the keyboard height for that orientation, the controller is told
  // (viewWillTransitionToSize:withTransitionCoordinator:), the window is laid out and the
  // coordinator's alongside blocks run inside the transition's animation; then the clock runs
  // for transitionDuration and the completions run. Returns an empty string, or what was wrong.
  std::string rotate(const CGSize& screenSize);

  // Views by the outlet names of the controller and of every view of the window (first the
  // controller, then the views depth first). A match on screen wins over one that is not.
  std::shared_ptr<UIView> viewForOutlet(const std::string& name) const;
  // Every outlet name (of the same objects) whose view is on screen now, sorted, once each;
  // the controller's own "view" is left out.
  std::vector<std::string> visibleOutletNames() const;
  // In the window, not hidden, not transparent (nor any ancestor) and not clipped away.
  bool isOnScreen(const UIView& view) const;
  // The part of the view that is on screen, in window coordinates (none when nothing is).
  std::optional<CGRect> visibleFrame(const UIView& view) const;
  // The buttons on screen, in view-tree order.
  std::vector<std::shared_ptr<UIButton>> visibleButtons() const;
  // The first button on screen whose current title is `title`.
  std::shared_ptr<UIButton> visibleButtonWithTitle(const std::string& title) const;
  // Every view of the window, depth first in subview order.
  std::vector<std::shared_ptr<UIView>> allViews() const;

  // The window drawn at the screen's scale.
  RenderedImage render();
  // Writes render() as PNG; false (with a diagnostic line) when it cannot be written.
  bool screenshot(const std::string& path);

  // Everything the keyboard asked the system to open, in order.
  const std::vector<OpenedURL>& openedURLs() const { return opened_; }
  // Null when the settings give the keyboard no extension context.
  std::shared_ptr<NSExtensionContext> extensionContext() const { return extensionContext_; }

 private:
  bool validScreen(const CGSize& size, std::string& error) const;
  void applyScreen(const CGSize& size);
  void applyAppearance();
  void settle();
  std::optional<CGFloat> requestedKeyboardHeight() const;

  Settings settings_;
  CGSize screenSize_;
  std::string principalClassName_;
  std::shared_ptr<HostDocument> document_;
  std::shared_ptr<HostTextDocumentProxy> proxy_;
  std::shared_ptr<UIInputViewController> controller_;
  std::shared_ptr<UIWindow> window_;
  std::shared_ptr<NSExtensionContext> extensionContext_;
  std::unique_ptr<Renderer> renderer_;
  std::vector<OpenedURL> opened_;
  bool ownsApplicationHook_ = false;
  // The process-wide screen and appearance as they were before start(), put back at the end.
  std::optional<CGRect> previousScreenBounds_;
  CGFloat previousScale_ = 0;
  std::shared_ptr<UITraitCollection> previousTraits_;
};
