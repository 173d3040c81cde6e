#include "views/KeyboardView.h"

void KeyboardView::startWriteAbout(const NSIndexPath& indexPath) {
  (void)indexPath;
}

void KeyboardView::appendWriteText(const std::optional<std::string>& content) {
  (void)content;
}

void KeyboardView::btnApplyWriteTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnCloseWriteViewTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnApplyWriteResultTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnCloseWriteResultTapped(const NSObjectPtr& sender) {
  (void)sender;
}
