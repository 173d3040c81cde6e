#include "views/KeyboardView.h"

void KeyboardView::startReply() {}

void KeyboardView::sendReplyRequest() {}

void KeyboardView::appendReplyText(const std::optional<std::string>& content) {
  (void)content;
}

void KeyboardView::updateReplyLayout() {}

void KeyboardView::btnCloseReplyTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnCopyReplyResultTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnApplyReplyResultTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnReloadReplyResultTapped(const NSObjectPtr& sender) {
  (void)sender;
}
