/*
 * Implements tap recognition as a small state machine that acts only while the state is possible.
 * It remembers where the first touch began and fails once the finger drifts past the threshold.
 * When the finger lifts, it ends if the touch's tap count reaches the required number, and fails
 * otherwise.
 */
#include "platform/uikit/UITapGestureRecognizer.h"

#include <cmath>

#include "platform/uikit/UITouch.h"

KB_DEFINE_CLASS(UITapGestureRecognizer, UIGestureRecognizer, [](ClassInfo&) {})

namespace {
constexpr CGFloat kTapMovement = 10;
}

void UITapGestureRecognizer::touchesBegan(const UITouches&, UIEvent*) {
  if (state() != UIGestureRecognizerState::possible) return;
  // The start is measured with no reference view, the same way later points are measured, so the
  // two can be compared.
  start_ = locationInView(nullptr);
}

void UITapGestureRecognizer::touchesMoved(const UITouches&, UIEvent*) {
  if (state() != UIGestureRecognizerState::possible) return;
  CGPoint p = locationInView(nullptr);
  // The threshold is a straight-line distance: a drift of 7 by 8 points (about 10.6) fails, while
  // 6 by 8 (exactly 10) still counts as a tap.
  if (std::hypot(p.x - start_.x, p.y - start_.y) > kTapMovement)
    setState(UIGestureRecognizerState::failed);
}

void UITapGestureRecognizer::touchesEnded(const UITouches& touches, UIEvent*) {
  if (state() != UIGestureRecognizerState::possible) return;
  // If no touch is given, a single tap is assumed.
  int taps = touches.empty() ? 1 : touches.front()->tapCount();
  setState(taps >= numberOfTapsRequired_ ? UIGestureRecognizerState::ended
                                         : UIGestureRecognizerState::failed);
}

void UITapGestureRecognizer::touchesCancelled(const UITouches&, UIEvent*) {
  if (state() == UIGestureRecognizerState::possible) setState(UIGestureRecognizerState::failed);
}
