/*
 * Picks out the event's touches whose view is exactly the given one, keeping their order.
 */
#include "platform/uikit/UIEvent.h"

#include "platform/uikit/UITouch.h"

KB_DEFINE_CLASS(UIEvent, NSObject, [](ClassInfo&) {})

UITouches UIEvent::touchesForView(const UIView* view) const {
  UITouches out;
  for (const auto& t : touches_) {
    if (t->view().get() == view) out.push_back(t);
  }
  return out;
}
