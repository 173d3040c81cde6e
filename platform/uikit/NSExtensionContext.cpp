/*
 * Records the URL and tells onOpenURL at once, then delivers opensURLs_, as read at request time,
 * to `completion` later on the main queue.
 */
#include "platform/uikit/NSExtensionContext.h"

#include "platform/foundation/DispatchQueue.h"

KB_DEFINE_CLASS(NSExtensionContext, NSObject, [](ClassInfo&) {})

void NSExtensionContext::openURL(const URL& url, Completion completion) {
  openedURLs_.push_back(url.absoluteString());
  bool opened = opensURLs_;
  if (onOpenURL) onOpenURL(url, opened);
  if (!completion) return;
  DispatchQueue::main().async(
      [completion = std::move(completion), opened]() { completion(opened); });
}
