// The generating and no-text overlays and the result panels of improve, spell check,
// paraphrase, continue and ask AI.
//
// The appenders that take a whole message queue their work on the main queue once more, one
// block per piece, so pieces keep their order; the continue appender works at once.

#include "platform/foundation/DispatchQueue.h"
#include "platform/uikit/UIColor.h"
#include "views/KeyboardView.h"

namespace {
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
  generatingTextView->setHidden(false);
  lblTitle->setText(title);
  activityIndicator->setHidden(false);
  activityIndicator->startAnimating();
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
  showGeneratingView("");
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
