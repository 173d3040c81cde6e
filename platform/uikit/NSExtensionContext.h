#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/runtime/NSObject.h"

// An extension's line to the system that runs it. The system (the host) decides whether an
// open request succeeds; the answer comes later, on the main queue, as on the platform.
class NSExtensionContext : public NSObject {
  KB_DECLARE_CLASS(NSExtensionContext)

 public:
  using Completion = std::function<void(bool success)>;

  NSExtensionContext() = default;

  // Records the request, then posts `completion` (if any) with the outcome to the main queue.
  // The context does not keep itself or the completion's captures alive beyond that block.
  void openURL(const URL& url, Completion completion);
  // The absolute strings of every URL asked for, in order.
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }
  bool opensURLs() const { return opensURLs_; }
  void setOpensURLs(bool opens) { opensURLs_ = opens; }

  // Told about every request with its outcome, when it is made.
  std::function<void(const URL& url, bool opened)> onOpenURL;

 private:
  std::vector<std::string> openedURLs_;
  bool opensURLs_ = true;
};
