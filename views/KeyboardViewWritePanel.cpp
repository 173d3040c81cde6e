// The write panel: three ready-made topics and the user's own field, and the result panel that
// shows the streamed text.

#include <string>

#include "platform/runtime/ProgrammingError.h"
#include "views/KeyboardView.h"

namespace {
// Closes the panel and forgets what was typed into its field.
void closeWritePanel(KeyboardView& view) {
  view.writeMainView->setHidden(true);
  view.hideApplyWriteButton();
  view.writeTextField->setText("");
  view.writeTextField->resignFirstResponder();
}

void closeWriteResult(KeyboardView& view) {
  view.writeTextView->setText("");
  view.writeResultView->setHidden(true);
}
}  // namespace

void KeyboardView::startWriteAbout(const NSIndexPath& indexPath) {
  if (!viewModel) return;
  const auto& suggestions = viewModel->viewModelsForWrite;
  if (indexPath.row() < 0 || static_cast<std::size_t>(indexPath.row()) >= suggestions.size()) {
    programmingError("KeyboardView::startWriteAbout: row " + std::to_string(indexPath.row()) +
                     " is not one of the " + std::to_string(suggestions.size()) +
                     " write suggestions");
  }
  const std::string topic = suggestions[indexPath.row()]->getTitle();
  sentWriteSubject_.reset();
  // The panel stays open under the overlay.
  if (auto options = optionsDelegate()) options->requestWriteAbout(topic);
}

void KeyboardView::appendWriteText(const std::optional<std::string>& content) {
  appendAnswer(AnswerOption::write, content);
}

void KeyboardView::btnApplyWriteTapped(const NSObjectPtr& sender) {
  (void)sender;
  const std::string subject = writeTextField->text().value_or("");
  if (subject.empty()) {
    // Nothing typed (the button is hidden then): the text around the cursor is the subject.
    sentWriteSubject_.reset();
    if (auto options = optionsDelegate()) options->requestWriteFromDocument();
    closeWritePanel(*this);
    return;
  }
  // The typed subject, sent as a suggestion's title is; the panel stays open under the overlay
  // and the subject stays in the field until its answer is whole, to be sent again if need be.
  sentWriteSubject_ = subject;
  writeTextField->resignFirstResponder();
  if (auto options = optionsDelegate()) options->requestWriteAbout(subject);
}

void KeyboardView::btnCloseWriteViewTapped(const NSObjectPtr& sender) {
  (void)sender;
  endRequestOf(AnswerOption::write);
  closeWritePanel(*this);
}

void KeyboardView::btnApplyWriteResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  // With the text changed the answer stays in sight, to be copied.
  if (applyAnswer(AnswerOption::write) == ApplyOutcome::textChanged) return;
  closeWriteResult(*this);
}

void KeyboardView::btnCloseWriteResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  endRequestOf(AnswerOption::write);
  closeWriteResult(*this);
}
