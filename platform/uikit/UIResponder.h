#pragma once

#include <memory>
#include <vector>

#include "platform/runtime/NSObject.h"

class UITouch;
class UIEvent;
using UITouchPtr = std::shared_ptr<UITouch>;
using UITouches = std::vector<UITouchPtr>;

// An object in the responder chain. Touches a responder does not handle go on to its next
// responder, as on the platform.
class UIResponder : public NSObject {
  KB_DECLARE_CLASS(UIResponder)

 public:
  UIResponder() = default;

  virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder() { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  virtual bool resignFirstResponder() { return true; }
  virtual bool isFirstResponder() const { return false; }

  virtual void touchesBegan(const UITouches& touches, UIEvent* event);
  virtual void touchesMoved(const UITouches& touches, UIEvent* event);
  virtual void touchesEnded(const UITouches& touches, UIEvent* event);
  virtual void touchesCancelled(const UITouches& touches, UIEvent* event);
};
