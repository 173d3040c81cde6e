#pragma once

#include <memory>
#include <vector>

#include "platform/quartz/CAMediaTiming.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum class UITouchPhase { began = 0, moved = 1, stationary = 2, ended = 3, cancelled = 4 };

// One finger on the screen, from touch-down to lift. The window moves it and hands it to the
// view it first landed on and to that view's gesture recognisers.
class UITouch : public NSObject {
  KB_DECLARE_CLASS(UITouch)

 public:
  UITouch() = default;

  UITouchPhase phase() const { return phase_; }
  // Where the finger is, in `view`'s coordinates (none = window coordinates).
  CGPoint locationInView(const UIView* view) const;
  CGPoint previousLocationInView(const UIView* view) const;
  CGPoint locationInView(const std::shared_ptr<UIView>& view) const {
    return locationInView(view.get());
  }
  CGPoint previousLocationInView(const std::shared_ptr<UIView>& view) const {
    return previousLocationInView(view.get());
  }
  // The view the touch began in (the hit-tested view).
  std::shared_ptr<UIView> view() const { return view_.lock(); }
  std::shared_ptr<UIWindow> window() const;
  CFTimeInterval timestamp() const { return timestamp_; }
  int tapCount() const { return tapCount_; }
  std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers() const;

  // Set by the window that delivers the touch.
  void setPhase(UITouchPhase phase) { phase_ = phase; }
  void setWindowLocation(const CGPoint& p);
  CGPoint windowLocation() const { return location_; }
  void setView(const std::shared_ptr<UIView>& view) { view_ = view; }
  void setWindow(const std::shared_ptr<UIWindow>& window);
  void setTimestamp(CFTimeInterval t) { timestamp_ = t; }
  void setTapCount(int n) { tapCount_ = n; }
  void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);

 private:
  UITouchPhase phase_ = UITouchPhase::began;
  CGPoint location_;
  CGPoint previous_;
  std::weak_ptr<UIView> view_;
  std::weak_ptr<UIView> window_;
  CFTimeInterval timestamp_ = 0;
  int tapCount_ = 1;
  std::vector<std::weak_ptr<UIGestureRecognizer>> recognizers_;
};
