/*
 * Answers the text field and text view delegate calls and the emoji view's callbacks for the
 * keyboard view. Edits to the translate field go to translateFieldEdited, while the write field's
 * emptiness shows or hides the apply-write button in an animation. Starting and ending an edit
 * keep the two active-field flags.
 */
#include <iostream>

#include "platform/foundation/TextUtils.h"
#include "views/KeyboardView.h"

namespace {
constexpr TimeInterval kApplyWriteButtonAnimation = 1.5;
}

bool KeyboardView::textFieldShouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                          const std::string& replacement) {
  const std::string current = textField.text().value_or("");
  // The range from the field is turned into byte offsets of the UTF-8 text; when that fails, the
  // edit is refused.
  auto bytes = utf8Range(current, range);
  if (!bytes) return false;
  std::string updated = current;
  updated.replace(bytes->location, bytes->length, replacement);

  if (translateTextField.is(textField)) {
    // Only a real change reports: typing "a" over a selected "a" leaves updated equal to current.
    if (updated != current) translateFieldEdited();
    return true;
  }
  if (writeTextField.is(textField)) {
    auto me = self();
    // Judged on the text after the edit: deleting the only character of "a" gives "", so the
    // button hides.
    const bool empty = updated.empty();
    UIView::animateWithDuration(kApplyWriteButtonAnimation, [me, empty] {
      if (empty) {
        me->hideApplyWriteButton();
      } else {
        me->showApplyWriteButton();
      }
    });
    return true;
  }
  std::cout << kUnknownFieldMessage << std::endl;
  return true;
}

bool KeyboardView::textFieldShouldClear(UITextField& textField) {
  if (translateTextField.is(textField)) {
    // The field clears itself.
    if (!textField.text().value_or("").empty()) translateFieldEdited();
  } else if (writeTextField.is(textField)) {
    auto me = self();
    UIView::animateWithDuration(kApplyWriteButtonAnimation, [me] { me->hideApplyWriteButton(); });
  } else {
    std::cout << kUnknownFieldMessage << std::endl;
  }
  return true;
}

void KeyboardView::textFieldDidBeginEditing(UITextField& textField) {
  if (translateTextField.is(textField)) {
    isTranslateTextFieldActive = true;
  } else if (writeTextField.is(textField)) {
    isWriteTextFieldActive = true;
  } else {
    std::cout << kUnknownFieldMessage << std::endl;
  }
}

void KeyboardView::textFieldDidEndEditing(UITextField& textField,
                                          UITextFieldDidEndEditingReason reason) {
  (void)textField;
  (void)reason;
  isTranslateTextFieldActive = false;
  isWriteTextFieldActive = false;
}

namespace {
// A view is on show only when neither it nor any superview is hidden.
bool isOnShow(const UIView& view) {
  if (view.isHidden()) return false;
  for (auto v = view.superview(); v; v = v->superview()) {
    if (v->isHidden()) return false;
  }
  return true;
}
}  // namespace

void KeyboardView::endEditingOfHiddenFields() {
  for (const auto& field : {translateTextField.lock(), writeTextField.lock()}) {
    // A focused field that is hidden itself or in a container gives up focus; an outlet that is
    // gone is skipped.
    if (field && field->isFirstResponder() && !isOnShow(*field)) field->resignFirstResponder();
  }
}

void KeyboardView::textViewDidChange(UITextView& textView) {
  const std::string& text = textView.text();
  if (text.empty()) return;
  // The early return on empty text keeps length - 1 from going below zero; the last UTF-16 unit is
  // scrolled into sight.
  const std::size_t length = utf16Length(text);
  textView.scrollRangeToVisible(NSMakeRange(length - 1, 1));
}

void KeyboardView::emojiChosen(const std::string& emoji) {
  if (auto delegate = editingDelegate()) delegate->insertCharacter(emoji);
}

void KeyboardView::hideEmojiView() {
  emojiView->setHidden(true);
  keyboardView->setHidden(false);
  accessoryCollectionView->reloadData();
  accessoryView->setHidden(false);
}

void KeyboardView::emojiDeleteBackward() {
  if (auto delegate = editingDelegate()) delegate->deleteBackward();
}

void KeyboardView::emojiDismiss() {}
