// The assistant options: each builds its prompt from one text, sends it as the one user message
// of a chat request and routes the streamed pieces to the keyboard view's appenders.

#include <vector>

#include "controller/KeyboardViewController.h"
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

// The text before the cursor, the selection and the text after it, joined.
std::string textAroundCursor(const UITextDocumentProxy& proxy) {
  return proxy.documentContextBeforeInput().value_or("") + proxy.selectedText().value_or("") +
         proxy.documentContextAfterInput().value_or("");
}

}  // namespace

// The request's handlers hold the controller weakly: a keyboard that goes away cancels its
// request and is freed (see the destructor).
void KeyboardViewController::sendRequest(const std::string& prompt, AnswerPanel panel,
                                         const std::string& title, PieceForwarder forward) {
  if (!apiManager) programmingError("KeyboardViewController: apiManager is not set");
  KeyboardView& view = requiredKeyboardView();
  view.cancelPendingNoTextView();
  view.withholdApply(panel);
  // Whether any text arrived: a stream without one is no answer.
  auto answered = std::make_shared<bool>(false);
  std::weak_ptr<KeyboardViewController> weak = self();
  chatRequest_ = apiManager->sendChat(
      {Message("user", prompt)},
      [weak, answered, forward = std::move(forward)](std::optional<Message> message) {
        auto controller = weak.lock();
        if (!controller) return;
        if (message && message->content() && !message->content()->empty()) *answered = true;
        forward(*controller, message);
      },
      [weak, answered, panel, title](const std::optional<NSError>& error) {
        auto controller = weak.lock();
        if (!controller) return;
        KeyboardView& view = controller->requiredKeyboardView();
        if (error || !*answered) {
          view.showRequestFailure(panel, title);
        } else {
          view.offerApply(panel);
        }
      });
}

// Shown later, so that the generating overlay is seen first; starting another option or closing
// the panels cancels it.
void KeyboardViewController::showNoTextViewLater(const std::string& title) {
  std::weak_ptr<KeyboardViewController> weak = self();
  auto item = std::make_shared<DispatchWorkItem>([weak, title] {
    if (auto controller = weak.lock()) controller->showNoTextView(title);
  });
  requiredKeyboardView().setPendingNoTextView(item);
  DispatchQueue::main().asyncAfter(DispatchTime::now() + kNoTextDelay, item);
}

KeyboardViewController::~KeyboardViewController() {
  if (apiManager) apiManager->cancelChat(chatRequest_);
}

void KeyboardViewController::requestImprove() {
  auto before = requiredProxy().documentContextBeforeInput();
  if (!before) return showNoTextViewLater("Improve");
  sendRequest("Improve text in " + inQuotes(*before) + kTail, AnswerPanel::improve, "Improve",
              [](KeyboardViewController& c, const std::optional<Message>& m) {
                c.forwardResponseMessage(m, &KeyboardView::appendImproveText);
              });
}

void KeyboardViewController::requestSpellCheck() {
  auto before = requiredProxy().documentContextBeforeInput();
  if (!before) return showNoTextViewLater("Spell check");
  sendRequest("Spell check in " + inQuotes(*before) + kTail, AnswerPanel::spellCheck, "Spell check",
              [](KeyboardViewController& c, const std::optional<Message>& m) {
                c.forwardResponseMessage(m, &KeyboardView::appendSpellCheckText);
              });
}

void KeyboardViewController::requestParaphrase() {
  auto before = requiredProxy().documentContextBeforeInput();
  if (!before) return showNoTextViewLater("Paraphrase");
  sendRequest("Paraphrase " + inQuotes(*before) + kTail, AnswerPanel::paraphrase, "Paraphrase",
              [](KeyboardViewController& c, const std::optional<Message>& m) {
                c.forwardResponseMessage(m, &KeyboardView::appendParaphraseText);
              });
}

void KeyboardViewController::requestContinue() {
  const std::string around = textAroundCursor(requiredProxy());
  // Only the text before the cursor decides whether there is anything to continue.
  if (!requiredProxy().documentContextBeforeInput()) return showNoTextViewLater("Continue");
  sendRequest("Continue writing text from " + inQuotes(around) + kTail, AnswerPanel::continueText,
              "Continue", [](KeyboardViewController& c, const std::optional<Message>& m) {
                c.forwardResponseContent(m, &KeyboardView::appendContinueText);
              });
}

void KeyboardViewController::requestWriteFromDocument() {
  const std::string around = textAroundCursor(requiredProxy());
  if (!requiredProxy().documentContextBeforeInput()) return showNoTextViewLater("Continue");
  requestWriteAbout(around);
}

void KeyboardViewController::requestWriteAbout(const std::string& topic) {
  sendRequest("write about " + inQuotes(topic) + " in detail" + kReplyTail, AnswerPanel::write,
              "Write", [](KeyboardViewController& c, const std::optional<Message>& m) {
                c.forwardResponseContent(m, &KeyboardView::appendWriteText);
              });
}

void KeyboardViewController::requestReply(const std::string& text, ReplyCollectionType tone) {
  sendRequest("Write reply for " + inQuotes(text) + " in " + tone.rawValue() + " tone" + kReplyTail,
              AnswerPanel::reply, "Reply",
              [](KeyboardViewController& c, const std::optional<Message>& m) {
                c.forwardResponseContent(m, &KeyboardView::appendReplyText);
              });
}

void KeyboardViewController::requestTranslation(const std::string& text,
                                                const LanguageModel::Language& from,
                                                const LanguageModel::Language& to) {
  if (text.empty()) {
    requiredKeyboardView().cancelPendingNoTextView();
    showNoTextView("Translate");
    requiredKeyboardView().clearTranslateField();
    return;
  }
  auto firstPiece = std::make_shared<bool>(true);
  sendRequest("Translate " + inQuotes(text) + " from " + from.name + " to " + to.name + kTail,
              AnswerPanel::translate, "Translate",
              [firstPiece](KeyboardViewController& c, const std::optional<Message>& m) {
                c.forwardTranslationMessage(m, firstPiece);
              });
}

void KeyboardViewController::requestAskAI() {
  const std::string prompt = requiredProxy().documentContextBeforeInput().value_or("");
  sendRequest(prompt, AnswerPanel::askAI, "Ask AI",
              [](KeyboardViewController& c, const std::optional<Message>& m) {
                c.forwardResponseMessage(m, &KeyboardView::appendAskAIText);
              });
}

void KeyboardViewController::showNoTextView(const std::string& title) {
  requiredKeyboardView().showNoTextPanel(title);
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
