/*
 * Keeps a touch's current window-space position and the one before it, and converts either into
 * any view's coordinates through the window it was delivered in. The view, window and gesture
 * recognisers are all held weakly, so a lingering touch keeps none of them alive.
 */
#include "platform/uikit/UITouch.h"

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

KB_DEFINE_CLASS(UITouch, NSObject, [](ClassInfo&) {})

CGPoint UITouch::locationInView(const UIView* view) const {
  if (!view) return location_;
  auto w = window_.lock();
  return view->convertPointFromView(location_, w.get());
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
  if (!view) return previous_;
  auto w = window_.lock();
  return view->convertPointFromView(previous_, w.get());
}

std::shared_ptr<UIWindow> UITouch::window() const {
  return std::static_pointer_cast<UIWindow>(window_.lock());
}

void UITouch::setWindow(const std::shared_ptr<UIWindow>& window) {
  window_ = window;
}

void UITouch::setWindowLocation(const CGPoint& p) {
  // Each update moves the old location into previous_, so previousLocationInView reports the point
  // from exactly one update earlier.
  previous_ = location_;
  location_ = p;
}

std::vector<std::shared_ptr<UIGestureRecognizer>> UITouch::gestureRecognizers() const {
  std::vector<std::shared_ptr<UIGestureRecognizer>> out;
  for (const auto& w : recognizers_) {
    if (auto r = w.lock()) out.push_back(std::move(r));
  }
  return out;
}

void UITouch::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  recognizers_.push_back(recognizer);
}
