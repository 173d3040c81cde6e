/*
 * Implements the document's edits over one UTF-8 string, a cursor byte offset and a selection
 * length, where the selection always begins at the cursor. Every mutator snaps positions to
 * grapheme boundaries, clears or replaces the selection, then calls changed(), which fires
 * onChange. The proxy reads only a bounded slice on each side of the selection through
 * lastCharacters and firstCharacters. It passes keyboard edits to the document first, so onChange
 * fires before onKeyboardEdit.
 */
#include "platform/host/HostDocument.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/TextUtils.h"

HostDocument::HostDocument(std::string before, std::string after) {
  setText(std::move(before), std::move(after));
}

HostDocument HostDocument::fromMarked(std::string_view marked) {
  auto bar = marked.find('|');
  // Without a '|' the whole string is before and the cursor lands at the end; only the first '|'
  // counts, and later ones stay in after.
  if (bar == std::string_view::npos) return HostDocument(std::string(marked), "");
  return HostDocument(std::string(marked.substr(0, bar)), std::string(marked.substr(bar + 1)));
}

std::optional<std::string> HostDocument::selectedText() const {
  if (selectionLength_ == 0) return std::nullopt;
  return text_.substr(cursor_, selectionLength_);
}

std::string HostDocument::marked() const {
  if (selectionLength_ == 0) return before() + "|" + after();
  return before() + "[" + *selectedText() + "]" + after();
}

// Clamps to the text's length, then takes the last grapheme boundary not above the offset
// (upper_bound minus one); with boundaries {0, 1, 5}, offset 3 gives 1. It falls back to 0 when no
// boundary lies at or below the offset.
std::size_t HostDocument::snapBack(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  auto bounds = graphemeBoundaries(text_);
  auto it = std::upper_bound(bounds.begin(), bounds.end(), offset);
  return it == bounds.begin() ? 0 : *(it - 1);
}

void HostDocument::changed() {
  if (onChange) onChange();
}

void HostDocument::setCursor(std::size_t offset) {
  cursor_ = snapBack(offset);
  selectionLength_ = 0;
  changed();
}

void HostDocument::select(std::size_t start, std::size_t length) {
  std::size_t s = snapBack(start);
  // The end snaps back as well, so a selection ending inside a character stops before it; when
  // both ends snap to the same boundary the length is 0.
  std::size_t e = snapBack(std::min(text_.size(), start + length));
  cursor_ = s;
  selectionLength_ = e > s ? e - s : 0;
  changed();
}

void HostDocument::setText(std::string before, std::string after) {
  text_ = before + after;
  cursor_ = snapBack(before.size());
  selectionLength_ = 0;
  changed();
}

void HostDocument::moveCursor(int characters) {
  auto bounds = graphemeBoundaries(text_);
  // The cursor sits on a boundary, so lower_bound finds its index. Stepping past either end is
  // clamped; with boundaries {0, 1, 2, 3}, a cursor at 1 and -5 characters, the index is -4,
  // clamped to 0.
  auto it = std::lower_bound(bounds.begin(), bounds.end(), cursor_);
  long index = static_cast<long>(it - bounds.begin()) + characters;
  index = std::clamp(index, 0L, static_cast<long>(bounds.size()) - 1);
  cursor_ = bounds[static_cast<std::size_t>(index)];
  selectionLength_ = 0;
  changed();
}

void HostDocument::moveCursorByUTF16(long offset) {
  // Counts from the selection's end, not from the cursor.
  std::size_t at = selectionEnd();
  // UTF-16 units of one code point: 2 above the Basic Multilingual Plane (a 4-byte sequence).
  auto unitsOf = [](unsigned char lead) { return (lead & 0xF8) == 0xF0 ? 2L : 1L; };
  auto isContinuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
  // Consumes whole code points while enough units are left. For a negative offset, left starts
  // below zero, so the first code point already breaks the loop and only the backward loop moves.
  // With offset 1 before a 4-byte character, 2 > 1 breaks at once and the cursor stays put.
  for (long left = offset; at < text_.size();) {
    // A place between the two halves of a pair is inside the character: it stays before it.
    const long units = unitsOf(static_cast<unsigned char>(text_[at]));
    if (units > left) break;
    left -= units;
    ++at;
    while (at < text_.size() && isContinuation(static_cast<unsigned char>(text_[at]))) ++at;
  }
  // Steps back a whole code point per pass and may overshoot. With -1 after a 4-byte character,
  // left goes from 1 to -1 and the cursor ends before that character.
  for (long left = -offset; left > 0 && at > 0;) {
    --at;
    while (at > 0 && isContinuation(static_cast<unsigned char>(text_[at]))) --at;
    left -= unitsOf(static_cast<unsigned char>(text_[at]));
  }
  // The loops land on code point starts; snapBack then moves a place inside a multi-code-point
  // character to that character's start.
  cursor_ = snapBack(at);
  selectionLength_ = 0;
  changed();
}

void HostDocument::insertText(std::string_view text) {
  // The selection is replaced and the cursor ends after the inserted bytes; the inserted text is
  // not snapped.
  text_.replace(cursor_, selectionLength_, text);
  cursor_ += text.size();
  selectionLength_ = 0;
  changed();
}

bool HostDocument::deleteBackward() {
  if (selectionLength_ > 0) {
    // The cursor already sits at the selection's start, so only the length resets.
    text_.erase(cursor_, selectionLength_);
    selectionLength_ = 0;
    changed();
    return true;
  }
  if (cursor_ == 0) return false;
  // Read back from the cursor only, so that a long document costs no more per deletion.
  std::size_t start = lastGraphemeStart(std::string_view(text_).substr(0, cursor_));
  text_.erase(start, cursor_ - start);
  cursor_ = start;
  changed();
  return true;
}

namespace {
bool beginsCodePoint(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The end of `text` that holds at most `limit` code points, begun on a character boundary.
std::string lastCharacters(std::string_view text, std::optional<std::size_t> limit) {
  // With no limit the whole side is returned.
  if (!limit) return std::string(text);
  std::size_t start = text.size();
  for (std::size_t count = 0; start > 0 && count < *limit; ++count) {
    --start;
    while (start > 0 && !beginsCodePoint(text[start])) --start;
  }
  // When the count stopped inside the text, it moves forward to a grapheme boundary, dropping a
  // partial character. The result can then hold fewer than limit code points.
  if (start > 0) start = graphemeBoundaryAtOrAfter(text, start);
  return std::string(text.substr(start));
}

// The start of `text` that holds at most `limit` code points, ended on a character boundary.
std::string firstCharacters(std::string_view text, std::optional<std::size_t> limit) {
  if (!limit) return std::string(text);
  std::size_t end = 0;
  for (std::size_t count = 0; end < text.size() && count < *limit; ++count) {
    ++end;
    while (end < text.size() && !beginsCodePoint(text[end])) ++end;
  }
  // The same trimming at the far end, moving back so no character is cut.
  if (end < text.size()) end = graphemeBoundaryAtOrBefore(text, end);
  return std::string(text.substr(0, end));
}
}  // namespace

std::optional<std::string> HostTextDocumentProxy::documentContextBeforeInput() const {
  const std::string_view before = document_.beforeView();
  // An empty side gives no value when emptyContextIsAbsent is set, and an empty string otherwise.
  if (before.empty() && emptyContextIsAbsent) return std::nullopt;
  return lastCharacters(before, contextLimit);
}

std::optional<std::string> HostTextDocumentProxy::documentContextAfterInput() const {
  const std::string_view after = document_.afterView();
  if (after.empty() && emptyContextIsAbsent) return std::nullopt;
  return firstCharacters(after, contextLimit);
}

void HostTextDocumentProxy::insertText(const std::string& text) {
  document_.insertText(text);
  if (onKeyboardEdit) onKeyboardEdit();
}

void HostTextDocumentProxy::deleteBackward() {
  document_.deleteBackward();
  if (onKeyboardEdit) onKeyboardEdit();
}

void HostTextDocumentProxy::adjustTextPositionByCharacterOffset(long offset) {
  // The offset is in UTF-16 code units, as moveCursorByUTF16 counts them.
  document_.moveCursorByUTF16(offset);
  if (onKeyboardEdit) onKeyboardEdit();
}
