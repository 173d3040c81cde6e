// The assistant options: each builds its prompt from one text, sends it as the one user message
// of a chat request and routes the streamed pieces to the keyboard view's appenders.

#include <vector>

#include "keyboard/KeyboardViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/runtime/ProgrammingError.h"
#include "views/KeyboardView.h"

namespace {

// The two endings every templated prompt has; both end in `or ".`
const std::string kTail =
    " and only return the correct text with out adding any adittional text or \".";
const std::string kReplyTail =
    " and only return the correct response text with out adding any adittional text or \".";

std::string inQuotes(const std::string& text) {
  return "\"" + text + "\"";
}

// The no-text panel waits this long, so that the generating overlay is seen first.
constexpr TimeInterval kNoTextDelay = 1.5;

using Controller = std::shared_ptr<KeyboardViewController>;

// The one user message of a request, sent through the controller's client.
void send(KeyboardViewController& controller, const std::string& prompt,
          ApiManager::ChatCompletion completion) {
  if (!controller.apiManager) programmingError("KeyboardViewController: apiManager is not set");
  controller.apiManager->sendChat({Message("user", prompt)}, std::move(completion));
}

// The text before the cursor, the selection and the text after it, joined.
std::string textAroundCursor(const UITextDocumentProxy& proxy) {
  return proxy.documentContextBeforeInput().value_or("") + proxy.selectedText().value_or("") +
         proxy.documentContextAfterInput().value_or("");
}

// Never cancelled: the panel shows even when another option has started since.
void showNoTextViewLater(const Controller& controller, const std::string& title) {
  DispatchQueue::main().asyncAfter(DispatchTime::now() + kNoTextDelay,
                                   [controller, title] { controller->showNoTextView(title); });
}

}  // namespace

void KeyboardViewController::requestImprove() {
  auto before = requiredProxy().documentContextBeforeInput();
  if (!before) return showNoTextViewLater(self(), "Improve");
  send(*this, "Improve text in " + inQuotes(*before) + kTail,
       [self = self()](std::optional<Message> m) {
         self->forwardResponseMessage(m, &KeyboardView::appendImproveText);
       });
}

void KeyboardViewController::requestSpellCheck() {
  auto before = requiredProxy().documentContextBeforeInput();
  if (!before) return showNoTextViewLater(self(), "Spell check");
  send(*this, "Spell check in " + inQuotes(*before) + kTail,
       [self = self()](std::optional<Message> m) {
         self->forwardResponseMessage(m, &KeyboardView::appendSpellCheckText);
       });
}

void KeyboardViewController::requestParaphrase() {
  auto before = requiredProxy().documentContextBeforeInput();
  if (!before) return showNoTextViewLater(self(), "Paraphrase");
  send(*this, "Paraphrase " + inQuotes(*before) + kTail, [self = self()](std::optional<Message> m) {
    self->forwardResponseMessage(m, &KeyboardView::appendParaphraseText);
  });
}

void KeyboardViewController::requestContinue() {
  const std::string around = textAroundCursor(requiredProxy());
  // Only the text before the cursor decides whether there is anything to continue.
  if (!requiredProxy().documentContextBeforeInput()) return showNoTextViewLater(self(), "Continue");
  send(*this, "Continue writing text from " + inQuotes(around) + kTail,
       [self = self()](std::optional<Message> m) {
         self->forwardResponseContent(m, &KeyboardView::appendContinueText);
       });
}

void KeyboardViewController::requestWriteFromDocument() {
  const std::string around = textAroundCursor(requiredProxy());
  if (!requiredProxy().documentContextBeforeInput()) return showNoTextViewLater(self(), "Continue");
  requestWriteAbout(around);
}

void KeyboardViewController::requestWriteAbout(const std::string& topic) {
  send(*this, "write about " + inQuotes(topic) + " in detail" + kReplyTail,
       [self = self()](std::optional<Message> m) {
         self->forwardResponseContent(m, &KeyboardView::appendWriteText);
       });
}

void KeyboardViewController::requestReply(const std::string& text, ReplyCollectionType tone) {
  send(*this, "Write reply for " + inQuotes(text) + " in " + tone.rawValue() + " tone" + kReplyTail,
       [self = self()](std::optional<Message> m) {
         self->forwardResponseContent(m, &KeyboardView::appendReplyText);
       });
}

void KeyboardViewController::requestTranslation(const std::string& text,
                                                const LanguageModel::Language& from,
                                                const LanguageModel::Language& to) {
  if (text.empty()) {
    showNoTextView("Translate");
    requiredKeyboardView().clearTranslateField();
    return;
  }
  auto firstPiece = std::make_shared<bool>(true);
  send(*this, "Translate " + inQuotes(text) + " from " + from.name + " to " + to.name + kTail,
       [self = self(), firstPiece](std::optional<Message> m) {
         self->forwardTranslationMessage(m, firstPiece);
       });
}

void KeyboardViewController::requestAskAI() {
  const std::string prompt = requiredProxy().documentContextBeforeInput().value_or("");
  send(*this, prompt, [self = self()](std::optional<Message> m) {
    self->forwardResponseMessage(m, &KeyboardView::appendAskAIText);
  });
}

void KeyboardViewController::showNoTextView(const std::string& title) {
  KeyboardView& view = requiredKeyboardView();
  view.noTextView->setHidden(false);
  view.lblTitleNoTextView->setText(title);
}

void KeyboardViewController::forwardResponseContent(const std::optional<Message>& message,
                                                    ContentAppender appender) {
  if (!message) return;
  (requiredKeyboardView().*appender)(message->content());
}

void KeyboardViewController::forwardResponseMessage(const std::optional<Message>& message,
                                                    MessageAppender appender) {
  if (!message) return;
  (requiredKeyboardView().*appender)(*message);
}

void KeyboardViewController::forwardTranslationMessage(const std::optional<Message>& message,
                                                       const std::shared_ptr<bool>& firstPiece) {
  if (!message) return;
  KeyboardView& view = requiredKeyboardView();
  // The translation replaces the text it was made from.
  if (firstPiece && *firstPiece) {
    view.translateTextField->setText(std::string());
    *firstPiece = false;
  }
  view.appendTranslatedText(*message);
}
