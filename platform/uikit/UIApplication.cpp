#include "platform/uikit/UIApplication.h"

// The application is made once, by sharedApplication; a nib has no business creating one.
KB_DEFINE_ABSTRACT_CLASS(UIApplication, UIResponder, [](ClassInfo&) {})

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
  static const std::shared_ptr<UIApplication> app = std::make_shared<UIApplication>();
  return app;
}

bool UIApplication::openURL(const URL& url) {
  auto keep = shared_from_this();
  openedURLs_.push_back(url.absoluteString());
  bool opened = canOpenURL(url);
  if (onOpenURL) onOpenURL(url, opened);
  return opened;
}

bool UIApplication::canOpenURL(const URL& url) const {
  (void)url;
  return opensURLs_;
}
