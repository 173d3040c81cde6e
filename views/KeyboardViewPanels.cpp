// The generating and no-text overlays and the result panels of improve, spell check,
// paraphrase, continue and ask AI.
//
// The appenders that take a whole message queue their work on the main queue once more, one
// block per piece, so pieces keep their order; the continue appender works at once.

#include "platform/foundation/DispatchQueue.h"
#include "platform/uikit/UIColor.h"
#include "views/KeyboardView.h"

namespace {
// The accessory bar's height, which the overlay leaves free.
constexpr CGFloat kAccessoryBarHeight = 44;
// Where the reply panel's tone list begins.
constexpr CGFloat kReplyToneListTop = 40;

void appendText(UITextView& textView, const std::string& piece) {
  textView.appendText(piece);
}

// The overlay goes at the first piece of an answer.
void closeGeneratingView(KeyboardView& view) {
  if (view.generatingTextView->isHidden()) return;
  view.generatingTextView->setHidden(true);
  view.activityIndicator->setHidden(true);
  view.activityIndicator->stopAnimating();
}
}  // namespace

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

// --- Improve ---

void KeyboardView::startImprove() {
  showImprovePanel();
  showGeneratingView("Improve");
  if (auto options = optionsDelegate()) options->requestImprove();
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
  DispatchQueue::main().async([self = self(), message] {
    // A hidden result area marks the first piece of an answer.
    if (self->checkGrammerResultView->isHidden()) {
      self->checkGrammerResultView->setHidden(false);
      self->resultTextView->setText("");
      self->generatingTextView->setHidden(true);
      self->activityIndicator->setHidden(true);
      self->activityIndicator->stopAnimating();
    }
    appendText(*self->resultTextView, message.content().value_or(""));
  });
}

void KeyboardView::btnApplyResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  if (auto options = optionsDelegate()) options->replaceTextBeforeCursor(resultTextView->text());
  resetPanels();
}

void KeyboardView::btnRefreshResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  showImprovePanel();
  // Titled like the first request, so that the overlay says what it is waiting for.
  showGeneratingView("Improve");
  checkGrammerResultView->setHidden(true);
  if (auto options = optionsDelegate()) options->requestImprove();
}

void KeyboardView::BtnHideCheckGrammerViewTapped(const NSObjectPtr& sender) {
  (void)sender;
  checkGrammerView->setHidden(true);
  checkGrammerView->setBackgroundColor(UIColor::clearColor());
}

// --- Spell check ---

void KeyboardView::startSpellCheck() {
  showGeneratingView("Spell check");
  spellCheckView->setHidden(false);
  spellCheckResultTextView->setText("");
  if (auto options = optionsDelegate()) options->requestSpellCheck();
}

void KeyboardView::appendSpellCheckText(const Message& message) {
  DispatchQueue::main().async([self = self(), message] {
    closeGeneratingView(*self);
    appendText(*self->spellCheckResultTextView, message.content().value_or(""));
  });
}

void KeyboardView::btnApplySpellCheckTapped(const NSObjectPtr& sender) {
  (void)sender;
  if (auto options = optionsDelegate()) {
    options->replaceTextBeforeCursor(spellCheckResultTextView->text());
  }
  // The answer stays until spell check is opened again.
  spellCheckView->setHidden(true);
}

void KeyboardView::btnHideSpellCheckTapped(const NSObjectPtr& sender) {
  (void)sender;
  spellCheckResultTextView->setText("");
  spellCheckView->setHidden(true);
}

// --- Paraphrase ---

void KeyboardView::startParaphrase() {
  paraphraseView->setHidden(false);
  phraseResultTextView->setText("");
  showGeneratingView("Paraphrase");
  if (auto options = optionsDelegate()) options->requestParaphrase();
}

void KeyboardView::appendParaphraseText(const Message& message) {
  DispatchQueue::main().async([self = self(), message] {
    closeGeneratingView(*self);
    appendText(*self->phraseResultTextView, message.content().value_or(""));
  });
}

void KeyboardView::btnApplyphraseResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  if (auto options = optionsDelegate())
    options->replaceTextBeforeCursor(phraseResultTextView->text());
  paraphraseView->setHidden(true);
  phraseResultTextView->setText("");
}

void KeyboardView::BtnClosePhraseViewTapped(const NSObjectPtr& sender) {
  (void)sender;
  paraphraseView->setHidden(true);
  phraseResultTextView->setText("");
}

// --- Continue ---

void KeyboardView::startContinue() {
  continueTextView->setHidden(false);
  continueResultTextView->setText("");
  showGeneratingView("Continue");
  if (auto options = optionsDelegate()) options->requestContinue();
}

void KeyboardView::appendContinueText(const std::optional<std::string>& content) {
  closeGeneratingView(*this);
  if (content) appendText(*continueResultTextView, *content);
}

void KeyboardView::btnApllyContinueTextTapped(const NSObjectPtr& sender) {
  (void)sender;
  if (auto options = optionsDelegate()) {
    options->replaceTextBeforeCursor(continueResultTextView->text());
  }
  // The answer stays until continue is opened again.
  continueTextView->setHidden(true);
}

void KeyboardView::btnHideContinueTextTapped(const NSObjectPtr& sender) {
  (void)sender;
  continueTextView->setHidden(true);
}

// --- Ask AI ---

void KeyboardView::appendAskAIText(const Message& message) {
  DispatchQueue::main().async([self = self(), message] {
    if (self->askAIResultView->isHidden()) self->showAskAIResult();
    appendText(*self->askAITextView, message.content().value_or(""));
  });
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
  if (auto options = optionsDelegate()) options->replaceTextBeforeCursor(askAITextView->text());
}

void KeyboardView::btnRefreshAskAIResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  startAskAIActivity();
  generatingTextViewAskAI->setHidden(false);
  askAIResultView->setHidden(true);
  if (auto options = optionsDelegate()) options->requestAskAI();
}

// --- No-text overlay ---

void KeyboardView::btnOpenKeyboardTapped(const NSObjectPtr& sender) {
  (void)sender;
  resetPanels();
}

void KeyboardView::btnCloseNoTextViewTapped(const NSObjectPtr& sender) {
  (void)sender;
  resetPanels();
}

void KeyboardView::showNoTextPanel(const std::string& title) {
  if (noTextMessage_) lblNoTextMessage->setText(*noTextMessage_);
  noTextView->setHidden(false);
  lblTitleNoTextView->setText(title);
}

void KeyboardView::setPendingNoTextView(std::shared_ptr<DispatchWorkItem> item) {
  cancelPendingNoTextView();
  pendingNoTextView_ = std::move(item);
}

void KeyboardView::cancelPendingNoTextView() {
  if (pendingNoTextView_) pendingNoTextView_->cancel();
  pendingNoTextView_.reset();
}

// --- How a request ended ---

namespace {
std::shared_ptr<UIButton> applyButtonOf(KeyboardView& view, AnswerPanel panel) {
  switch (panel) {
    case AnswerPanel::improve:
      return view.btnApplyResult.get();
    case AnswerPanel::spellCheck:
      return view.btnApplySpellCheck.get();
    case AnswerPanel::paraphrase:
      return view.btnApplyPhraseResult.get();
    case AnswerPanel::continueText:
      return view.btnApplyContinueText.get();
    case AnswerPanel::askAI:
      return view.btnApplyAskAI.get();
    case AnswerPanel::write:
      return view.btnApplyWriteResult.get();
    case AnswerPanel::reply:
      return view.btnApplyReplyResult.get();
    case AnswerPanel::translate:
      // The translate button, hidden while the translation streams, is its Apply.
      return nullptr;
  }
  return nullptr;
}

// A withheld Apply cannot be tapped and looks so.
void setApplyOffered(const std::shared_ptr<UIButton>& button, bool offered) {
  if (!button) return;
  button->setEnabled(offered);
  button->setAlpha(offered ? 1.0 : 0.4);
}

// The translate panel after its request ended: the spinner stops and the button comes back.
void endTranslation(KeyboardView& view) {
  view.translateActivityIndicator->setHidden(true);
  view.translateActivityIndicator->stopAnimating();
  view.btnTranslateOrApply->setHidden(false);
}
}  // namespace

void KeyboardView::withholdApply(AnswerPanel panel) {
  setApplyOffered(applyButtonOf(*this, panel), false);
}

void KeyboardView::offerApply(AnswerPanel panel) {
  DispatchQueue::main().async([self = self(), panel] {
    setApplyOffered(applyButtonOf(*self, panel), true);
    if (panel == AnswerPanel::translate) endTranslation(*self);
  });
}

void KeyboardView::showRequestFailure(AnswerPanel panel, const std::string& title) {
  DispatchQueue::main().async([self = self(), panel, title] {
    closeGeneratingView(*self);
    if (panel == AnswerPanel::translate) {
      // The field holds what was to be translated: the button translates it again. The keys
      // type into the document once the failure is closed.
      self->btnTranslateOrApply->setSelected(false);
      self->translateTextField->resignFirstResponder();
      endTranslation(*self);
    }
    if (panel == AnswerPanel::askAI) {
      self->stopAskAIActivity();
      self->generatingTextViewAskAI->setHidden(true);
    }
    self->cancelPendingNoTextView();
    if (!self->noTextMessage_) self->noTextMessage_ = self->lblNoTextMessage->text();
    self->noTextView->setHidden(false);
    self->lblTitleNoTextView->setText(title);
    self->lblNoTextMessage->setText(std::string(kRequestFailedMessage));
  });
}
