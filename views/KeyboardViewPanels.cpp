// The answer panels and the overlays: the generating overlay, the no-text and failure panel,
// and the result panels of improve, spell check, paraphrase, continue and ask AI.
//
// Every option's answer lives in one AnswerPanel; each panel's own operations forward to it. Only
// one panel is on screen: opening one closes the others, and a panel that closes ends its
// request.

#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIPasteboard.h"
#include "views/KeyboardView.h"

namespace {
// The accessory bar's height, which the overlay leaves free.
constexpr CGFloat kAccessoryBarHeight = 44;
// Where the reply panel's tone list begins.
constexpr CGFloat kReplyToneListTop = 40;

constexpr AnswerOption kAnswerOptions[] = {AnswerOption::improve,    AnswerOption::spellCheck,
                                           AnswerOption::paraphrase, AnswerOption::continueText,
                                           AnswerOption::askAI,      AnswerOption::write,
                                           AnswerOption::reply,      AnswerOption::translate};
}  // namespace

// --- The panels ---

void KeyboardView::makeAnswerPanels() {
  using P = AnswerPanel;
  auto panel = [this](AnswerOption option, std::string title, std::vector<P::ViewRef> views,
                      std::vector<P::ViewRef> firstPieceViews, bool hiddenUntilFirstPiece,
                      const Outlet<UITextView>& answer,
                      std::vector<const Outlet<UIButton>*> buttons, bool hops) {
    answerPanels_.emplace_back(P::Parts{option, std::move(title), std::move(views),
                                        std::move(firstPieceViews), hiddenUntilFirstPiece, &answer,
                                        std::move(buttons), hops});
  };
  // In the order of AnswerOption.
  panel(AnswerOption::improve, "Improve", {P::ref(checkGrammerView)},
        {P::ref(checkGrammerResultView)}, true, resultTextView, {&btnApplyResult}, true);
  panel(AnswerOption::spellCheck, "Spell check", {P::ref(spellCheckView)}, {}, false,
        spellCheckResultTextView, {&btnApplySpellCheck}, true);
  panel(AnswerOption::paraphrase, "Paraphrase", {P::ref(paraphraseView)}, {}, false,
        phraseResultTextView, {&btnApplyPhraseResult}, true);
  panel(AnswerOption::continueText, "Continue", {P::ref(continueTextView)}, {}, false,
        continueResultTextView, {&btnApplyContinueText}, false);
  panel(AnswerOption::askAI, "Ask AI", {P::ref(askAIView)}, {P::ref(askAIResultView)}, true,
        askAITextView, {&btnApplyAskAI}, true);
  panel(AnswerOption::write, "Write", {P::ref(writeMainView)}, {P::ref(writeResultView)}, true,
        writeTextView, {&btnApplyWriteResult}, false);
  panel(AnswerOption::reply, "Reply", {P::ref(replyView)}, {P::ref(replyResultTextView)}, false,
        replyResultTextView, {&btnApplyReplyResult, &btnCopyToReplyResult}, false);
  // The translate button is the panel's Apply; the translation's end brings it back.
  panel(AnswerOption::translate, "Translate", {P::ref(tranaslateView)},
        {P::ref(translateResultTextView)}, true, translateResultTextView, {}, true);
}

AnswerPanel& KeyboardView::answerPanel(AnswerOption option) {
  if (answerPanels_.empty()) makeAnswerPanels();
  return answerPanels_[static_cast<std::size_t>(option)];
}

void KeyboardView::openAnswerPanel(AnswerOption option) {
  closeAnswerPanels(option);
  // The overlay stays only over the panel waiting under it.
  if (generatingOption_ != option) closeGeneratingView();
  answerPanel(option).open();
  if (option == AnswerOption::improve) showImprovePanel();
  // A subject kept in the field can be sent again.
  if (option == AnswerOption::write && !writeTextField->text().value_or("").empty()) {
    showApplyWriteButton();
  }
}

void KeyboardView::closeAnswerPanels(std::optional<AnswerOption> keep) {
  for (AnswerOption option : kAnswerOptions) {
    if (option != keep) closeAnswerPanel(option);
  }
}

void KeyboardView::endRequestOf(AnswerOption option) {
  if (!answerPanel(option).isBusy()) return;
  if (auto options = optionsDelegate()) options->cancelRequest();
}

void KeyboardView::closeAnswerPanel(AnswerOption option) {
  endRequestOf(option);
  switch (option) {
    case AnswerOption::reply:
      return closeReply();
    case AnswerOption::write:
      if (isWriteTextFieldActive) writeTextField->resignFirstResponder();
      writeResultView->setHidden(true);
      break;
    case AnswerOption::translate:
      if (isTranslateTextFieldActive) translateTextField->resignFirstResponder();
      break;
    case AnswerOption::improve:
      checkGrammerView->setBackgroundColor(UIColor::clearColor());
      break;
    default:
      break;
  }
  answerPanel(option).close();
}

// --- A request's life in its panel ---

void KeyboardView::beginAnswer(AnswerOption option, std::uint64_t request) {
  answerPanel(option).begin(request);
  showWaiting(option, request);
}

void KeyboardView::appendAnswer(AnswerOption option, const std::optional<std::string>& piece) {
  AnswerPanel& panel = answerPanel(option);
  if (!panel.hopsToMainQueue()) return receivePiece(option, piece);
  DispatchQueue::main().async([self = self(), option, piece, request = panel.request()] {
    if (self->answerPanel(option).request() == request) self->receivePiece(option, piece);
  });
}

void KeyboardView::receivePiece(AnswerOption option, const std::optional<std::string>& piece) {
  AnswerPanel& panel = answerPanel(option);
  if (panel.hasEnded()) return;
  if (!generatingRequest_ || generatingRequest_ == panel.request()) closeGeneratingView();
  if (panel.awaitsFirstPiece()) {
    if (option == AnswerOption::askAI) showAskAIResult();
    if (option == AnswerOption::translate) showTranslation(true);
  }
  panel.append(piece);
}

void KeyboardView::endAnswer(AnswerOption option, std::uint64_t request, AnswerState how) {
  if (answerPanel(option).request() != request) return;
  if (how != AnswerState::whole && how != AnswerState::failed) return finishAnswer(option, how);
  // After the pieces, which the panel may still have queued.
  DispatchQueue::main().async([self = self(), option, how, request] {
    if (self->answerPanel(option).request() == request) self->finishAnswer(option, how);
  });
}

void KeyboardView::finishAnswer(AnswerOption option, AnswerState how) {
  AnswerPanel& panel = answerPanel(option);
  if (!panel.isBusy()) return;
  panel.end(how);
  if (generatingRequest_ == panel.request()) closeGeneratingView();
  switch (option) {
    case AnswerOption::translate:
      endTranslation(how);
      break;
    case AnswerOption::askAI:
      if (how != AnswerState::whole) {
        stopAskAIActivity();
        generatingTextViewAskAI->setHidden(true);
      }
      break;
    case AnswerOption::write:
      // The subject typed into the field has its answer: the field is free for the next one.
      if (how == AnswerState::whole && sentWriteSubject_ &&
          writeTextField->text() == sentWriteSubject_) {
        writeTextField->setText("");
        hideApplyWriteButton();
      }
      if (how == AnswerState::whole) sentWriteSubject_.reset();
      break;
    default:
      break;
  }
  if (how == AnswerState::failed) showFailurePanel(option);
  // Nothing was sent: the no-text panel tells why, and the panel has nothing to show.
  if (how == AnswerState::noText) closeAnswerPanel(option);
}

void KeyboardView::showWaiting(AnswerOption option, std::uint64_t request) {
  switch (option) {
    case AnswerOption::translate:
      translateActivityIndicator->startAnimating();
      translateActivityIndicator->setHidden(false);
      btnTranslateOrApply->setHidden(true);
      btnTranslateOrApply->setSelected(true);
      return;
    case AnswerOption::askAI:
      startAskAIActivity();
      generatingTextViewAskAI->setHidden(false);
      askAIResultView->setHidden(true);
      return;
    default:
      showGeneratingView(answerPanel(option).title());
      generatingRequest_ = request;
      generatingOption_ = option;
      return;
  }
}

void KeyboardView::btnCancelGeneratingTapped(const NSObjectPtr& sender) {
  (void)sender;
  // The base state ends the request with the panels.
  resetPanels();
}

void KeyboardView::btnTryAgainTapped(const NSObjectPtr& sender) {
  (void)sender;
  const auto option = failedOption_;
  hideNoTextPlace();
  if (!option) return;
  const std::uint64_t request = answerPanel(*option).request();
  openAnswerPanel(*option);
  if (auto options = optionsDelegate()) options->retryRequest(request);
}

void KeyboardView::btnCopyAnswerTapped(const NSObjectPtr& sender) {
  (void)sender;
  if (!failedOption_) return;
  const AnswerPanel& panel = answerPanel(*failedOption_);
  auto answer = panel.answer();
  if (!answer) answer = panel.textSoFar();
  if (!answer || answer->empty()) return;
  UIPasteboard::generalPasteboard()->setString(*answer);
  lblNoTextMessage->setText(std::string(kAnswerCopiedMessage));
}

// --- Generating overlay ---

void KeyboardView::closeGeneratingView() {
  generatingRequest_.reset();
  generatingOption_.reset();
  if (generatingTextView->isHidden()) return;
  generatingTextView->setHidden(true);
  activityIndicator->setHidden(true);
  activityIndicator->stopAnimating();
}

void KeyboardView::showGeneratingView(const std::string& title) {
  placeGeneratingView();
  generatingTextView->setHidden(false);
  lblTitle->setText(title);
  activityIndicator->setHidden(false);
  activityIndicator->startAnimating();
}

void KeyboardView::placeGeneratingView() {
  // The reply panel's tone list lies across the bar's height, so an overlay from there would
  // cut the tones: it starts at the list instead, leaving the text replied to and the close
  // button above it.
  generatingTextViewTopConstraint->setConstant(replyView->isHidden() ? kAccessoryBarHeight
                                                                     : kReplyToneListTop);
}

void KeyboardView::startAnswer(AnswerOption option, void (AIOptionsDelegate::*request)()) {
  openAnswerPanel(option);
  // The request's start shows the panel waiting.
  if (auto options = optionsDelegate()) ((*options).*request)();
}

ApplyOutcome KeyboardView::applyAnswer(AnswerOption option) {
  AnswerPanel& panel = answerPanel(option);
  if (!panel.answer()) return ApplyOutcome::nothing;
  auto options = optionsDelegate();
  // Without a controller nothing is applied, and the panel closes as after an Apply.
  if (!options) return ApplyOutcome::applied;
  const ApplyOutcome outcome = options->applyAnswer(panel.request());
  if (outcome == ApplyOutcome::textChanged) showTextChangedPanel(option);
  return outcome;
}

// --- Improve ---

void KeyboardView::startImprove() {
  startAnswer(AnswerOption::improve, &AIOptionsDelegate::requestImprove);
}

void KeyboardView::showImprovePanel() {
  checkGrammerView->setHidden(false);
  checkGrammerView->setBackgroundColor(UIColor::whiteColor());
  checkGrammerResultView->setHidden(true);
  toneChangerView->setHidden(true);
  toneChangerView->setBackgroundColor(UIColor::clearColor());
  askAIView->setHidden(true);
  askAIResultView->setHidden(true);
}

void KeyboardView::appendImproveText(const Message& message) {
  appendAnswer(AnswerOption::improve, message.content());
}

void KeyboardView::btnApplyResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  if (applyAnswer(AnswerOption::improve) == ApplyOutcome::applied) resetPanels();
}

void KeyboardView::btnRefreshResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  // Titled like the first request, so that the overlay says what it is waiting for.
  startAnswer(AnswerOption::improve, &AIOptionsDelegate::requestImprove);
}

void KeyboardView::BtnHideCheckGrammerViewTapped(const NSObjectPtr& sender) {
  (void)sender;
  closeAnswerPanel(AnswerOption::improve);
}

// --- Spell check ---

void KeyboardView::startSpellCheck() {
  startAnswer(AnswerOption::spellCheck, &AIOptionsDelegate::requestSpellCheck);
}

void KeyboardView::appendSpellCheckText(const Message& message) {
  appendAnswer(AnswerOption::spellCheck, message.content());
}

void KeyboardView::btnApplySpellCheckTapped(const NSObjectPtr& sender) {
  (void)sender;
  // The answer stays until spell check is opened again.
  if (applyAnswer(AnswerOption::spellCheck) == ApplyOutcome::applied) {
    spellCheckView->setHidden(true);
  }
}

void KeyboardView::btnHideSpellCheckTapped(const NSObjectPtr& sender) {
  (void)sender;
  closeAnswerPanel(AnswerOption::spellCheck);
  spellCheckResultTextView->setText("");
}

// --- Paraphrase ---

void KeyboardView::startParaphrase() {
  startAnswer(AnswerOption::paraphrase, &AIOptionsDelegate::requestParaphrase);
}

void KeyboardView::appendParaphraseText(const Message& message) {
  appendAnswer(AnswerOption::paraphrase, message.content());
}

void KeyboardView::btnApplyphraseResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  if (applyAnswer(AnswerOption::paraphrase) != ApplyOutcome::applied) return;
  paraphraseView->setHidden(true);
  phraseResultTextView->setText("");
}

void KeyboardView::BtnClosePhraseViewTapped(const NSObjectPtr& sender) {
  (void)sender;
  closeAnswerPanel(AnswerOption::paraphrase);
  phraseResultTextView->setText("");
}

// --- Continue ---

void KeyboardView::startContinue() {
  startAnswer(AnswerOption::continueText, &AIOptionsDelegate::requestContinue);
}

void KeyboardView::appendContinueText(const std::optional<std::string>& content) {
  appendAnswer(AnswerOption::continueText, content);
}

void KeyboardView::btnApllyContinueTextTapped(const NSObjectPtr& sender) {
  (void)sender;
  // The answer stays until continue is opened again; with the text changed, it stays in sight.
  if (applyAnswer(AnswerOption::continueText) == ApplyOutcome::textChanged) return;
  closeAnswerPanel(AnswerOption::continueText);
}

void KeyboardView::btnHideContinueTextTapped(const NSObjectPtr& sender) {
  (void)sender;
  closeAnswerPanel(AnswerOption::continueText);
}

// --- Ask AI ---

void KeyboardView::appendAskAIText(const Message& message) {
  appendAnswer(AnswerOption::askAI, message.content());
}

void KeyboardView::showAskAIResult() {
  stopAskAIActivity();
  generatingTextViewAskAI->setHidden(true);
  askAIResultView->setHidden(false);
  askAITextView->setText("");
}

void KeyboardView::startAskAIActivity() {
  DispatchQueue::main().async([self = self()] {
    self->askAIActivityIndicator->setHidden(false);
    self->askAIActivityIndicator->startAnimating();
  });
}

void KeyboardView::stopAskAIActivity() {
  DispatchQueue::main().async([self = self()] {
    self->askAIActivityIndicator->setHidden(true);
    self->askAIActivityIndicator->stopAnimating();
  });
}

void KeyboardView::btnApplyAskAITapped(const NSObjectPtr& sender) {
  (void)sender;
  applyAnswer(AnswerOption::askAI);
}

void KeyboardView::btnRefreshAskAIResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  startAnswer(AnswerOption::askAI, &AIOptionsDelegate::requestAskAI);
}

// --- No-text and failure panel ---

void KeyboardView::btnOpenKeyboardTapped(const NSObjectPtr& sender) {
  (void)sender;
  resetPanels();
}

void KeyboardView::btnCloseNoTextViewTapped(const NSObjectPtr& sender) {
  (void)sender;
  if (failedOption_ && failureCoversTextSoFar_) {
    // Back to what came of the answer before it was cut off, to read; it cannot be applied, and
    // the panel's own close leads to the keys.
    const AnswerOption option = *failedOption_;
    hideNoTextPlace();
    answerPanel(option).openWithAnswer();
    if (option == AnswerOption::translate) showTranslation(true);
    return;
  }
  resetPanels();
}

void KeyboardView::hideNoTextPlace() {
  noTextView->setHidden(true);
  btnTryAgain->setHidden(true);
  btnCopyAnswer->setHidden(true);
  failedOption_.reset();
  failureCoversTextSoFar_ = false;
}

void KeyboardView::showNoTextPlace(const std::string& title, const std::string& message,
                                   bool tryAgain, bool copy) {
  if (!noTextMessage_) noTextMessage_ = lblNoTextMessage->text();
  // The no-text panel is never the one the overlay waits under.
  closeGeneratingView();
  failureCoversTextSoFar_ = false;
  btnTryAgain->setHidden(!tryAgain);
  btnCopyAnswer->setHidden(!copy);
  // Its close button leads back to the keys as well; a third button would not fit beside two.
  btnOpenKeyboard->setHidden(copy);
  noTextView->setHidden(false);
  lblTitleNoTextView->setText(title);
  lblNoTextMessage->setText(message);
}

void KeyboardView::showNoTextPanel(const std::string& title) {
  failedOption_.reset();
  showNoTextPlace(title, noTextMessage_ ? *noTextMessage_ : lblNoTextMessage->text().value_or(""),
                  false, false);
}

void KeyboardView::showFailurePanel(AnswerOption option) {
  std::string message = kRequestFailedMessage;
  if (!failureCause_.empty()) message += "\n" + std::exchange(failureCause_, {});
  // What came before the failure (a cut-off answer) can be copied, or read under this panel.
  const bool textSoFar = answerPanel(option).textSoFar().has_value();
  showNoTextPlace(answerPanel(option).title(), message, true, textSoFar);
  failedOption_ = option;
  failureCoversTextSoFar_ = textSoFar;
}

void KeyboardView::showTextChangedPanel(AnswerOption option) {
  showNoTextPlace(answerPanel(option).title(), kTextChangedMessage, true, true);
  failedOption_ = option;
}
