/*
 * Tracks the single focused responder as a weak pointer, so a destroyed input stops counting as
 * focused without reporting it.
 */
#include "platform/uikit/UIKeyInput.h"

#include "platform/uikit/UIResponder.h"

namespace {
// Main thread only, as every responder.
std::weak_ptr<UIResponder>& focus() {
  static std::weak_ptr<UIResponder> responder;
  return responder;
}
}  // namespace

std::shared_ptr<UIKeyInput> UIKeyInput::focusedInput() {
  return std::dynamic_pointer_cast<UIKeyInput>(focus().lock());
}

std::shared_ptr<UIResponder> UIKeyInput::focusedResponder() {
  return focus().lock();
}

void UIKeyInput::setFocus(const std::shared_ptr<UIResponder>& responder) {
  focus() = responder;
}

void UIKeyInput::clearFocus(const UIResponder* from) {
  // Clears only when `from` is still the focus, so a late resign from an old input leaves a newer
  // input focused.
  if (focus().lock().get() == from) focus().reset();
}
