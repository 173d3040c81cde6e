/*
 * Declares the tap recognizer, whose only setting is the required tap count and whose only state
 * beyond the base class is the touch's starting point.
 */
#pragma once

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UIGestureRecognizer.h"

// Recognises a tap: the finger lifts without having moved more than 10 points.
class UITapGestureRecognizer : public UIGestureRecognizer {
  KB_DECLARE_CLASS(UITapGestureRecognizer)

 public:
  UITapGestureRecognizer() = default;

  int numberOfTapsRequired() const { return numberOfTapsRequired_; }
  // Counts below one are raised to one, so both 0 and -3 require a single tap.
  void setNumberOfTapsRequired(int n) { numberOfTapsRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const UITouches& touches, UIEvent* event) override;
  void touchesMoved(const UITouches& touches, UIEvent* event) override;
  void touchesEnded(const UITouches& touches, UIEvent* event) override;
  void touchesCancelled(const UITouches& touches, UIEvent* event) override;

 private:
  int numberOfTapsRequired_ = 1;
  // Set in touchesBegan and used by touchesMoved to measure how far the finger has drifted.
  CGPoint start_;
};
