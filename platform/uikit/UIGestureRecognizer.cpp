/*
 * Keeps the targets and closures a recogniser calls, its state, and the touches the window has
 * handed it. Subclasses move the state with setState, which tells the window on recognition and
 * then calls the targets for began, changed, ended and cancelled. The window adds touches with
 * trackTouch and removes them with touchSequenceDidEnd, which cancels and resets an unfinished
 * gesture once the last touch lifts. locationInView averages the tracked touches, falling back to
 * where the last one lifted.
 */
#include "platform/uikit/UIGestureRecognizer.h"

#include <algorithm>

#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

KB_DEFINE_CLASS(UIGestureRecognizer, NSObject, [](ClassInfo&) {})

void UIGestureRecognizer::addTarget(const NSObjectPtr& target, const std::string& action) {
  // A null target or an empty action is ignored, as is an exact repeat of a target and action.
  if (!target || action.empty()) return;
  for (const auto& t : targets_) {
    if (!t.handler && t.target.lock() == target && t.action == action) return;
  }
  targets_.push_back({target, action, nullptr});
}

void UIGestureRecognizer::removeTarget(const NSObjectPtr& target, const std::string& action) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const Target& t) {
                                  // Closure entries are never removed here, and addAction returns
                                  // no handle for them.
                                  if (t.handler) return false;
                                  if (target && t.target.lock() != target) return false;
                                  return action.empty() || t.action == action;
                                }),
                 targets_.end());
}

void UIGestureRecognizer::addAction(Handler handler) {
  if (handler) targets_.push_back({{}, {}, std::move(handler)});
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
  // Holds the recogniser alive while targets run, since one of them may drop the last owner.
  auto keep = shared_from_this();
  UIGestureRecognizerState previous = state_;
  state_ = state;
  // Recognition means began, or ended straight from possible as a discrete gesture does. Ended
  // after changed is not counted again, because the window was told at began.
  bool recognised =
      state == UIGestureRecognizerState::began ||
      (state == UIGestureRecognizerState::ended && previous == UIGestureRecognizerState::possible);
  if (recognised && cancelsTouchesInView_) {
    // Nothing is reported if the window has gone.
    if (auto w = window_.lock()) w->gestureRecognizerDidRecognize(*this);
  }
  // The possible and failed states reach no target.
  switch (state) {
    case UIGestureRecognizerState::began:
    case UIGestureRecognizerState::changed:
    case UIGestureRecognizerState::ended:
    case UIGestureRecognizerState::cancelled:
      sendActions();
      break;
    default:
      break;
  }
}

void UIGestureRecognizer::sendActions() {
  auto self = shared_from_this();
  // Iterates a copy, so targets added or removed by an action apply from the next call.
  auto targets = targets_;
  for (const auto& t : targets) {
    if (t.handler) {
      t.handler(*this);
      continue;
    }
    auto target = t.target.lock();
    // Dead targets are skipped without error.
    if (!target) continue;
    if (!target->performAction(t.action, self)) {
      programmingError("gesture recogniser target " + target->className() +
                       " does not respond to '" + t.action + "'");
    }
  }
}

void UIGestureRecognizer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Enabling only sets the flag. Disabling mid-gesture sends cancelled to the targets, then
  // forgets the touches and resets.
  if (enabled) return;
  if (state_ == UIGestureRecognizerState::began || state_ == UIGestureRecognizerState::changed)
    setState(UIGestureRecognizerState::cancelled);
  touches_.clear();
  reset();
}

void UIGestureRecognizer::setWindow(const std::shared_ptr<UIWindow>& window) {
  window_ = window;
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
  CGPoint p = lastLocation_;
  if (!touches_.empty()) {
    p = {};
    // Sums the window locations and divides by the count: touches at (0, 0) and (10, 20) give (5,
    // 10). With no touches, the spot where the last tracked one lifted is used.
    for (const auto& t : touches_) p = p + t->windowLocation();
    p = p * (1.0 / static_cast<double>(touches_.size()));
  }
  // A null view keeps window coordinates.
  if (!view) return p;
  auto w = window_.lock();
  return view->convertPointFromView(p, w.get());
}

std::size_t UIGestureRecognizer::numberOfTouches() const {
  return touches_.size();
}

void UIGestureRecognizer::trackTouch(const UITouchPtr& touch) {
  // A touch already tracked is not added twice.
  if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end())
    touches_.push_back(touch);
}

void UIGestureRecognizer::touchSequenceDidEnd(const UITouchPtr& touch) {
  auto it = std::find(touches_.begin(), touches_.end(), touch);
  // Touches this recogniser never tracked are ignored.
  if (it == touches_.end()) return;
  // Recorded before erasing, so locationInView still answers after the last finger lifts.
  lastLocation_ = touch->windowLocation();
  touches_.erase(it);
  if (!touches_.empty()) return;
  if (state_ == UIGestureRecognizerState::began || state_ == UIGestureRecognizerState::changed)
    setState(UIGestureRecognizerState::cancelled);
  // reset is virtual, so a subclass's own state is dropped here too. An ended or failed gesture is
  // reset without a further call to its targets.
  reset();
}

void UIGestureRecognizer::touchesBegan(const UITouches&, UIEvent*) {}
void UIGestureRecognizer::touchesMoved(const UITouches&, UIEvent*) {}
void UIGestureRecognizer::touchesEnded(const UITouches&, UIEvent*) {}
void UIGestureRecognizer::touchesCancelled(const UITouches&, UIEvent*) {}

void UIGestureRecognizer::reset() {
  state_ = UIGestureRecognizerState::possible;
}
