#include "platform/uikit/UIInputViewController.h"

// Records the keyboard-switching requests instead of acting on them, and exposes both as named
// actions.
KB_DEFINE_CLASS(UIInputViewController, UIViewController, [](ClassInfo& c) {
  c.action("handleInputModeListFromView:withEvent:", [](NSObject& self, const NSObjectPtr& sender) {
    // A sender that is not a view becomes a null view, and the event passed is always null.
    static_cast<UIInputViewController&>(self).handleInputModeListFromView(
        std::dynamic_pointer_cast<UIView>(sender), nullptr);
  });
  c.action("advanceToNextInputMode", [](NSObject& self, const NSObjectPtr&) {
    static_cast<UIInputViewController&>(self).advanceToNextInputMode();
  });
})

void UIInputViewController::handleInputModeListFromView(const UIViewPtr& view, UIEvent* event) {
  (void)event;
  ++inputModeListRequests_;
  // Held weakly, so the record never keeps the view alive.
  lastInputModeListView_ = view;
}

void UIInputViewController::advanceToNextInputMode() {
  ++nextInputModeRequests_;
}
