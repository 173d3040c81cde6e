/*
 * Holds the touches delivered together and the time of their delivery; the type is always touches.
 * A default-constructed event has no touches and a timestamp of zero, and touchesForView filters
 * on each touch's own view only.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/quartz/CAMediaTiming.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIResponder.h"

class UIView;

enum class UIEventType { touches = 0 };

// The touches of one moment, as the window delivers them.
class UIEvent : public NSObject {
  KB_DECLARE_CLASS(UIEvent)

 public:
  UIEvent() = default;
  UIEvent(UITouches touches, CFTimeInterval timestamp)
      : touches_(std::move(touches)), timestamp_(timestamp) {}

  UIEventType type() const { return UIEventType::touches; }
  const UITouches& allTouches() const { return touches_; }
  UITouches touchesForView(const UIView* view) const;
  CFTimeInterval timestamp() const { return timestamp_; }

 private:
  UITouches touches_;
  CFTimeInterval timestamp_ = 0;
};
