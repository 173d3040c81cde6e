#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/uikit/UITextDocumentProxy.h"

// The host app's text: a UTF-8 text with a cursor and an optional selection (byte offsets, always
// on character boundaries). Edits come from the keyboard through the proxy, or from the host.
class HostDocument {
 public:
  HostDocument() = default;
  HostDocument(std::string before, std::string after);
  // "before|after": the first '|' marks the cursor; without one the cursor is at the end.
  static HostDocument fromMarked(std::string_view marked);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  std::string before() const { return text_.substr(0, selectionStart()); }
  std::string after() const { return text_.substr(selectionEnd()); }
  // The same without a copy; valid until the next change.
  std::string_view beforeView() const {
    return std::string_view(text_).substr(0, selectionStart());
  }
  std::string_view afterView() const { return std::string_view(text_).substr(selectionEnd()); }
  std::optional<std::string> selectedText() const;
  // "before|after", with a selection shown as "before[selected]after".
  std::string marked() const;

  // Puts the cursor at a byte offset, moved back to the start of the character it falls in.
  void setCursor(std::size_t offset);
  // Selects [start, start + length) in bytes, snapped to characters; a zero length clears it.
  void select(std::size_t start, std::size_t length);
  void setText(std::string before, std::string after);
  // Moves the cursor by whole characters (negative = left), clearing the selection.
  void moveCursor(int characters);
  // Moves the cursor `offset` UTF-16 code units from the selection's end (negative = left),
  // clearing the selection; a place inside a character moves back to its start.
  void moveCursorByUTF16(long offset);

  // Replaces the selection, or inserts at the cursor.
  void insertText(std::string_view text);
  // Removes the selection, or the character before the cursor. Returns whether anything changed.
  bool deleteBackward();

  // Called after every change of text, cursor or selection.
  std::function<void()> onChange;

 private:
  std::size_t selectionStart() const { return cursor_; }
  std::size_t selectionEnd() const { return cursor_ + selectionLength_; }
  std::size_t snapBack(std::size_t offset) const;
  void changed();

  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t selectionLength_ = 0;
};

// The proxy the host hands to a keyboard. Like the platform's, it reports only the text near the
// cursor: at most `contextLimit` code points on each side (kContextLimit unless set; none = all
// of it), never cutting a character in two, and no context at all where there is no text on
// that side (`emptyContextIsAbsent`). So what a key reads costs the same in any document.
class HostTextDocumentProxy final : public UITextDocumentProxy {
 public:
  explicit HostTextDocumentProxy(HostDocument& document) : document_(document) {}
  // Keeps the document alive as long as the proxy: a keyboard may hold on to its proxy.
  explicit HostTextDocumentProxy(std::shared_ptr<HostDocument> document)
      : owned_(std::move(document)), document_(*owned_) {}

  std::optional<std::string> documentContextBeforeInput() const override;
  std::optional<std::string> documentContextAfterInput() const override;
  std::optional<std::string> selectedText() const override { return document_.selectedText(); }
  bool hasText() const override { return !document_.text().empty(); }
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void adjustTextPositionByCharacterOffset(long offset) override;
  bool respondsToKeyboardAppearance() const override { return answersAppearance; }
  UIKeyboardAppearance keyboardAppearance() const override { return appearance; }

  static constexpr std::size_t kContextLimit = 4000;
  std::optional<std::size_t> contextLimit = kContextLimit;
  bool emptyContextIsAbsent = true;
  bool answersAppearance = true;
  UIKeyboardAppearance appearance = UIKeyboardAppearance::Default;
  // Called after each edit the keyboard makes (the host's own changes do not come here).
  std::function<void()> onKeyboardEdit;

 private:
  std::shared_ptr<HostDocument> owned_;
  HostDocument& document_;
};
