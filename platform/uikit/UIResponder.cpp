/*
 * Each touch method passes the same touches and event on to the next responder when there is one,
 * and drops them otherwise.
 */
#include "platform/uikit/UIResponder.h"

KB_DEFINE_CLASS(UIResponder, NSObject, [](ClassInfo&) {})

void UIResponder::touchesBegan(const UITouches& touches, UIEvent* event) {
  if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouches& touches, UIEvent* event) {
  if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouches& touches, UIEvent* event) {
  if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const UITouches& touches, UIEvent* event) {
  if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}
