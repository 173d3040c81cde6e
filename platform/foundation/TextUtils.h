#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSRange.h"

// Text as the user sees it, in extended grapheme clusters, and the UTF-16 offsets that text
// views and fields use for their ranges.
//
// Text that is not well-formed UTF-8 is never read past its end. Each byte that does not begin a
// well-formed sequence counts as one character of its own (and as one UTF-16 unit, like the
// replacement character shown for it), so damaged text can still be counted and deleted. The
// functions that scan text report such bytes through their `validUtf8` flag.

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
// On failure `badOffset`, when given, receives the offset of the first bad byte.
bool isValidUtf8(std::string_view text, std::size_t* badOffset = nullptr);
// The length of the longest prefix of `text` that is well-formed UTF-8; the whole size when all
// of it is. ASCII is checked eight bytes at a time, so ordinary lines cost well under a cycle per
// byte.
std::size_t utf8ValidPrefix(std::string_view text);

// Whether `c` can be written as text: no surrogate half, nothing past U+10FFFF.
constexpr bool isUnicodeScalarValue(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}
// Appends the UTF-8 form of `c` (one to four bytes). A value that is no Unicode scalar value
// appends nothing and gives false.
bool appendUtf8(std::string& out, char32_t c);

struct GraphemeClusters {
  std::vector<std::string> clusters;
  bool validUtf8 = true;
};

GraphemeClusters splitGraphemeClusters(std::string_view text);
// The byte offsets at which clusters begin, followed by text.size(); {0} for empty text.
std::vector<std::size_t> graphemeBoundaries(std::string_view text, bool* validUtf8 = nullptr);
std::size_t graphemeCount(std::string_view text, bool* validUtf8 = nullptr);
// The first or last user-perceived character; none for empty text.
std::optional<std::string> firstGrapheme(std::string_view text, bool* validUtf8 = nullptr);
std::optional<std::string> lastGrapheme(std::string_view text, bool* validUtf8 = nullptr);
// Removes the last user-perceived character. Returns false, leaving `text` alone, when empty.
bool removeLastGrapheme(std::string& text, bool* validUtf8 = nullptr);
// Where the last user-perceived character begins (0 for empty text). Reads back from the end
// only as far as the character needs, so it costs the same in a short text and a long one;
// lastGrapheme and removeLastGrapheme do the same when no `validUtf8` flag is asked for.
std::size_t lastGraphemeStart(std::string_view text);
// The nearest character boundary at or before, and at or after, a byte offset; found from the
// text around the offset only.
std::size_t graphemeBoundaryAtOrBefore(std::string_view text, std::size_t offset);
std::size_t graphemeBoundaryAtOrAfter(std::string_view text, std::size_t offset);

std::size_t utf16Length(std::string_view text, bool* validUtf8 = nullptr);
// The UTF-16 offset of a byte offset; none when it lies past the end or inside a character.
std::optional<std::size_t> utf16Offset(std::string_view text, std::size_t utf8Offset);
// The byte offset of a UTF-16 offset; none when it lies past the end or between the two halves
// of a surrogate pair.
std::optional<std::size_t> utf8Offset(std::string_view text, std::size_t utf16Offset);
// A byte range as a UTF-16 range and back; none when either end is not a character boundary.
std::optional<NSRange> utf16Range(std::string_view text, NSRange utf8Range);
std::optional<NSRange> utf8Range(std::string_view text, NSRange utf16Range);
