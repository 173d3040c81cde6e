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
// kTail closes the document options' and translate's prompts; this one closes reply and write
// prompts, and ask AI uses neither.
const std::string kReplyTail =
    " and only return the correct response text with out adding any adittional text or \".";

// Nothing inside is escaped, so a quote already in the text stays as it is between the two added
// ones.
std::string inQuotes(const std::string& text) {
  return "\"" + text + "\"";
}

// The no-text panel waits this long, so that the generating overlay is seen first.
constexpr TimeInterval kNoTextDelay = 1.5;

}  // namespace

// Absent proxy contexts read as empty strings. The apply code calls this again at the tap to
// compare the document now with the copy kept at sending.
AnswerSource KeyboardViewController::sourceNow(AnswerSource::Kind kind) const {
  const UITextDocumentProxy& document = requiredProxy();
  AnswerSource source;
  source.kind = kind;
  source.before = document.documentContextBeforeInput().value_or("");
  source.selected = document.selectedText().value_or("");
  source.after = document.documentContextAfterInput().value_or("");
  return source;
}

std::uint64_t KeyboardViewController::beginRequest(AnswerOption option, std::string prompt,
                                                   AnswerSource madeFrom) {
  // Fetched first, so a missing view stops the process before the table changes.
  KeyboardView& view = requiredKeyboardView();
  // The client cancels its request under way when it sends the next; its panel learns of it here.
  if (AnswerRequest* live = requests_.live()) setState(live->identifier, AnswerState::replaced);
  // The old request is marked replaced before this one is added, so its panel is told of its end
  // before beginAnswer opens the new one.
  const std::uint64_t identifier =
      requests_.add(option, std::move(prompt), std::move(madeFrom)).identifier;
  view.beginAnswer(option, identifier);
  return identifier;
}

// Only a move from a live state to an ended one tells the panel; a move between two live states,
// or between two ended ones, only records the new state. An unknown identifier, or the same state
// again, changes nothing.
void KeyboardViewController::setState(std::uint64_t identifier, AnswerState state) {
  AnswerRequest* request = requests_.find(identifier);
  if (!request || request->state == state) return;
  const bool ends = isLive(request->state) && !isLive(state);
  request->state = state;
  if (!ends) return;
  // Cancels the delayed no-text block so it cannot show its panel after the request has ended some
  // other way.
  if (request->noTextItem) request->noTextItem->cancel();
  request->noTextItem.reset();
  requiredKeyboardView().endAnswer(request->option, identifier, state);
}

// The request's handlers hold the controller weakly: a keyboard that goes away cancels its
// request and is freed (see the destructor).
void KeyboardViewController::send(AnswerOption option, const std::string& prompt,
                                  AnswerSource madeFrom) {
  // Checked before beginRequest, so no request is recorded or told to a panel without a manager to
  // send it.
  if (!apiManager) programmingError("KeyboardViewController: apiManager is not set");
  const std::uint64_t identifier = beginRequest(option, prompt, std::move(madeFrom));
  std::weak_ptr<KeyboardViewController> weak = self();
  // The returned chat identifier is what cancelRequest and the destructor pass to cancelChat.
  const std::uint64_t chat = apiManager->sendChat(
      {Message("user", prompt)},
      [weak, identifier](std::optional<Message> message) {
        // receive drops pieces for a request that is gone or has already ended.
        if (auto controller = weak.lock()) controller->receive(identifier, message);
      },
      [weak, identifier](const std::optional<NSError>& error) {
        auto controller = weak.lock();
        if (!controller) return;
        const AnswerRequest* request = controller->requests_.find(identifier);
        // Only a non-empty piece sets answered. A completion with no error after only empty pieces
        // still ends as failed.
        const bool answered = request && request->answered;
        // The failure panel tells why, of the request under way only.
        if (request && isLive(request->state)) {
          // The cause is empty when there is no error or no manager.
          controller->requiredKeyboardView().setFailureCause(
              error && controller->apiManager ? controller->apiManager->failureCause(*error) : "");
        }
        controller->setState(identifier,
                             error || !answered ? AnswerState::failed : AnswerState::whole);
      });
  // Looked up again because beginRequest's entry is found by identifier, not held across the call.
  if (AnswerRequest* request = requests_.find(identifier)) request->chat = chat;
}

void KeyboardViewController::receive(std::uint64_t identifier,
                                     const std::optional<Message>& message) {
  AnswerRequest* request = requests_.find(identifier);
  // A request that ended (cancelled, replaced, failed) takes no further pieces.
  if (!request || !isLive(request->state)) return;
  if (message && message->content()) {
    request->answer += *message->content();
    if (!message->content()->empty()) request->answered = true;
  }
  const AnswerOption option = request->option;
  // Marks streaming before the piece reaches the panel.
  setState(identifier, AnswerState::streaming);
  // An absent message is appended to nothing, but the state above has already moved to streaming.
  forwardPiece(option, message);
}

void KeyboardViewController::cancelRequest() {
  AnswerRequest* live = requests_.live();
  if (!live) return;
  // A no-text request has no chat, so only its state ends; setState then cancels its delayed
  // block.
  if (live->chat) apiManager->cancelChat(*live->chat);
  setState(live->identifier, AnswerState::cancelled);
}

void KeyboardViewController::retryRequest(std::uint64_t identifier) {
  const AnswerRequest* request = requests_.find(identifier);
  // Only ended requests are retried.
  if (!request || isLive(request->state)) return;
  // Copied because the calls below add to the table.
  const AnswerRequest again = *request;
  // A failed request resends the same prompt and source. Any other ended state asks again.
  if (again.state == AnswerState::failed) return send(again.option, again.prompt, again.madeFrom);
  askAgain(again);
}

// The document options and write-from-document rebuild their prompt from the document now.
// Write-about, reply and translate resend their stored prompt and source.
void KeyboardViewController::askAgain(const AnswerRequest& request) {
  switch (request.option) {
    case AnswerOption::improve:
      return requestImprove();
    case AnswerOption::spellCheck:
      return requestSpellCheck();
    case AnswerOption::paraphrase:
      return requestParaphrase();
    case AnswerOption::continueText:
      return requestContinue();
    case AnswerOption::askAI:
      return requestAskAI();
    case AnswerOption::write:
      if (request.madeFrom.isDocument()) return requestWriteFromDocument();
      break;
    case AnswerOption::reply:
    case AnswerOption::translate:
      break;
  }
  send(request.option, request.prompt, request.madeFrom);
}

ApplyOutcome KeyboardViewController::applyAnswer(std::uint64_t identifier) {
  const AnswerRequest* request = requests_.find(identifier);
  // Only a request whose answer arrived whole can be applied; any other state, or an unknown
  // identifier, gives nothing.
  if (!request || request->state != AnswerState::whole) return ApplyOutcome::nothing;
  const AnswerRequest applied = *request;
  return applyAnswerText(applied.answer, applied.option, applied.madeFrom);
}

void KeyboardViewController::forwardPiece(AnswerOption option,
                                          const std::optional<Message>& message) {
  if (!message) return;
  requiredKeyboardView().appendAnswer(option, message->content());
}

// Ended after a moment, so that the generating overlay is seen first; starting another option or
// closing the panels ends it sooner.
void KeyboardViewController::noTextRequest(AnswerOption option, const std::string& title) {
  // Empty prompt and default source: nothing is sent, so this request never gets a chat.
  const std::uint64_t identifier = beginRequest(option, {}, {});
  std::weak_ptr<KeyboardViewController> weak = self();
  auto item = std::make_shared<DispatchWorkItem>([weak, identifier, title] {
    auto controller = weak.lock();
    if (!controller) return;
    const AnswerRequest* request = controller->requests_.find(identifier);
    // A request replaced or cancelled during the delay leaves the panels as they are.
    if (!request || !isLive(request->state)) return;
    controller->setState(identifier, AnswerState::noText);
    controller->showNoTextView(title);
  });
  if (AnswerRequest* request = requests_.find(identifier)) request->noTextItem = item;
  DispatchQueue::main().asyncAfter(DispatchTime::now() + kNoTextDelay, item);
}

KeyboardViewController::~KeyboardViewController() {
  const AnswerRequest* live = requests_.live();
  // Only the live request is cancelled; ended ones have no chat still under way.
  if (apiManager && live && live->chat) apiManager->cancelChat(*live->chat);
}

void KeyboardViewController::requestOnDocument(AnswerOption option, const std::string& title,
                                               const std::string& lead, bool around) {
  // Only the text before the cursor decides whether there is anything to work on.
  if (!requiredProxy().documentContextBeforeInput()) return noTextRequest(option, title);
  // Continue takes the text around the cursor; improve, spell check and paraphrase take the text
  // before it.
  AnswerSource source = sourceNow(around ? AnswerSource::Kind::around : AnswerSource::Kind::before);
  // For example, paraphrase builds `Paraphrase "` plus the sent text plus `"` and then kTail.
  const std::string prompt = lead + inQuotes(source.sentText()) + kTail;
  send(option, prompt, std::move(source));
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

namespace {
// Shared by write-from-document and write-about, so both prompts read the same.
std::string writeAboutPrompt(const std::string& topic) {
  return "write about " + inQuotes(topic) + " in detail" + kReplyTail;
}
}  // namespace

void KeyboardViewController::requestWriteFromDocument() {
  if (!requiredProxy().documentContextBeforeInput()) {
    // The write option's no-text panel is titled as continue's is.
    return noTextRequest(AnswerOption::write, "Continue");
  }
  AnswerSource source = sourceNow(AnswerSource::Kind::around);
  const std::string prompt = writeAboutPrompt(source.sentText());
  send(AnswerOption::write, prompt, std::move(source));
}

void KeyboardViewController::requestWriteAbout(const std::string& topic) {
  // Carries the default source, as reply and translate do, so applying inserts at the cursor
  // rather than replacing document text.
  send(AnswerOption::write, writeAboutPrompt(topic), {});
}

void KeyboardViewController::requestReply(const std::string& text, ReplyCollectionType tone) {
  send(AnswerOption::reply,
       "Write reply for " + inQuotes(text) + " in " + tone.rawValue() + " tone" + kReplyTail, {});
}

void KeyboardViewController::requestTranslation(const std::string& text,
                                                const LanguageModel::Language& from,
                                                const LanguageModel::Language& to) {
  // No request starts here, so a request already under way keeps running.
  if (text.empty()) {
    showNoTextView("Translate");
    requiredKeyboardView().clearTranslateField();
    return;
  }
  send(AnswerOption::translate,
       "Translate " + inQuotes(text) + " from " + from.name + " to " + to.name + kTail, {});
}

void KeyboardViewController::requestAskAI() {
  // The text before the cursor is sent as the whole prompt, with no template and no no-text check;
  // an absent context sends an empty prompt.
  AnswerSource source = sourceNow(AnswerSource::Kind::before);
  const std::string prompt = source.before;
  send(AnswerOption::askAI, prompt, std::move(source));
}

void KeyboardViewController::showNoTextView(const std::string& title) {
  // Only the panel changes; no request state is touched.
  requiredKeyboardView().showNoTextPanel(title);
}
