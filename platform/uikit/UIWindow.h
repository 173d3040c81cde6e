#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIView.h"

class UIGestureRecognizer;

// The root of a view tree on screen and its touch dispatcher. A touch is hit-tested where it
// begins; the gesture recognisers of the hit view and its ancestors see it first, then the view
// (a control turns it into touch-down, drag and touch-up-inside / -outside events). A recogniser
// that recognises (and cancels touches in its view) has the view's touches cancelled.
class UIWindow : public UIView {
  KB_DECLARE_CLASS(UIWindow)

 public:
  UIWindow();
  explicit UIWindow(const CGRect& frame);

  // Delivers the touches of an event by their phases (locations are window coordinates).
  void sendEvent(UIEvent& event);

  // Synthesised touches, in window coordinates; `finger` tells simultaneous touches apart.
  // touchBegan returns the hit view (none when the point hits nothing).
  UIViewPtr touchBegan(const CGPoint& point, int finger = 0);
  void touchMoved(const CGPoint& point, int finger = 0);
  void touchEnded(const CGPoint& point, int finger = 0);
  void touchEnded(int finger = 0);
  void touchCancelled(int finger = 0);
  // A touch that goes down and up at once.
  void tap(const CGPoint& point);
  std::optional<UITouchPtr> activeTouch(int finger = 0) const;

  void makeKeyAndVisible();
  bool isKeyWindow() const { return key_; }

  // Called by a recogniser that has recognised its gesture.
  void gestureRecognizerDidRecognize(UIGestureRecognizer& recognizer);

 private:
  struct Tracked {
    UITouchPtr touch;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
    bool cancelledForView = false;
  };
  using TrackedPtr = std::shared_ptr<Tracked>;
  UIViewPtr beginTouch(const UITouchPtr& touch, int finger);
  void updateTouch(int finger, UITouchPhase phase, std::optional<CGPoint> point);
  std::optional<int> fingerOf(const UITouchPtr& touch) const;

  std::map<int, TrackedPtr> touches_;
  bool key_ = false;
  CFTimeInterval lastTapTime_ = -1;
  CGPoint lastTapPoint_;
  int lastTapCount_ = 0;
};
