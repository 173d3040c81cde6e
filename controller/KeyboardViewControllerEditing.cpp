#include "controller/KeyboardViewController.h"

#include <utf8proc.h>

#include <cctype>
#include <functional>
#include <string_view>
#include <utility>

#include "keyboard/KeyboardViewModelImp.h"
#include "platform/foundation/TextUtils.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIView.h"
#include "views/KeyboardView.h"

namespace {

constexpr TimeInterval kApplyWriteButtonAnimation = 1.5;

// White space: the ASCII and Unicode spaces and line breaks a document may hold.
bool isWhiteSpace(std::string_view c) {
  static const char* const kWhiteSpace[] = {
      " ",      "\t",     "\n",     "\r",     "\r\n",   "\v",     "\f",     "\u00A0", "\u1680",
      "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
      "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\u0085"};
  for (const char* space : kWhiteSpace) {
    if (c == space) return true;
  }
  return false;
}

// Characters after which two spaces end a sentence. Whitespace and sentence ends are left
// alone, so ". " typed with the period key or spaces at the start of a line stay spaces.
bool endsSentenceOnDoubleSpace(std::string_view before) {
  auto last = lastGrapheme(before);
  if (!last) return false;
  const std::string& c = *last;
  if (c == "." || c == "!" || c == "?") return false;
  return !isWhiteSpace(c);
}

// Whether the character is a letter or a digit of any script (Unicode categories L and N).
bool isLetterOrDigit(std::string_view c) {
  utf8proc_int32_t cp = 0;
  if (utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(c.data()),
                       static_cast<utf8proc_ssize_t>(c.size()), &cp) <= 0) {
    return false;
  }
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

// The text after the last white space.
std::string_view lastWord(std::string_view before) {
  std::size_t end = before.size();
  while (end > 0) {
    const std::size_t start = lastGraphemeStart(before.substr(0, end));
    if (isWhiteSpace(before.substr(start, end - start))) break;
    end = start;
  }
  return before.substr(end);
}

bool beginsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// "https://", "ftp://", "x-app://": a letter, then letters, digits, "+", "-" or ".".
bool beginsWithScheme(std::string_view word) {
  const std::size_t separator = word.find("://");
  if (separator == std::string_view::npos || separator == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(word[0]))) return false;
  for (char c : word.substr(0, separator)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

// Whether a period typed after `before` ends a sentence, and so is followed by a space. Not
// after a digit ("3.5") nor inside an address: a word with "@" or one that begins with "www."
// or with a scheme and "://".
bool periodEndsSentence(std::string_view before) {
  if (!before.empty() && before.back() >= '0' && before.back() <= '9') return false;
  const std::string_view word = lastWord(before);
  if (word.find('@') != std::string_view::npos) return false;
  if (beginsWithIgnoringCase(word, "www") &&
      (word.size() == 3 || beginsWithIgnoringCase(word, "www."))) {
    return false;
  }
  return !beginsWithScheme(word);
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

// What one key acts on: the host's document or one of the keyboard's own fields.
class KeyboardViewController::KeyTarget {
 public:
  virtual void insert(const std::string& text) = 0;
  virtual void space() = 0;
  virtual void deleteBackward() = 0;
  virtual void returnKey() = 0;

 protected:
  ~KeyTarget() = default;
};

// The host's document, with the typing rules of the period and the double space.
class KeyboardViewController::DocumentKeys final : public KeyTarget {
 public:
  // `afterPeriodSpace`: the document's last edit was the space the period key typed.
  DocumentKeys(KeyboardViewController& controller, bool afterPeriodSpace)
      : controller_(controller), afterPeriodSpace_(afterPeriodSpace) {}

  void insert(const std::string& text) override {
    UITextDocumentProxy& document = controller_.requiredProxy();
    if (text != ".") return document.insertText(text);
    // Another period goes before the space the last one typed: "..." stays together.
    if (afterPeriodSpace_) document.deleteBackward();
    const std::optional<std::string> before = document.documentContextBeforeInput();
    document.insertText(text);
    if (before && !periodEndsSentence(*before)) return;
    document.insertText(" ");
    controller_.periodSpaceBeforeCursor_ = true;
    controller_.enableShift();
  }

  void space() override {
    // The period already typed this space: "Hello. World" typed as usual gets one.
    if (afterPeriodSpace_) return;
    controller_.requiredProxy().insertText(" ");
    controller_.applyDoubleSpacePeriod();
  }

  void deleteBackward() override {
    UITextDocumentProxy& document = controller_.requiredProxy();
    document.deleteBackward();
    if (!document.hasText()) controller_.enableShift();
  }

  void returnKey() override { controller_.requiredProxy().insertText("\n"); }

 private:
  KeyboardViewController& controller_;
  const bool afterPeriodSpace_;
};

// A keyboard field: keys add at and delete from the end of its text, whatever its own cursor,
// and return ends its editing.
class KeyboardViewController::FieldKeys final : public KeyTarget {
 public:
  // `edited` runs after each insert, space and delete, told whether the text changed.
  FieldKeys(UITextField& field, std::function<void(bool changed)> edited)
      : field_(field), edited_(std::move(edited)) {}

  void insert(const std::string& text) override {
    field_.setText(field_.text().value_or("") + text);
    edited_(!text.empty());
  }
  void space() override { insert(" "); }
  void deleteBackward() override {
    std::string text = field_.text().value_or("");
    const bool changed = removeLastGrapheme(text);
    if (changed) field_.setText(text);
    edited_(changed);
  }
  void returnKey() override { field_.resignFirstResponder(); }

 private:
  UITextField& field_;
  std::function<void(bool changed)> edited_;
};

// Chooses what the key acts on, once any field whose panel has closed has stopped editing: the
// translate field while it is edited, then the write field while it is (still) edited, else
// the document. With both flags set both fields take the key and the document is left alone.
template <class Key>
void KeyboardViewController::onKeyTarget(Key&& key) {
  KeyboardView& keyboard = requiredKeyboardView();
  keyboard.endEditingOfHiddenFields();
  const bool afterPeriodSpace = std::exchange(periodSpaceBeforeCursor_, false);
  if (!keyboard.isTranslateTextFieldActive && !keyboard.isWriteTextFieldActive) {
    DocumentKeys document(*this, afterPeriodSpace);
    key(static_cast<KeyTarget&>(document));
    return;
  }
  if (keyboard.isTranslateTextFieldActive) {
    FieldKeys translate(*keyboard.translateTextField, [&keyboard](bool changed) {
      if (changed) keyboard.translateFieldEdited();
    });
    key(static_cast<KeyTarget&>(translate));
  }
  // Return in the translate field has ended the write field's editing too.
  if (keyboard.isWriteTextFieldActive) {
    FieldKeys write(*keyboard.writeTextField, [this](bool) { updateApplyWriteButton(); });
    key(static_cast<KeyTarget&>(write));
  }
}

void KeyboardViewController::insertCharacter(const std::string& text) {
  onKeyTarget([&](KeyTarget& target) { target.insert(text); });
}

void KeyboardViewController::spaceKeyPressed() {
  onKeyTarget([](KeyTarget& target) { target.space(); });
}

void KeyboardViewController::returnKeyPressed() {
  onKeyTarget([](KeyTarget& target) { target.returnKey(); });
}

void KeyboardViewController::deleteBackward() {
  onKeyTarget([](KeyTarget& target) { target.deleteBackward(); });
}

void KeyboardViewController::insertTranslation(const std::string& text) {
  periodSpaceBeforeCursor_ = false;
  // Straight on the document: the translate field has stopped editing to let it in.
  UITextDocumentProxy& document = requiredProxy();
  const std::optional<std::string> before = document.documentContextBeforeInput();
  const std::optional<std::string> last = before ? lastGrapheme(*before) : std::nullopt;
  // Not run together with a word before the cursor ("Hi أين", not "Hiأين").
  const bool afterWord =
      last && isLetterOrDigit(*last) && !text.empty() && !isWhiteSpace(*firstGrapheme(text));
  document.insertText(afterWord ? " " + text : text);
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
  // Only a pair that wraps the whole answer: 'He said "hi"' keeps its closing quote.
  const std::optional<std::string> quote("\"");
  if (graphemeCount(text) < 2 || firstGrapheme(text) != quote || lastGrapheme(text) != quote)
    return text;
  return text.substr(1, text.size() - 2);
}
