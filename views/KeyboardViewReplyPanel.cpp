// The reply panel: answers a text copied beforehand, in a tone picked from the tone list.

#include "platform/foundation/DispatchQueue.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UIPasteboard.h"
#include "views/KeyboardView.h"

namespace {
// How long the "copied" notice stays.
constexpr TimeInterval kCopiedNoticeDuration = 1.5;
constexpr CGFloat kCompactToneListHeight = 40;
// The expanded tone list leaves this much of the keyboard's height free.
constexpr CGFloat kExpandedToneListMargin = 50;
constexpr TimeInterval kToneListAnimationDuration = 0.3;
// A list of this many items or more is the expanded one (the compact one has seven).
constexpr std::size_t kExpandedToneCount = 8;
}  // namespace

void KeyboardView::startReply() {
  openAnswerPanel(AnswerOption::reply);
  placeGeneratingView();
  replyResultTextView->setText("");
  // Read again here: the bar's check and the panel may be a moment apart.
  lblreplyText->setText(UIPasteboard::generalPasteboard()->string());
  lblTonesReply->setHidden(true);
  // A list left expanded by a closed panel would leave the answer no room: open compact.
  if (viewModel && viewModel->showAllReplyOptions) {
    viewModel->showAllReplyOptions = false;
    viewModel->setupReplyViewModels();
  }
  updateReplyLayout();
  sendReplyRequest();
  replyCopiedView->setHidden(true);
}

void KeyboardView::sendReplyRequest() {
  if (auto options = optionsDelegate()) {
    options->requestReply(lblreplyText->text().value_or(""), viewModel->selectedReplyType);
  }
}

void KeyboardView::appendReplyText(const std::optional<std::string>& content) {
  appendAnswer(AnswerOption::reply, content);
}

void KeyboardView::updateReplyLayout() {
  const bool compact = !viewModel || viewModel->viewModelsForReply.size() < kExpandedToneCount;
  auto tones = replyCollectionView.get();
  auto flowLayout = tones->flowLayout();
  if (compact) {
    if (flowLayout) flowLayout->setScrollDirection(UICollectionViewScrollDirection::horizontal);
    lblTonesReply->setHidden(true);
    replyTextView->setHidden(false);
    replyResultTextView->setHidden(false);
    replyBottomView->setHidden(false);
    replyCollectionViewheightConstraint->setConstant(kCompactToneListHeight);
  } else {
    if (flowLayout) flowLayout->setScrollDirection(UICollectionViewScrollDirection::vertical);
    lblTonesReply->setHidden(false);
    replyTextView->setHidden(true);
    replyResultTextView->setHidden(true);
    // The answer's buttons go with the answer; the list takes their room.
    replyBottomView->setHidden(true);
    replyCollectionViewheightConstraint->setConstant(frame().height() - kExpandedToneListMargin);
  }
  auto keys = keyboardView.get();
  UIView::animateWithDuration(kToneListAnimationDuration, [keys] { keys->layoutIfNeeded(); });
  tones->reloadData();
}

void KeyboardView::btnCloseReplyTapped(const NSObjectPtr& sender) {
  (void)sender;
  closeAnswerPanel(AnswerOption::reply);
}

void KeyboardView::btnCopyReplyResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  // Only a whole answer is copied.
  const auto answer = answerPanel(AnswerOption::reply).answer();
  if (!answer || answer->empty()) return;
  UIPasteboard::generalPasteboard()->setString(*answer);
  replyCopiedView->setHidden(false);
  DispatchQueue::main().asyncAfter(DispatchTime::now() + kCopiedNoticeDuration,
                                   [self = self()] { self->replyCopiedView->setHidden(true); });
}

void KeyboardView::btnApplyReplyResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  applyAnswer(AnswerOption::reply);
  closeAnswerPanel(AnswerOption::reply);
}

void KeyboardView::btnReloadReplyResultTapped(const NSObjectPtr& sender) {
  (void)sender;
  // The text the panel shows, not the pasteboard's, which may have changed since.
  if (auto options = optionsDelegate()) {
    options->requestReply(lblreplyText->text().value_or(""), viewModel->selectedReplyType);
  }
}
