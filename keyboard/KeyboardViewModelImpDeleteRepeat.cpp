// Holding delete deletes repeatedly, faster the longer it is held.

#include "keyboard/KeyboardViewModelImp.h"

namespace {
constexpr TimeInterval kSlowInterval = 0.1;
constexpr TimeInterval kMediumInterval = 0.07;
constexpr TimeInterval kFastInterval = 0.04;
constexpr int kSlowStageEnd = 20;
constexpr int kMediumStageEnd = 50;
}  // namespace

void KeyboardViewModelImp::deleteLongPressed(
    const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  if (!recognizer) return;
  auto deleteCount = std::make_shared<int>(0);
  auto button = std::dynamic_pointer_cast<UIButton>(recognizer->view());
  const UIGestureRecognizerState state = recognizer->state();

  if (state == UIGestureRecognizerState::began) {
    if (button)
      setKeySymbolImage(button, UIColor::labelColor(), "delete.left.fill", KeyType::character);
    // A hold begins only after the previous one ended; should a stray timer still run, it
    // must not go on deleting beside the new one.
    if (backspaceTimer) backspaceTimer->invalidate();
    auto strongSelf = self();
    backspaceTimer = NSTimer::scheduledTimerWithTimeInterval(
        kSlowInterval, true,
        [strongSelf, deleteCount](NSTimer&) { strongSelf->slowDeleteTick(deleteCount); });
  } else if (state == UIGestureRecognizerState::ended ||
             state == UIGestureRecognizerState::cancelled) {
    if (backspaceTimer) backspaceTimer->invalidate();
    backspaceTimer.reset();
    if (button) {
      setKeySymbolImage(button, UIColor::labelColor(), "delete.left", KeyType::character);
      // Back to the special keys' colour at once, not only at the next shift change.
      button->setBackgroundColor(UIColor::colorNamed("special-key-bg-color"));
    }
  }
}

void KeyboardViewModelImp::slowDeleteTick(const std::shared_ptr<int>& deleteCount) {
  ++*deleteCount;
  playKeyFeedback();
  if (auto d = delegate.lock()) d->deleteBackward();
  if (*deleteCount == kSlowStageEnd) {
    if (backspaceTimer) backspaceTimer->invalidate();
    auto strongSelf = self();
    backspaceTimer = NSTimer::scheduledTimerWithTimeInterval(
        kMediumInterval, true,
        [strongSelf, deleteCount](NSTimer&) { strongSelf->mediumDeleteTick(deleteCount); });
  }
}

void KeyboardViewModelImp::mediumDeleteTick(const std::shared_ptr<int>& deleteCount) {
  ++*deleteCount;
  playKeyFeedback();
  if (auto d = delegate.lock()) d->deleteBackward();
  if (*deleteCount == kMediumStageEnd) {
    if (backspaceTimer) backspaceTimer->invalidate();
    auto strongSelf = self();
    backspaceTimer = NSTimer::scheduledTimerWithTimeInterval(
        kFastInterval, true, [strongSelf](NSTimer&) { strongSelf->fastDeleteTick(); });
  }
}

void KeyboardViewModelImp::fastDeleteTick() {
  playKeyFeedback();
  if (auto d = delegate.lock()) d->deleteBackward();
}
