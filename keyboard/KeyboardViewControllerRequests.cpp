#include "keyboard/KeyboardViewController.h"
#include "views/KeyboardView.h"

void KeyboardViewController::requestReply(const std::string& text, ReplyCollectionType tone) {
  (void)text;
  (void)tone;
}

void KeyboardViewController::requestWriteFromDocument() {}

void KeyboardViewController::requestWriteAbout(const std::string& topic) {
  (void)topic;
}

void KeyboardViewController::requestContinue() {}

void KeyboardViewController::requestTranslation(const std::string& text,
                                                const LanguageModel::Language& from,
                                                const LanguageModel::Language& to) {
  (void)text;
  (void)from;
  (void)to;
}

void KeyboardViewController::requestParaphrase() {}

void KeyboardViewController::requestSpellCheck() {}

void KeyboardViewController::requestImprove() {}

void KeyboardViewController::requestAskAI() {}

void KeyboardViewController::showNoTextView(const std::string& title) {
  (void)title;
}

void KeyboardViewController::forwardResponseContent(const std::optional<Message>& message,
                                                    ContentAppender appender) {
  (void)message;
  (void)appender;
}

void KeyboardViewController::forwardResponseMessage(const std::optional<Message>& message,
                                                    MessageAppender appender) {
  (void)message;
  (void)appender;
}

void KeyboardViewController::forwardTranslationMessage(const std::optional<Message>& message,
                                                       const std::shared_ptr<bool>& firstPiece) {
  (void)message;
  (void)firstPiece;
}
