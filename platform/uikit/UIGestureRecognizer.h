#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIResponder.h"

class UIView;
class UIWindow;

enum class UIGestureRecognizerState {
  possible = 0,
  began = 1,
  changed = 2,
  ended = 3,
  cancelled = 4,
  failed = 5,
  recognized = ended,
};

// Watches the touches of its view (and the view's descendants) before the view gets them, and
// calls its targets when its state becomes began, changed, ended (recognised) or cancelled.
// Targets are held weakly; an action is a selector performed through the runtime or a closure.
class UIGestureRecognizer : public NSObject {
  KB_DECLARE_CLASS(UIGestureRecognizer)

 public:
  using Handler = std::function<void(UIGestureRecognizer&)>;

  UIGestureRecognizer() = default;

  void addTarget(const NSObjectPtr& target, const std::string& action);
  // Removes `action` of `target` (every action when `action` is empty; every target when
  // `target` is null).
  void removeTarget(const NSObjectPtr& target, const std::string& action = {});
  void addAction(Handler handler);

  UIGestureRecognizerState state() const { return state_; }
  // For subclasses (and tests that play a recogniser): moves to `state` and calls the targets
  // when the state is one they hear about.
  void setState(UIGestureRecognizerState state);

  std::shared_ptr<UIView> view() const { return view_.lock(); }
  bool isEnabled() const { return enabled_; }
  // Disabling a recogniser in the middle of a gesture cancels it.
  void setEnabled(bool enabled);
  // When recognised, the touches it saw are cancelled for the view (default true).
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

  // The centroid of the touches in `view`'s coordinates (none = window).
  CGPoint locationInView(const UIView* view) const;
  CGPoint locationInView(const std::shared_ptr<UIView>& view) const {
    return locationInView(view.get());
  }
  std::size_t numberOfTouches() const;

  // Touch handling, called by the window; subclasses override and call setState.
  virtual void touchesBegan(const UITouches& touches, UIEvent* event);
  virtual void touchesMoved(const UITouches& touches, UIEvent* event);
  virtual void touchesEnded(const UITouches& touches, UIEvent* event);
  virtual void touchesCancelled(const UITouches& touches, UIEvent* event);
  // Back to possible after a gesture; subclasses drop their own state and call the base.
  virtual void reset();

  // Set by UIView::addGestureRecognizer.
  void setView(const std::shared_ptr<UIView>& view) { view_ = view; }
  // The window feeding this recogniser its touches (it cancels the view's touches on
  // recognition).
  void setWindow(const std::shared_ptr<UIWindow>& window);
  const UITouches& trackedTouches() const { return touches_; }
  // The window starts tracking a touch before passing it to touchesBegan.
  void trackTouch(const UITouchPtr& touch);
  // Removes a lifted touch; once none is left, an unfinished gesture is cancelled and the
  // recogniser is reset to possible.
  void touchSequenceDidEnd(const UITouchPtr& touch);

 private:
  struct Target {
    std::weak_ptr<NSObject> target;
    std::string action;
    Handler handler;
  };
  void sendActions();

  UIGestureRecognizerState state_ = UIGestureRecognizerState::possible;
  std::weak_ptr<UIView> view_;
  std::weak_ptr<UIWindow> window_;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  std::vector<Target> targets_;
  UITouches touches_;
  CGPoint lastLocation_;
};
