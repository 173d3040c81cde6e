#include "controller/KeyboardViewController.h"

#include <utility>

#include "keyboard/KeyboardViewModelImp.h"
#include "platform/foundation/TextUtils.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIView.h"
#include "views/KeyboardView.h"

namespace {

constexpr TimeInterval kApplyWriteButtonAnimation = 1.5;

// Characters after which two spaces end a sentence. Whitespace and sentence ends are left
// alone, so ". " typed with the period key or spaces at the start of a line stay spaces.
bool endsSentenceOnDoubleSpace(std::string_view before) {
  auto last = lastGrapheme(before);
  if (!last) return false;
  const std::string& c = *last;
  if (c == "." || c == "!" || c == "?") return false;
  // White space: the ASCII and Unicode spaces and line breaks a document may hold.
  static const char* const kWhiteSpace[] = {
      " ",      "\t",     "\n",     "\r",     "\r\n",   "\v",     "\f",     "\u00A0", "\u1680",
      "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
      "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\u0085"};
  for (const char* space : kWhiteSpace) {
    if (c == space) return false;
  }
  return true;
}

void appendToField(UITextField& field, const std::string& text) {
  field.setText(field.text().value_or("") + text);
}

void removeLastCharacterOfField(UITextField& field) {
  std::string text = field.text().value_or("");
  if (text.empty()) return;
  removeLastGrapheme(text);
  field.setText(text);
}

}  // namespace

void KeyboardViewController::updateApplyWriteButton() {
  std::shared_ptr<KeyboardView> keyboard = keyboardView;
  if (!keyboard) programmingError("KeyboardViewController: keyboardView is not loaded");
  const std::optional<std::string> text = keyboard->writeTextField->text();
  // The block holds the view until it has run.
  if (text && text->empty()) {
    UIView::animateWithDuration(kApplyWriteButtonAnimation,
                                [keyboard] { keyboard->hideApplyWriteButton(); });
  } else {
    UIView::animateWithDuration(kApplyWriteButtonAnimation,
                                [keyboard] { keyboard->showApplyWriteButton(); });
  }
}

KeyboardView& KeyboardViewController::editingTarget() {
  KeyboardView& keyboard = requiredKeyboardView();
  keyboard.endEditingOfHiddenFields();
  return keyboard;
}

// Routing of the four edits: the translate field while it is edited; else the document unless
// the write field is edited; then the write field while it is (still) edited. With both flags
// set both fields take the edit and the document is left alone.
void KeyboardViewController::insertCharacter(const std::string& text) {
  KeyboardView& keyboard = editingTarget();
  const bool afterPeriodSpace = std::exchange(periodSpaceBeforeCursor_, false);
  if (keyboard.isTranslateTextFieldActive) {
    appendToField(*keyboard.translateTextField, text);
  } else if (!keyboard.isWriteTextFieldActive) {
    UITextDocumentProxy& document = requiredProxy();
    if (text == ".") {
      // Another period goes before the space the last one typed: "..." stays together.
      if (afterPeriodSpace) document.deleteBackward();
      const std::optional<std::string> before = document.documentContextBeforeInput();
      // A period right after a digit is a decimal point ("3.5"), not the end of a sentence.
      const bool afterDigit =
          before && !before->empty() && before->back() >= '0' && before->back() <= '9';
      document.insertText(text);
      if (!afterDigit) {
        document.insertText(" ");
        periodSpaceBeforeCursor_ = true;
        enableShift();
      }
      return;
    }
    document.insertText(text);
    return;
  }
  if (keyboard.isWriteTextFieldActive) {
    appendToField(*keyboard.writeTextField, text);
    updateApplyWriteButton();
  }
}

void KeyboardViewController::spaceKeyPressed() {
  KeyboardView& keyboard = editingTarget();
  const bool afterPeriodSpace = std::exchange(periodSpaceBeforeCursor_, false);
  if (keyboard.isTranslateTextFieldActive) {
    appendToField(*keyboard.translateTextField, " ");
  } else if (!keyboard.isWriteTextFieldActive) {
    // The period already typed this space: "Hello. World" typed as usual gets one.
    if (afterPeriodSpace) return;
    requiredProxy().insertText(" ");
    applyDoubleSpacePeriod();
    return;
  }
  if (keyboard.isWriteTextFieldActive) {
    appendToField(*keyboard.writeTextField, " ");
    updateApplyWriteButton();
  }
}

void KeyboardViewController::applyDoubleSpacePeriod() {
  UITextDocumentProxy& document = requiredProxy();
  const std::optional<std::string> before = document.documentContextBeforeInput();
  if (!before) return;
  if (before->size() < 2 || before->compare(before->size() - 2, 2, "  ") != 0) return;
  // Only after a word: the two spaces stay after white space, a sentence end, or nothing.
  if (!endsSentenceOnDoubleSpace(std::string_view(*before).substr(0, before->size() - 2))) return;
  document.deleteBackward();
  document.deleteBackward();
  document.insertText(". ");
  enableShift();
}

void KeyboardViewController::returnKeyPressed() {
  KeyboardView& keyboard = editingTarget();
  periodSpaceBeforeCursor_ = false;
  if (keyboard.isTranslateTextFieldActive) {
    // Ends the editing, which clears both flags.
    keyboard.translateTextField->resignFirstResponder();
  } else if (!keyboard.isWriteTextFieldActive) {
    requiredProxy().insertText("\n");
    return;
  }
  if (keyboard.isWriteTextFieldActive) keyboard.writeTextField->resignFirstResponder();
}

void KeyboardViewController::deleteBackward() {
  KeyboardView& keyboard = editingTarget();
  periodSpaceBeforeCursor_ = false;
  if (keyboard.isTranslateTextFieldActive) {
    removeLastCharacterOfField(*keyboard.translateTextField);
  } else if (!keyboard.isWriteTextFieldActive) {
    UITextDocumentProxy& document = requiredProxy();
    document.deleteBackward();
    if (!document.hasText()) enableShift();
    return;
  }
  if (keyboard.isWriteTextFieldActive) {
    removeLastCharacterOfField(*keyboard.writeTextField);
    updateApplyWriteButton();
  }
}

void KeyboardViewController::shiftFollowsTextBeforeCursor() {
  KeyboardView& keyboard = requiredKeyboardView();
  if (!keyboard.viewModel || keyboard.viewModel->setPermanentShift) return;
  UITextDocumentProxy& document = requiredProxy();
  const std::optional<std::string> before = document.documentContextBeforeInput();
  // Where the keyboard itself turns shift on: an empty document, or a sentence the period
  // (or a double space) ended with its space.
  const bool on = !document.hasText() || (before && before->size() >= 2 &&
                                          before->compare(before->size() - 2, 2, ". ") == 0);
  if (keyboard.viewModel->isShiftKeyEnabled == on) return;
  keyboard.viewModel->isShiftKeyEnabled = on;
  keyboard.updateKeyRows();
}

std::string KeyboardViewController::stripSurroundingQuotes(const std::string& text) {
  std::string result = text;
  if (firstGrapheme(result) == std::optional<std::string>("\"")) result.erase(0, 1);
  if (lastGrapheme(result) == std::optional<std::string>("\"")) result.pop_back();
  return result;
}
