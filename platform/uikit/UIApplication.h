#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/uikit/UIResponder.h"

// The process's application object. It ends the responder chain (a window's next responder is
// the application), which is how an extension that has no direct handle on it still reaches it.
class UIApplication : public UIResponder {
  KB_DECLARE_CLASS(UIApplication)

 public:
  UIApplication() = default;
  static std::shared_ptr<UIApplication> sharedApplication();

  // Asks the system to open `url`. Every request is recorded; whether it opens is the system's
  // decision (opensURLs). Returns whether it opened.
  bool openURL(const URL& url);
  bool canOpenURL(const URL& url) const;
  // The absolute strings of every URL asked for, in order.
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }
  void clearOpenedURLs() { openedURLs_.clear(); }
  bool opensURLs() const { return opensURLs_; }
  void setOpensURLs(bool opens) { opensURLs_ = opens; }

  // Told about every request with its outcome (the host keeps one record across all paths).
  std::function<void(const URL& url, bool opened)> onOpenURL;

  std::shared_ptr<UIResponder> nextResponder() const override { return nullptr; }

 private:
  std::vector<std::string> openedURLs_;
  bool opensURLs_ = true;
};
