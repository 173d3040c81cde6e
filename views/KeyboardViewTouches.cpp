// Touches as the keyboard view receives them: a quick second tap where a panel's button closed
// the panel is not taken by what the closing uncovered.

#include "views/KeyboardView.h"

UIViewPtr KeyboardView::hitTest(const CGPoint& point, UIEvent* event) {
  UIViewPtr hit = UIView::hitTest(point, event);
  // Without an event nothing begins: the caller only asks what lies there.
  if (!hit || !event) return hit;
  const auto inPanel = [this](const UIView& view) {
    for (const UIView* v = &view; v; v = v->superview().get()) {
      // The keys and the accessory bar stay when a panel closes (a key area rebuilt for another
      // layout is no panel closing).
      if (keyboardView.is(v) || accessoryView.is(v)) return false;
      if (v == this) return true;
    }
    return false;
  };
  if (touchGuard_.swallows(*event, inPanel)) return self();
  return hit;
}
