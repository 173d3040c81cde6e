#include "views/KeyboardView.h"

void KeyboardView::showGeneratingView(const std::string& title) {
  (void)title;
}

void KeyboardView::startSpellCheck() {}

void KeyboardView::appendSpellCheckText(const Message& message) {
  (void)message;
}

void KeyboardView::startImprove() {}

void KeyboardView::appendImproveText(const Message& message) {
  (void)message;
}

void KeyboardView::showImprovePanel() {}

void KeyboardView::btnApplyResultTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnApplySpellCheckTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnHideSpellCheckTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnRefreshResultTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::BtnHideCheckGrammerViewTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::startParaphrase() {}

void KeyboardView::appendParaphraseText(const Message& message) {
  (void)message;
}

void KeyboardView::btnApplyphraseResultTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::BtnClosePhraseViewTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::appendAskAIText(const Message& message) {
  (void)message;
}

void KeyboardView::showAskAIResult() {}

void KeyboardView::startAskAIActivity() {}

void KeyboardView::stopAskAIActivity() {}

void KeyboardView::btnApplyAskAITapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnRefreshAskAIResultTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::startContinue() {}

void KeyboardView::appendContinueText(const std::optional<std::string>& content) {
  (void)content;
}

void KeyboardView::btnApllyContinueTextTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnHideContinueTextTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnOpenKeyboardTapped(const NSObjectPtr& sender) {
  (void)sender;
}

void KeyboardView::btnCloseNoTextViewTapped(const NSObjectPtr& sender) {
  (void)sender;
}
