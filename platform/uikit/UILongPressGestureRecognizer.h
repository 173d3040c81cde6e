#pragma once

#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSTimer.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UIGestureRecognizer.h"

// Recognises a finger held still: began once it has stayed down for minimumPressDuration (a
// timer on the current run loop), changed as it then moves, ended when it lifts. It fails when
// the finger lifts early or moves more than allowableMovement before it begins.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
  KB_DECLARE_CLASS(UILongPressGestureRecognizer)

 public:
  UILongPressGestureRecognizer() = default;
  ~UILongPressGestureRecognizer() override;

  TimeInterval minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(TimeInterval d) { minimumPressDuration_ = d; }
  CGFloat allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(CGFloat m) { allowableMovement_ = m; }
  int numberOfTouchesRequired() const { return numberOfTouchesRequired_; }
  void setNumberOfTouchesRequired(int n) { numberOfTouchesRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const UITouches& touches, UIEvent* event) override;
  void touchesMoved(const UITouches& touches, UIEvent* event) override;
  void touchesEnded(const UITouches& touches, UIEvent* event) override;
  void touchesCancelled(const UITouches& touches, UIEvent* event) override;
  void reset() override;

 private:
  void stopTimer();

  TimeInterval minimumPressDuration_ = 0.5;
  CGFloat allowableMovement_ = 10;
  int numberOfTouchesRequired_ = 1;
  CGPoint start_;
  std::shared_ptr<NSTimer> timer_;
};
