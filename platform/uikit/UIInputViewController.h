#pragma once

#include <cstddef>
#include <memory>

#include "platform/uikit/NSExtensionContext.h"
#include "platform/uikit/UITextDocumentProxy.h"
#include "platform/uikit/UIViewController.h"

class UIEvent;

// The principal class of a keyboard extension derives from this. The system gives it, before
// the view loads, the proxy onto the host's text, whether the user granted full access, whether
// the keyboard must offer a key to switch keyboards, and (optionally) an extension context; and
// tells it about text changes the host makes itself.
class UIInputViewController : public UIViewController {
  KB_DECLARE_CLASS(UIInputViewController)

 public:
  UIInputViewController() = default;

  // Null until the system has given one.
  std::shared_ptr<UITextDocumentProxy> textDocumentProxy() const { return proxy_; }
  bool hasFullAccess() const { return hasFullAccess_; }
  bool needsInputModeSwitchKey() const { return needsInputModeSwitchKey_; }
  // Null when the system gives the extension no context.
  std::shared_ptr<NSExtensionContext> extensionContext() const { return extensionContext_; }

  // Shows the system's list of keyboards. Also the action "handleInputModeListFromView:withEvent:"
  // (the sender is the view, there is no event). Here the system only counts the requests.
  virtual void handleInputModeListFromView(const UIViewPtr& view, UIEvent* event);
  // Switches to the next keyboard; counted.
  virtual void advanceToNextInputMode();

  // Around each change of the document that the host makes itself (not the proxy's own edits).
  // `textInput` is the proxy of the document that changes.
  virtual void textWillChange(const std::shared_ptr<UITextDocumentProxy>& textInput) {
    (void)textInput;
  }
  virtual void textDidChange(const std::shared_ptr<UITextDocumentProxy>& textInput) {
    (void)textInput;
  }

  // The system's side.
  void setTextDocumentProxy(std::shared_ptr<UITextDocumentProxy> proxy) {
    proxy_ = std::move(proxy);
  }
  void setHasFullAccess(bool granted) { hasFullAccess_ = granted; }
  void setNeedsInputModeSwitchKey(bool needed) { needsInputModeSwitchKey_ = needed; }
  void setExtensionContext(std::shared_ptr<NSExtensionContext> context) {
    extensionContext_ = std::move(context);
  }
  std::size_t inputModeListRequestCount() const { return inputModeListRequests_; }
  // The view of the latest request, if it still exists.
  UIViewPtr lastInputModeListView() const { return lastInputModeListView_.lock(); }
  std::size_t nextInputModeRequestCount() const { return nextInputModeRequests_; }

 private:
  std::shared_ptr<UITextDocumentProxy> proxy_;
  std::shared_ptr<NSExtensionContext> extensionContext_;
  bool hasFullAccess_ = false;
  bool needsInputModeSwitchKey_ = true;
  std::size_t inputModeListRequests_ = 0;
  std::weak_ptr<UIView> lastInputModeListView_;
  std::size_t nextInputModeRequests_ = 0;
};
