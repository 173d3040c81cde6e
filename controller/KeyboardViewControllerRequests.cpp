// The assistant options: each builds its prompt from one text and sends it as the one user
// message of a chat request; the pieces go to the option's answer panel, and every request ends
// there: whole, failed, cancelled or replaced by a newer one.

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
void KeyboardViewController::send(AnswerOption option, const std::string& prompt) {
  if (!apiManager) programmingError("KeyboardViewController: apiManager is not set");
  KeyboardView& view = requiredKeyboardView();
  // The client cancels the request under way; its panel learns of it here.
  if (request_) view.endAnswer(request_->option, AnswerState::replaced);
  failed_.reset();
  view.beginAnswer(option);
  request_ = Request{option, prompt};
  // Whether any text arrived: a stream without one is no answer.
  auto answered = std::make_shared<bool>(false);
  auto identifier = std::make_shared<std::uint64_t>(0);
  std::weak_ptr<KeyboardViewController> weak = self();
  *identifier = apiManager->sendChat(
      {Message("user", prompt)},
      [weak, option, answered](std::optional<Message> message) {
        auto controller = weak.lock();
        if (!controller) return;
        if (message && message->content() && !message->content()->empty()) *answered = true;
        controller->forwardPiece(option, message);
      },
      [weak, answered, identifier](const std::optional<NSError>& error) {
        auto controller = weak.lock();
        if (!controller) return;
        controller->finishRequest(
            *identifier, error || !*answered ? AnswerState::failed : AnswerState::whole,
            error && controller->apiManager ? controller->apiManager->failureCause(*error) : "");
      });
  request_->identifier = *identifier;
}

void KeyboardViewController::finishRequest(std::uint64_t identifier, AnswerState how,
                                           const std::string& cause) {
  if (!request_ || request_->identifier != identifier) return;
  const Request ended = *request_;
  request_.reset();
  if (how == AnswerState::failed) failed_ = ended;
  KeyboardView& view = requiredKeyboardView();
  view.setFailureCause(how == AnswerState::failed ? cause : "");
  view.endAnswer(ended.option, how);
}

void KeyboardViewController::cancelRequest() {
  if (!request_) return;
  apiManager->cancelChat(request_->identifier);
  finishRequest(request_->identifier, AnswerState::cancelled);
}

void KeyboardViewController::retryRequest() {
  if (!failed_) return;
  const Request again = *failed_;
  send(again.option, again.prompt);
}

void KeyboardViewController::forwardPiece(AnswerOption option,
                                          const std::optional<Message>& message) {
  if (!message) return;
  requiredKeyboardView().appendAnswer(option, message->content());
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
  if (apiManager && request_) apiManager->cancelChat(request_->identifier);
}

void KeyboardViewController::requestOnDocument(AnswerOption option, const std::string& title,
                                               const std::string& lead, bool around) {
  const std::string text = around ? textAroundCursor(requiredProxy()) : std::string();
  // Only the text before the cursor decides whether there is anything to work on.
  auto before = requiredProxy().documentContextBeforeInput();
  if (!before) return showNoTextViewLater(title);
  send(option, lead + inQuotes(around ? text : *before) + kTail);
}

// The requests: panel, no-text title and the prompt's template.

void KeyboardViewController::requestImprove() {
  requestOnDocument(AnswerOption::improve, "Improve", "Improve text in ", false);
}

void KeyboardViewController::requestSpellCheck() {
  requestOnDocument(AnswerOption::spellCheck, "Spell check", "Spell check in ", false);
}

void KeyboardViewController::requestParaphrase() {
  requestOnDocument(AnswerOption::paraphrase, "Paraphrase", "Paraphrase ", false);
}

void KeyboardViewController::requestContinue() {
  requestOnDocument(AnswerOption::continueText, "Continue", "Continue writing text from ", true);
}

void KeyboardViewController::requestWriteFromDocument() {
  const std::string around = textAroundCursor(requiredProxy());
  if (!requiredProxy().documentContextBeforeInput()) return showNoTextViewLater("Continue");
  requestWriteAbout(around);
}

void KeyboardViewController::requestWriteAbout(const std::string& topic) {
  send(AnswerOption::write, "write about " + inQuotes(topic) + " in detail" + kReplyTail);
}

void KeyboardViewController::requestReply(const std::string& text, ReplyCollectionType tone) {
  send(AnswerOption::reply,
       "Write reply for " + inQuotes(text) + " in " + tone.rawValue() + " tone" + kReplyTail);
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
  send(AnswerOption::translate,
       "Translate " + inQuotes(text) + " from " + from.name + " to " + to.name + kTail);
}

void KeyboardViewController::requestAskAI() {
  send(AnswerOption::askAI, requiredProxy().documentContextBeforeInput().value_or(""));
}

void KeyboardViewController::showNoTextView(const std::string& title) {
  requiredKeyboardView().showNoTextPanel(title);
}
