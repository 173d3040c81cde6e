/*
 * Runs a keyboard extension's principal UIInputViewController inside this process, against a
 * simulated screen, window and text document, and drives it the way a host app would. start()
 * checks the settings, saves the main screen's bounds and scale and the current trait collection,
 * builds the window and controller, and runs the appearance steps. After that, every input
 * (touches, wheel, document edits, appearance, rotation) ends in settle(), which drains the main
 * run loop and lays out, so callers always see a quiet state. Queries for visible views, outlets
 * and buttons, and rendering, read the window's view tree. The destructor undoes the process-wide
 * changes: the screen, the trait collection and the URL callbacks.
 */
#include "platform/host/Host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/NSExtensionContext.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIInputViewController.h"
#include "platform/uikit/UIKitClasses.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITraitCollection.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewControllerTransitionCoordinator.h"
#include "platform/uikit/UIWindow.h"

namespace {
// Upper bound in points for a screen side and for a keyboard height; non-finite and non-positive
// values are rejected as well.
constexpr CGFloat kMaxScreenSide = 10000;
constexpr CGFloat kMaxScale = 10;

// Pre-order: each view comes before its subviews, so allViews lists parents before their children.
void collectViews(const UIViewPtr& view, std::vector<UIViewPtr>& out) {
  out.push_back(view);
  for (const auto& sub : view->subviews()) collectViews(sub, out);
}
}  // namespace

Host::Host() : Host(Settings{}) {}

// The marked document is parsed here, so documentText works before start; the proxy holds the same
// document object, so edits made through changeDocument are what the controller reads.
Host::Host(Settings settings)
    : settings_(std::move(settings)),
      screenSize_(settings_.screenSize),
      document_(std::make_shared<HostDocument>(HostDocument::fromMarked(settings_.document))),
      proxy_(std::make_shared<HostTextDocumentProxy>(document_)) {
  proxy_->appearance = settings_.keyboardAppearance;
  proxy_->answersAppearance = settings_.answersKeyboardAppearance;
}

// The onOpenURL callbacks capture this, so they are cleared before the Host goes away; the
// subviews are copied first because removing one changes the window's list.
Host::~Host() {
  if (ownsApplicationHook_) UIApplication::sharedApplication()->onOpenURL = nullptr;
  if (extensionContext_) extensionContext_->onOpenURL = nullptr;
  if (window_) {
    for (const auto& sub : std::vector<UIViewPtr>(window_->subviews())) sub->removeFromSuperview();
  }
  // previousScreenBounds_ is only set by a start that passed every check, so nothing is restored
  // when start never changed the screen.
  if (previousScreenBounds_) {
    UIScreen::mainScreen()->setBounds(*previousScreenBounds_);
    UIScreen::mainScreen()->setScale(previousScale_);
    UITraitCollection::setCurrentTraitCollection(previousTraits_);
  }
}

// A square screen counts as portrait; for example, 390x844 gives the portrait height.
CGFloat Host::defaultKeyboardHeight() const {
  return screenSize_.height >= screenSize_.width ? settings_.portraitKeyboardHeight
                                                 : settings_.landscapeKeyboardHeight;
}

// Before start there is no window, so this gives what the settings would produce.
CGFloat Host::keyboardHeight() const {
  return window_ ? window_->bounds().height() : defaultKeyboardHeight();
}

// Takes the first constraint, in affectingConstraints order, that fixes the view's own height to a
// constant, skipping non-finite or non-positive constants; for example, 1200 on an 844-point-high
// screen yields 844.
std::optional<CGFloat> Host::requestedKeyboardHeight() const {
  auto view = controller_ ? controller_->viewIfLoaded() : nullptr;
  if (!view) return std::nullopt;
  for (const auto& c : view->affectingConstraints()) {
    if (c->firstItem() != view || c->hasSecondItem() ||
        c->firstAttribute() != NSLayoutAttribute::height ||
        c->relation() != NSLayoutRelation::equal)
      continue;
    const CGFloat h = c->constant();
    if (!std::isfinite(h) || h <= 0) continue;
    // Never taller than the screen.
    return std::min(h, screenSize_.height);
  }
  return std::nullopt;
}

// For example, a size of 0x844 sets error to "a screen of 0x844 points is not possible" and
// returns false.
bool Host::validScreen(const CGSize& size, std::string& error) const {
  auto good = [](CGFloat v) { return std::isfinite(v) && v > 0 && v <= kMaxScreenSide; };
  if (!good(size.width) || !good(size.height)) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "a screen of %gx%g points is not possible", size.width,
                  size.height);
    error = buf;
    return false;
  }
  return true;
}

// Returns an empty string on success, otherwise the message. Every check that can fail runs before
// the screen is touched at 267, so a failed start leaves the screen, scale and traits as they
// were.
std::string Host::start() {
  if (controller_) return "the keyboard is already started";
  std::string error;
  if (!validScreen(screenSize_, error)) return error;
  if (!std::isfinite(settings_.scale) || settings_.scale <= 0 || settings_.scale > kMaxScale)
    return "a screen scale of " + std::to_string(settings_.scale) + " is not possible";
  auto heightOK = [](CGFloat h) { return std::isfinite(h) && h > 0 && h <= kMaxScreenSide; };
  if (!heightOK(settings_.portraitKeyboardHeight) || !heightOK(settings_.landscapeKeyboardHeight))
    return "a keyboard height must be a positive number of points";

  registerUIKitClasses();
  const ClassInfo& base = UIInputViewController::staticClassInfo();

  // A principal class given in the settings wins over the bundle's NSExtensionPrincipalClass.
  const Bundle& bundle = settings_.bundle ? *settings_.bundle : Bundle::main();
  if (settings_.principalClass) {
    principalClassName_ = *settings_.principalClass;
  } else {
    auto named = bundle.objectForInfoDictionaryKey("NSExtensionPrincipalClass");
    if (!named || named->empty())
      return "Info in " + bundle.resourcesPath().string() + " names no NSExtensionPrincipalClass";
    principalClassName_ = *named;
  }
  // The class must be registered, be a kind of UIInputViewController, and create an object that
  // casts to one.
  const ClassInfo* info = ClassRegistry::shared().find(principalClassName_);
  if (!info) return "the principal class '" + principalClassName_ + "' is not a registered class";
  if (!info->isKindOf(base))
    return "the principal class '" + principalClassName_ + "' is not a UIInputViewController";
  auto controller = std::dynamic_pointer_cast<UIInputViewController>(info->create());
  if (!controller) return "the principal class '" + principalClassName_ + "' cannot be created";

  // Saved before the first change so that the destructor can put them back.
  previousScreenBounds_ = UIScreen::mainScreen()->bounds();
  previousScale_ = UIScreen::mainScreen()->scale();
  previousTraits_ = UITraitCollection::currentTraitCollection();
  applyScreen(screenSize_);
  UIScreen::mainScreen()->setScale(settings_.scale);

  auto app = UIApplication::sharedApplication();
  app->setOpensURLs(settings_.applicationOpensURLs);
  // Each open request through the application is appended in order, with whether it opened.
  app->onOpenURL = [this](const URL& url, bool opened) {
    opened_.push_back({url.absoluteString(), OpenedVia::application, opened});
  };
  ownsApplicationHook_ = true;

  // The window spans the screen width at the default height for the orientation; layout() later
  // resizes it to any height the controller asks for.
  window_ = std::make_shared<UIWindow>(CGRect{0, 0, screenSize_.width, defaultKeyboardHeight()});
  window_->setNextResponderOverride(app);
  window_->makeKeyAndVisible();
  applyAppearance();

  // The proxy, access flags and extension context are set before controller_->view() is first
  // called below.
  controller_ = controller;
  controller_->initWithNibName(std::nullopt, nullptr);
  controller_->setTextDocumentProxy(proxy_);
  controller_->setHasFullAccess(settings_.hasFullAccess);
  controller_->setNeedsInputModeSwitchKey(settings_.needsInputModeSwitchKey);
  if (settings_.hasExtensionContext) {
    extensionContext_ = std::make_shared<NSExtensionContext>();
    extensionContext_->setOpensURLs(settings_.extensionContextOpensURLs);
    extensionContext_->onOpenURL = [this](const URL& url, bool opened) {
      opened_.push_back({url.absoluteString(), OpenedVia::extensionContext, opened});
    };
    controller_->setExtensionContext(extensionContext_);
  }

  // Order of steps: the frame is set, viewWillAppear is sent before the view joins the window,
  // traits are propagated, constraints are updated, layout runs, viewDidAppear is sent, and
  // finally queued run-loop work is settled.
  UIViewPtr view = controller_->view();
  view->setFrame(window_->bounds());
  controller_->viewWillAppear(false);
  window_->addSubview(view);
  window_->traitCollectionDidChangeRecursively();
  controller_->updateViewConstraints();
  layout();
  controller_->viewDidAppear(false);
  settle();
  return {};
}

void Host::applyScreen(const CGSize& size) {
  screenSize_ = size;
  UIScreen::mainScreen()->setBounds({0, 0, size.width, size.height});
}

// Only Dark maps to the dark interface style; every other appearance gives light.
void Host::applyAppearance() {
  proxy_->appearance = settings_.keyboardAppearance;
  bool dark = settings_.keyboardAppearance == UIKeyboardAppearance::Dark;
  UITraitCollection::setCurrentTraitCollection(
      UITraitCollection::traitCollectionWithUserInterfaceStyle(dark ? UIUserInterfaceStyle::dark
                                                                    : UIUserInterfaceStyle::light));
  if (window_) window_->traitCollectionDidChangeRecursively();
}

// The cursor is shown as "|"; for example, "ab|cd".
std::string Host::documentText() const {
  return document_->before() + "|" + document_->after();
}

// Once started, the edit is wrapped in textWillChange/textDidChange, as a host would do, and then
// settled; the local copy keeps the controller alive through both callbacks.
void Host::changeDocument(const std::function<void(HostDocument&)>& change) {
  if (!controller_) {
    change(*document_);
    return;
  }
  auto controller = controller_;
  controller->textWillChange(proxy_);
  change(*document_);
  controller->textDidChange(proxy_);
  settle();
}

void Host::setDocument(const std::string& marked) {
  changeDocument([&](HostDocument& doc) { doc = HostDocument::fromMarked(marked); });
}

void Host::moveCursor(int characters) {
  changeDocument([&](HostDocument& doc) { doc.moveCursor(characters); });
}

// Stored in the settings so that later applyAppearance calls keep it; before start only the proxy
// needs it.
void Host::setKeyboardAppearance(UIKeyboardAppearance appearance) {
  settings_.keyboardAppearance = appearance;
  if (!controller_) {
    proxy_->appearance = appearance;
    return;
  }
  auto controller = controller_;
  controller->textWillChange(proxy_);
  applyAppearance();
  controller->textDidChange(proxy_);
  settle();
}

UIViewPtr Host::touchDown(const CGPoint& point, int finger) {
  if (!window_) return nullptr;
  auto window = window_;
  auto hit = window->touchBegan(point, finger);
  settle();
  return hit;
}

// Walks from the hit view up through its superviews until one scrolls. A picker turns max(1,
// round(|dy| / rowHeight)) rows; for example, dy = -75 with 32-point rows gives round(2.34) = 2,
// so -2. A zero vertical delta and a list with scrolling disabled pass the wheel on to the next
// superview.
bool Host::scrollWheel(const CGPoint& point, const CGPoint& delta) {
  if (!window_) return false;
  auto window = window_;
  bool scrolled = false;
  for (auto view = window->hitTest(point, nullptr); view && !scrolled; view = view->superview()) {
    if (auto picker = std::dynamic_pointer_cast<UIPickerView>(view)) {
      if (delta.y == 0) continue;
      long rows = std::max(1L, std::lround(std::fabs(delta.y) / picker->rowHeight()));
      scrolled = picker->turnWheelAtX(picker->convertPointFromView(point, nullptr).x,
                                      delta.y > 0 ? rows : -rows);
    } else if (auto list = std::dynamic_pointer_cast<UIScrollView>(view)) {
      if (!list->isScrollEnabled()) continue;
      CGPoint step = delta;
      // A plain wheel moves a list that only scrolls sideways sideways.
      if (step.x == 0 && !list->canScrollVertically() && list->canScrollHorizontally())
        step = {step.y, 0};
      CGPoint before = list->contentOffset();
      list->setContentOffset(before + step);
      // A list already at its end lets the one around it scroll.
      scrolled = !(list->contentOffset() == before);
    }
  }
  settle();
  return scrolled;
}

void Host::touchMove(const CGPoint& point, int finger) {
  if (!window_) return;
  auto window = window_;
  window->touchMoved(point, finger);
  settle();
}

void Host::touchUp(const CGPoint& point, int finger) {
  if (!window_) return;
  auto window = window_;
  window->touchEnded(point, finger);
  settle();
}

void Host::touchUp(int finger) {
  if (!window_) return;
  auto window = window_;
  window->touchEnded(finger);
  settle();
}

UIViewPtr Host::tap(const CGPoint& point) {
  return hold(point, settings_.tapDuration);
}

// Returns the view hit at touch down, even if the touch ends over another view.
UIViewPtr Host::hold(const CGPoint& point, TimeInterval seconds) {
  if (!window_) return nullptr;
  int finger = 0;
  while (window_->activeTouch(finger)) ++finger;
  auto hit = touchDown(point, finger);
  runFor(seconds);
  touchUp(point, finger);
  return hit;
}

bool Host::tapView(const UIView& view) {
  return holdView(view, settings_.tapDuration);
}

// Holds at the centre of the visible, clipped part of the view; returns false when no part is
// visible.
bool Host::holdView(const UIView& view, TimeInterval seconds) {
  auto frame = visibleFrame(view);
  if (!frame) return false;
  hold(frame->center(), seconds);
  return true;
}

// A non-finite or non-positive duration skips running the loop but still settles.
void Host::runFor(TimeInterval seconds) {
  if (std::isfinite(seconds) && seconds > 0) RunLoop::main().runFor(seconds);
  settle();
}

void Host::runUntilIdle() {
  settle();
}

// The run loop is drained first so that timers and blocks queued by the event have run before
// layout.
void Host::settle() {
  RunLoop::main().runUntilIdle();
  layout();
}

// Does nothing before start. The will/did layout callbacks are sent only when the view needed
// layout before the pass.
void Host::layout() {
  if (!controller_ || !window_) return;
  auto controller = controller_;
  auto window = window_;
  auto view = controller->viewIfLoaded();
  bool needsLayout = view && view->needsLayout();
  if (needsLayout) controller->viewWillLayoutSubviews();
  // The keyboard asks for its height with a constraint on its view, as on the phone; the
  // window follows before the pass, and again when the pass itself changed what is asked.
  auto followRequestedHeight = [&] {
    const std::optional<CGFloat> requested = requestedKeyboardHeight();
    if (!requested || std::fabs(*requested - window->bounds().height()) < 0.01) return false;
    window->setFrame({0, 0, window->bounds().width(), *requested});
    if (view) view->setFrame(window->bounds());
    return true;
  };
  followRequestedHeight();
  window->layoutIfNeeded();
  // At most two more resize-and-layout rounds, so a layout that keeps changing the requested
  // height cannot loop forever; differences under 0.01 point count as equal.
  for (int round = 0; round < 2 && followRequestedHeight(); ++round) window->layoutIfNeeded();
  if (needsLayout) controller->viewDidLayoutSubviews();
}

// A negative transition duration becomes 0, and the coordinator is animated only when the duration
// is positive. Completions are forced if the animation's completion has not run by the end of
// runFor, so they always run before returning.
std::string Host::rotate(const CGSize& screenSize) {
  if (!controller_) return "the keyboard is not started";
  std::string error;
  if (!validScreen(screenSize, error)) return error;
  auto controller = controller_;
  auto window = window_;
  applyScreen(screenSize);
  CGSize target{screenSize.width, defaultKeyboardHeight()};
  TimeInterval duration = std::max(0.0, settings_.transitionDuration);
  auto coordinator =
      std::make_shared<UIViewControllerTransitionCoordinator>(duration, duration > 0);
  controller->viewWillTransitionToSize(target, coordinator);
  UIView::animateWithDuration(
      duration,
      [&] {
        window->setFrame({0, 0, target.width, target.height});
        if (auto view = controller->viewIfLoaded()) view->setFrame(window->bounds());
        controller->updateViewConstraints();
        layout();
        coordinator->runAlongsideAnimations();
        layout();
      },
      [coordinator](bool) { coordinator->runCompletions(); });
  runFor(duration);
  if (!coordinator->completed()) coordinator->runCompletions();
  settle();
  return {};
}

// The window itself is not included.
std::vector<UIViewPtr> Host::allViews() const {
  std::vector<UIViewPtr> out;
  if (!window_) return out;
  for (const auto& sub : window_->subviews()) collectViews(sub, out);
  return out;
}

// Gives the view's frame in window coordinates, or none when the view is in another window, or
// when it or any ancestor is hidden or has alpha below 0.01. The frame is cut by each clipping
// ancestor and by the window; for example, a 100-wide button that sticks 50 points past a clipping
// parent gives a 50-wide rect.
std::optional<CGRect> Host::visibleFrame(const UIView& view) const {
  if (!window_ || view.window() != window_) return std::nullopt;
  for (const UIView* v = &view; v; v = v->superview().get()) {
    if (v->isHidden() || v->alpha() < 0.01) return std::nullopt;
  }
  CGRect r = view.convertRectToView(view.bounds(), nullptr);
  for (auto s = view.superview(); s; s = s->superview()) {
    if (s->clipsToBounds()) r = r.intersection(s->convertRectToView(s->bounds(), nullptr));
  }
  r = r.intersection(window_->bounds());
  if (r.isEmpty()) return std::nullopt;
  return r;
}

bool Host::isOnScreen(const UIView& view) const {
  return visibleFrame(view).has_value();
}

// Searches the controller, then the views in pre-order, for an outlet of that name holding a
// UIView; the first one on screen wins, otherwise the first one off screen, otherwise null.
UIViewPtr Host::viewForOutlet(const std::string& name) const {
  std::vector<NSObjectPtr> objects;
  if (controller_) objects.push_back(controller_);
  for (const auto& v : allViews()) objects.push_back(v);
  UIViewPtr offScreen;
  for (const auto& object : objects) {
    if (!object->classInfo().findOutletGetter(name)) continue;
    auto view = std::dynamic_pointer_cast<UIView>(object->outletValue(name));
    if (!view) continue;
    if (isOnScreen(*view)) return view;
    if (!offScreen) offScreen = view;
  }
  return offScreen;
}

// The std::set makes the names sorted and unique.
std::vector<std::string> Host::visibleOutletNames() const {
  std::set<std::string> names;
  std::vector<NSObjectPtr> objects;
  if (controller_) objects.push_back(controller_);
  for (const auto& v : allViews()) objects.push_back(v);
  for (const auto& object : objects) {
    for (const auto& name : object->classInfo().outletNames()) {
      // The controller's root view is always there; naming it says nothing.
      if (object == controller_ && name == "view") continue;
      auto view = std::dynamic_pointer_cast<UIView>(object->outletValue(name));
      if (view && isOnScreen(*view)) names.insert(name);
    }
  }
  return {names.begin(), names.end()};
}

std::vector<std::shared_ptr<UIButton>> Host::visibleButtons() const {
  std::vector<std::shared_ptr<UIButton>> out;
  for (const auto& v : allViews()) {
    auto button = std::dynamic_pointer_cast<UIButton>(v);
    if (button && isOnScreen(*button)) out.push_back(button);
  }
  return out;
}

// A button without a current title never matches; the match must be exact.
std::shared_ptr<UIButton> Host::visibleButtonWithTitle(const std::string& title) const {
  for (const auto& button : visibleButtons()) {
    auto current = button->currentTitle();
    if (current && *current == title) return button;
  }
  return nullptr;
}

// Lays out first so that the image shows pending changes; the renderer is made on first use and
// kept.
RenderedImage Host::render() {
  if (!window_) return {};
  layout();
  if (!renderer_) renderer_ = std::make_unique<Renderer>();
  return renderer_->renderLayer(*window_->layer(), settings_.scale);
}

bool Host::screenshot(const std::string& path) {
  if (!window_) {
    std::fprintf(stderr, "screenshot: the keyboard is not started\n");
    return false;
  }
  return render().writePNG(path);
}
