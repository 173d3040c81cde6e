#pragma once

#include <optional>
#include <string>

enum class UIKeyboardAppearance { Default = 0, Dark = 1, Light = 2 };

// The keyboard's window onto the host's text: what lies around the cursor, and the two edits a
// keyboard can make. Texts are absent when the host gives none (which is not the same as empty).
class UITextDocumentProxy {
 public:
  virtual ~UITextDocumentProxy() = default;

  virtual std::optional<std::string> documentContextBeforeInput() const = 0;
  virtual std::optional<std::string> documentContextAfterInput() const = 0;
  virtual std::optional<std::string> selectedText() const = 0;
  virtual bool hasText() const = 0;
  virtual void insertText(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  // Moves the insertion point `offset` characters (UTF-16 code units, as the platform counts
  // them; negative = back) from the end of the selection, which goes; the host keeps it on a
  // character boundary and inside the document.
  virtual void adjustTextPositionByCharacterOffset(long offset) = 0;

  // `keyboardAppearance` is an optional member: a host may not answer it.
  virtual bool respondsToKeyboardAppearance() const { return true; }
  virtual UIKeyboardAppearance keyboardAppearance() const { return UIKeyboardAppearance::Default; }
};
