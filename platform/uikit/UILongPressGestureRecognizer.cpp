/*
 * Drives the recogniser's state from the touch callbacks and one run-loop timer. While the state
 * is possible, the required number of touches starts a timer of minimumPressDuration, and the
 * timer moves the state to began. Moving beyond allowableMovement first, extra touches, or lifting
 * early fail the recogniser. After it has begun, moves report changed and lifting reports ended.
 * Every path that leaves the pressing phase stops the timer, so a stale timer never fires into a
 * later gesture.
 */
#include "platform/uikit/UILongPressGestureRecognizer.h"

#include <cmath>

KB_DEFINE_CLASS(UILongPressGestureRecognizer, UIGestureRecognizer, [](ClassInfo&) {})

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() {
  stopTimer();
}

// Invalidates the scheduled timer, if any, and drops it, so calling it twice or with no timer does
// nothing.
void UILongPressGestureRecognizer::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void UILongPressGestureRecognizer::touchesBegan(const UITouches&, UIEvent*) {
  // Only a fresh gesture reacts to new touches; fingers added after it began or failed are ignored
  // here.
  if (state() != UIGestureRecognizerState::possible) return;
  if (static_cast<int>(numberOfTouches()) > numberOfTouchesRequired_) {
    stopTimer();
    setState(UIGestureRecognizerState::failed);
    return;
  }
  // Too few fingers yet: wait without a timer, so the press duration counts from the moment the
  // last required finger lands.
  if (static_cast<int>(numberOfTouches()) < numberOfTouchesRequired_) return;
  start_ = locationInView(nullptr);
  stopTimer();
  // The timer holds only a weak reference, so a pending timer does not keep the recogniser alive;
  // if the recogniser is gone when it fires, the block does nothing. shared_from_this requires the
  // recogniser to be owned by a shared_ptr.
  std::weak_ptr<UILongPressGestureRecognizer> weak =
      std::static_pointer_cast<UILongPressGestureRecognizer>(shared_from_this());
  timer_ = NSTimer::scheduledTimerWithTimeInterval(minimumPressDuration_, false, [weak](NSTimer&) {
    auto self = weak.lock();
    if (!self) return;
    // The fired timer is dropped first, so a later stopTimer has nothing left to invalidate.
    self->timer_.reset();
    if (self->state() == UIGestureRecognizerState::possible)
      self->setState(UIGestureRecognizerState::began);
  });
}

void UILongPressGestureRecognizer::touchesMoved(const UITouches&, UIEvent*) {
  CGPoint p = locationInView(nullptr);
  switch (state()) {
    case UIGestureRecognizerState::possible:
      // Straight-line distance from the start point: a move of (6, 8) is 10, which does not exceed
      // the default 10, so the press survives.
      if (std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement_) {
        stopTimer();
        setState(UIGestureRecognizerState::failed);
      }
      break;
    case UIGestureRecognizerState::began:
    case UIGestureRecognizerState::changed:
      setState(UIGestureRecognizerState::changed);
      break;
    default:
      break;
  }
}

void UILongPressGestureRecognizer::touchesEnded(const UITouches&, UIEvent*) {
  // Lifting before the timer fired fails the press; after it began, it ends the gesture.
  stopTimer();
  switch (state()) {
    case UIGestureRecognizerState::possible:
      setState(UIGestureRecognizerState::failed);
      break;
    case UIGestureRecognizerState::began:
    case UIGestureRecognizerState::changed:
      setState(UIGestureRecognizerState::ended);
      break;
    default:
      break;
  }
}

void UILongPressGestureRecognizer::touchesCancelled(const UITouches&, UIEvent*) {
  stopTimer();
  switch (state()) {
    case UIGestureRecognizerState::possible:
      setState(UIGestureRecognizerState::failed);
      break;
    case UIGestureRecognizerState::began:
    case UIGestureRecognizerState::changed:
      setState(UIGestureRecognizerState::cancelled);
      break;
    default:
      break;
  }
}

void UILongPressGestureRecognizer::reset() {
  stopTimer();
  UIGestureRecognizer::reset();
}
