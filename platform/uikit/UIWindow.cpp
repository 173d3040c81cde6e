/*
 * Dispatches touches: each finger number maps to a Tracked record holding the touch, the enabled
 * recognisers of the hit view and its ancestors, and whether the view's touch has been cancelled.
 * beginTouch hit-tests and fills the record. updateTouch sends each later phase to active
 * recognisers, then to the view, and drops the record on end or cancel.
 * gestureRecognizerDidRecognize fails rival recognisers and cancels the view's touch.
 */
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

#include "platform/quartz/CAMediaTiming.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"

KB_DEFINE_CLASS(UIWindow, UIView, [](ClassInfo&) {})

namespace {
// A touch is a repeat tap when it begins within 0.35 s and 20 points of the last ended touch. For
// example, an end at (100,100) followed 0.2 s later by a begin at (110,110), 14.1 points away,
// gives tapCount 2.
constexpr CFTimeInterval kMultiTapInterval = 0.35;
constexpr CGFloat kMultiTapDistance = 20;

// Recognisers in any other state are skipped for every later phase.
bool isActive(const UIGestureRecognizer& r) {
  auto s = r.state();
  return s == UIGestureRecognizerState::possible || s == UIGestureRecognizerState::began ||
         s == UIGestureRecognizerState::changed;
}
}  // namespace

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen()->bounds()) {}

UIWindow::UIWindow(const CGRect& frame) : UIView(frame) {}

void UIWindow::makeKeyAndVisible() {
  key_ = true;
  setHidden(false);
}

std::optional<UITouchPtr> UIWindow::activeTouch(int finger) const {
  auto it = touches_.find(finger);
  if (it == touches_.end()) return std::nullopt;
  return it->second->touch;
}

std::optional<int> UIWindow::fingerOf(const UITouchPtr& touch) const {
  for (const auto& [finger, t] : touches_) {
    if (t->touch == touch) return finger;
  }
  return std::nullopt;
}

void UIWindow::sendEvent(UIEvent& event) {
  for (const auto& touch : event.allTouches()) {
    auto finger = fingerOf(touch);
    switch (touch->phase()) {
      case UITouchPhase::began: {
        // A new touch takes the lowest unused finger number, so 1 when 0 and 2 are in use.
        int f = 0;
        while (touches_.count(f)) ++f;
        beginTouch(touch, f);
        break;
      }
      case UITouchPhase::moved:
      // A stationary touch is delivered as moved.
      case UITouchPhase::stationary:
        if (finger) updateTouch(*finger, UITouchPhase::moved, touch->windowLocation());
        break;
      case UITouchPhase::ended:
        if (finger) updateTouch(*finger, UITouchPhase::ended, touch->windowLocation());
        break;
      case UITouchPhase::cancelled:
        if (finger) updateTouch(*finger, UITouchPhase::cancelled, std::nullopt);
        break;
    }
  }
}

UIViewPtr UIWindow::touchBegan(const CGPoint& point, int finger) {
  auto touch = std::make_shared<UITouch>();
  touch->setWindowLocation(point);
  touch->setWindowLocation(point);
  return beginTouch(touch, finger);
}

UIViewPtr UIWindow::beginTouch(const UITouchPtr& touch, int finger) {
  // Reusing a busy finger first cancels its old touch, so a finger never has two touches at once.
  if (touches_.count(finger)) touchCancelled(finger);
  auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
  CFTimeInterval now = CACurrentMediaTime();
  CGPoint point = touch->windowLocation();
  touch->setPhase(UITouchPhase::began);
  touch->setTimestamp(now);
  touch->setWindow(self);
  bool repeat =
      lastTapTime_ >= 0 && now - lastTapTime_ <= kMultiTapInterval &&
      std::hypot(point.x - lastTapPoint_.x, point.y - lastTapPoint_.y) <= kMultiTapDistance;
  touch->setTapCount(repeat ? lastTapCount_ + 1 : 1);

  UIEvent event({touch}, now);
  auto hit = hitTest(point, &event);
  // A miss stores no record, so later phases for this finger are ignored.
  if (!hit) return nullptr;
  touch->setView(hit);

  auto tracked = std::make_shared<Tracked>();
  tracked->touch = touch;
  // Collected innermost first, so the hit view's recognisers get each phase before those of its
  // ancestors.
  for (UIView* v = hit.get(); v; v = v->superview().get()) {
    for (const auto& r : v->gestureRecognizers()) {
      if (r->isEnabled()) tracked->recognizers.push_back(r);
    }
  }
  // Stored before the callbacks, so a recogniser that recognises in touchesBegan finds this record
  // in touches_.
  touches_[finger] = tracked;
  for (const auto& r : tracked->recognizers) {
    r->setWindow(self);
    r->trackTouch(touch);
    touch->addGestureRecognizer(r);
  }
  for (const auto& r : tracked->recognizers) {
    if (isActive(*r)) r->touchesBegan({touch}, &event);
  }
  // A recogniser that recognised during touchesBegan has already cancelled the touch for the view,
  // so the view never sees it begin.
  if (!tracked->cancelledForView) hit->touchesBegan({touch}, &event);
  return hit;
}

void UIWindow::touchMoved(const CGPoint& point, int finger) {
  updateTouch(finger, UITouchPhase::moved, point);
}

void UIWindow::touchEnded(const CGPoint& point, int finger) {
  updateTouch(finger, UITouchPhase::ended, point);
}

void UIWindow::touchEnded(int finger) {
  updateTouch(finger, UITouchPhase::ended, std::nullopt);
}

void UIWindow::touchCancelled(int finger) {
  updateTouch(finger, UITouchPhase::cancelled, std::nullopt);
}

void UIWindow::tap(const CGPoint& point) {
  int finger = 0;
  while (touches_.count(finger)) ++finger;
  if (touchBegan(point, finger)) touchEnded(point, finger);
}

void UIWindow::updateTouch(int finger, UITouchPhase phase, std::optional<CGPoint> point) {
  auto it = touches_.find(finger);
  if (it == touches_.end()) return;
  TrackedPtr tracked = it->second;
  // keep holds the window alive through the callbacks, and tracked is a local shared pointer, so
  // erasing the map entry below leaves the record usable.
  auto keep = shared_from_this();
  const UITouchPtr& touch = tracked->touch;
  CFTimeInterval now = CACurrentMediaTime();
  if (point) touch->setWindowLocation(*point);
  touch->setPhase(phase);
  touch->setTimestamp(now);
  UIEvent event({touch}, now);
  auto view = touch->view();

  for (const auto& r : tracked->recognizers) {
    if (!isActive(*r)) continue;
    switch (phase) {
      case UITouchPhase::moved:
      case UITouchPhase::stationary:
        r->touchesMoved({touch}, &event);
        break;
      case UITouchPhase::ended:
        r->touchesEnded({touch}, &event);
        break;
      case UITouchPhase::cancelled:
        r->touchesCancelled({touch}, &event);
        break;
      case UITouchPhase::began:
        break;
    }
  }
  if (view && !tracked->cancelledForView) {
    switch (phase) {
      case UITouchPhase::moved:
      case UITouchPhase::stationary:
        view->touchesMoved({touch}, &event);
        break;
      case UITouchPhase::ended:
        view->touchesEnded({touch}, &event);
        break;
      case UITouchPhase::cancelled:
        // Marked before the call, so the view gets touchesCancelled only once even if a recogniser
        // recognises during it.
        tracked->cancelledForView = true;
        view->touchesCancelled({touch}, &event);
        break;
      case UITouchPhase::began:
        break;
    }
  }
  if (phase != UITouchPhase::ended && phase != UITouchPhase::cancelled) return;
  if (phase == UITouchPhase::ended) {
    // Only an ended touch feeds the multi-tap count; a cancelled one does not.
    lastTapTime_ = now;
    lastTapPoint_ = touch->windowLocation();
    lastTapCount_ = touch->tapCount();
  }
  // The finger may have been replaced while the callbacks ran.
  if (auto again = touches_.find(finger); again != touches_.end() && again->second == tracked)
    touches_.erase(again);
  // The recognisers hear that the sequence ended only after the record has left touches_.
  for (const auto& r : tracked->recognizers) r->touchSequenceDidEnd(touch);
}

void UIWindow::gestureRecognizerDidRecognize(UIGestureRecognizer& recognizer) {
  auto keep = shared_from_this();
  // Gathered first, so the map is not walked while the calls below run.
  std::vector<TrackedPtr> affected;
  for (const auto& [finger, t] : touches_) {
    for (const auto& r : t->recognizers) {
      if (r.get() == &recognizer) affected.push_back(t);
    }
  }
  for (const auto& t : affected) {
    // The other recognisers of these touches lose the gesture.
    for (const auto& r : t->recognizers) {
      if (r.get() != &recognizer && r->state() == UIGestureRecognizerState::possible)
        r->setState(UIGestureRecognizerState::failed);
    }
    if (t->cancelledForView) continue;
    t->cancelledForView = true;
    auto view = t->touch->view();
    if (!view) continue;
    UIEvent event({t->touch}, CACurrentMediaTime());
    view->touchesCancelled({t->touch}, &event);
  }
}
