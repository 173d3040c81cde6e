/*
 * Validates and encodes UTF-8 by hand, and splits text into grapheme clusters with utf8proc's
 * stateful break test. graphemeBoundaries is the only segmenter: the cluster, count, first, last
 * and removal functions all read its boundary list. The tail and nearest-boundary functions
 * segment only a window whose ends satisfy alwaysBreaksAt, then add the window's start back to
 * each offset. The UTF-16 conversions walk code points from the start of the text. They count two
 * units for a code point at or above U+10000, and one unit for any other code point or undecodable
 * byte.
 */
#include "platform/foundation/TextUtils.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Decodes the code point at `i`; returns its length in bytes, or 0 when the byte at `i` does not
// begin a well-formed sequence. Never looks past the end of `text`.
std::size_t decodeAt(std::string_view text, std::size_t i, utf8proc_int32_t& codepoint) {
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                            static_cast<utf8proc_ssize_t>(text.size() - i), &codepoint);
  // utf8proc_iterate returns a negative error code for a malformed sequence, so every non-positive
  // result collapses to 0 and callers test a single value.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void setFlag(bool* flag, bool value) {
  if (flag) *flag = value;
}

}  // namespace

// A successful check leaves `badOffset` untouched.
bool isValidUtf8(std::string_view text, std::size_t* badOffset) {
  const std::size_t valid = utf8ValidPrefix(text);
  if (valid == text.size()) return true;
  if (badOffset) *badOffset = valid;
  return false;
}

std::size_t utf8ValidPrefix(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Fast path: memcpy reads eight bytes without an unaligned load, and any set high bit drops to
    // the byte-wise checks below.
    while (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    while (i < n && s[i] < 0x80) ++i;
    if (i == n) break;
    const unsigned char c = s[i];
    std::size_t length;
    // Only the second byte's range depends on the lead byte; the third and fourth bytes of a
    // sequence must each be in 0x80..0xBF.
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    // Lead bytes C0 and C1 can only begin overlong two-byte forms, so they are excluded. Stray
    // continuation bytes (80..BF) and F5..FF fall through to the failure branch.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      // E0 80 80 would be an overlong form of U+0000; with E0 the second byte must be at least A0.
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return i;
    }
    // A sequence cut off by the end of the text fails at its lead byte, so the prefix stops before
    // it.
    if (n - i < length) return i;
    if (s[i + 1] < low || s[i + 1] > high) return i;
    for (std::size_t k = 2; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return i;
    }
    i += length;
  }
  return n;
}

bool appendUtf8(std::string& out, char32_t c) {
  // Surrogate halves and values past U+10FFFF append nothing, so `out` stays well-formed.
  if (!isUnicodeScalarValue(c)) return false;
  // The thresholds pick the byte count. For example, U+00E9 is below 0x800, giving
  // 0xC0|(0xE9>>6)=C3 and 0x80|(0xE9&0x3F)=A9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return true;
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text, bool* validUtf8) {
  // The list starts with 0 so that the first cluster needs no test; `state` carries utf8proc's
  // break state from one code point pair to the next.
  std::vector<std::size_t> bounds{0};
  bool valid = true;
  utf8proc_int32_t state = 0;
  std::optional<utf8proc_int32_t> previous;
  std::size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t cp;
    std::size_t n = decodeAt(text, i, cp);
    if (n == 0) {
      // A bad byte stands alone: break on both sides and start afresh after it.
      valid = false;
      // The guard avoids a duplicate offset when the bad byte follows a boundary. For "a", 0xFF,
      // "b", this pushes 1 and 2, and the end adds 3, giving {0,1,2,3}.
      if (bounds.back() != i) bounds.push_back(i);
      bounds.push_back(++i);
      // Forgetting the previous code point keeps the next one from being tested against text
      // before the bad byte; its boundary was already pushed as i+1.
      previous.reset();
      state = 0;
      continue;
    }
    if (previous && utf8proc_grapheme_break_stateful(*previous, cp, &state)) bounds.push_back(i);
    previous = cp;
    i += n;
  }
  // The guard skips the end offset when it is already there, as after a trailing bad byte. For
  // empty text the list stays {0}.
  if (bounds.back() != text.size()) bounds.push_back(text.size());
  setFlag(validUtf8, valid);
  return bounds;
}

GraphemeClusters splitGraphemeClusters(std::string_view text) {
  GraphemeClusters result;
  auto bounds = graphemeBoundaries(text, &result.validUtf8);
  // The list always has at least one entry, so size()-1 cannot underflow; it equals the number of
  // clusters.
  result.clusters.reserve(bounds.size() - 1);
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    result.clusters.emplace_back(text.substr(bounds[k], bounds[k + 1] - bounds[k]));
  }
  return result;
}

std::size_t graphemeCount(std::string_view text, bool* validUtf8) {
  return graphemeBoundaries(text, validUtf8).size() - 1;
}

std::optional<std::string> firstGrapheme(std::string_view text, bool* validUtf8) {
  auto bounds = graphemeBoundaries(text, validUtf8);
  // Fewer than two offsets occur only for empty text.
  if (bounds.size() < 2) return std::nullopt;
  return std::string(text.substr(0, bounds[1]));
}

namespace {
// Whether every text breaks into characters at `offset`, whatever comes before the byte before
// it: after a line feed, before a line break (unless it is the LF of a CR LF), and between two
// ASCII characters. Segmenting from such a place gives the boundaries a scan from the start
// gives, so the end of a long text can be read without the rest.
bool alwaysBreaksAt(std::string_view text, std::size_t offset) {
  // Offset 0 and the end count as breaks, which stops the scans in lastGraphemeStart and
  // breakSegment at the text's edges.
  if (offset == 0 || offset >= text.size()) return true;
  const auto previous = static_cast<unsigned char>(text[offset - 1]);
  const auto next = static_cast<unsigned char>(text[offset]);
  if (previous == '\n') return true;
  if (previous == '\r') return next != '\n';
  if (next == '\n' || next == '\r') return true;
  return previous < 0x80 && next < 0x80;
}
}  // namespace

std::size_t lastGraphemeStart(std::string_view text) {
  if (text.empty()) return 0;
  // `from` is at most size()-1, so the window below is never empty and its list has at least two
  // entries. For "ab", `from` stays at 1 (ASCII on both sides) and the result is 1+0=1.
  std::size_t from = text.size() - 1;
  while (!alwaysBreaksAt(text, from)) --from;
  auto bounds = graphemeBoundaries(text.substr(from));
  // The second-to-last offset is where the window's last cluster begins, relative to `from`.
  return from + bounds[bounds.size() - 2];
}

namespace {
// The segment around `offset` that begins and ends where the text always breaks.
std::pair<std::size_t, std::size_t> breakSegment(std::string_view text, std::size_t offset) {
  std::size_t from = offset, to = offset;
  while (!alwaysBreaksAt(text, from)) --from;
  while (!alwaysBreaksAt(text, to)) ++to;
  return {from, to};
}
}  // namespace

std::size_t graphemeBoundaryAtOrBefore(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  auto [from, to] = breakSegment(text, offset);
  auto bounds = graphemeBoundaries(text.substr(from, to - from));
  // upper_bound finds the first offset past the target. The entry before it always exists because
  // the list starts at 0. For "a" plus U+0301 (61 CC 81) at offset 2, the segment is [0,3) with
  // list {0,3}, so the result is 0.
  auto it = std::upper_bound(bounds.begin(), bounds.end(), offset - from);
  return from + *(it - 1);
}

std::size_t graphemeBoundaryAtOrAfter(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  auto [from, to] = breakSegment(text, offset);
  auto bounds = graphemeBoundaries(text.substr(from, to - from));
  // The list always ends with the window's size, which is at least offset-from, so lower_bound
  // never returns end. In the example above it gives 3.
  return from + *std::lower_bound(bounds.begin(), bounds.end(), offset - from);
}

std::optional<std::string> lastGrapheme(std::string_view text, bool* validUtf8) {
  // A flag needs a scan of the whole text to report validity; without one, only the tail is
  // segmented.
  if (validUtf8) {
    auto bounds = graphemeBoundaries(text, validUtf8);
    if (bounds.size() < 2) return std::nullopt;
    return std::string(text.substr(bounds[bounds.size() - 2]));
  }
  if (text.empty()) return std::nullopt;
  return std::string(text.substr(lastGraphemeStart(text)));
}

bool removeLastGrapheme(std::string& text, bool* validUtf8) {
  if (validUtf8) {
    auto bounds = graphemeBoundaries(text, validUtf8);
    if (bounds.size() < 2) return false;
    text.erase(bounds[bounds.size() - 2]);
    return true;
  }
  if (text.empty()) return false;
  text.erase(lastGraphemeStart(text));
  return true;
}

std::size_t utf16Length(std::string_view text, bool* validUtf8) {
  bool valid = true;
  std::size_t units = 0, i = 0;
  while (i < text.size()) {
    utf8proc_int32_t cp;
    std::size_t n = decodeAt(text, i, cp);
    if (n == 0) {
      valid = false;
      // A bad byte advances one byte and counts as U+FFFD, one unit.
      n = 1;
      cp = 0xFFFD;
    }
    units += cp >= 0x10000 ? 2 : 1;
    i += n;
  }
  setFlag(validUtf8, valid);
  return units;
}

std::optional<std::size_t> utf16Offset(std::string_view text, std::size_t utf8Offset) {
  if (utf8Offset > text.size()) return std::nullopt;
  std::size_t units = 0, i = 0;
  // The walk may step past `utf8Offset` when the offset falls inside a character. For C3 A9,
  // offset 1 ends with i=2, and the check below rejects it.
  while (i < utf8Offset) {
    utf8proc_int32_t cp;
    std::size_t n = decodeAt(text, i, cp);
    if (n == 0) {
      n = 1;
      cp = 0xFFFD;
    }
    units += cp >= 0x10000 ? 2 : 1;
    i += n;
  }
  // This test is the only way an offset inside a character is detected.
  if (i != utf8Offset) return std::nullopt;  // inside a character
  return units;
}

std::optional<std::size_t> utf8Offset(std::string_view text, std::size_t utf16Offset) {
  std::size_t units = 0, i = 0;
  // For U+1F600 (four bytes), a target of 1 jumps `units` from 0 to 2, and the check below rejects
  // it.
  while (units < utf16Offset) {
    if (i >= text.size()) return std::nullopt;
    utf8proc_int32_t cp;
    std::size_t n = decodeAt(text, i, cp);
    if (n == 0) {
      n = 1;
      cp = 0xFFFD;
    }
    units += cp >= 0x10000 ? 2 : 1;
    i += n;
  }
  if (units != utf16Offset) return std::nullopt;  // between the halves of a surrogate pair
  return i;
}

std::optional<NSRange> utf16Range(std::string_view text, NSRange range) {
  // Comparing the length with size()-location avoids computing location+length, which could
  // overflow.
  if (range.location > text.size() || range.length > text.size() - range.location) {
    return std::nullopt;
  }
  auto start = utf16Offset(text, range.location);
  if (!start) return std::nullopt;
  auto end = utf16Offset(text, range.location + range.length);
  if (!end) return std::nullopt;
  // Offsets convert monotonically, so *end is never below *start.
  return NSRange{*start, *end - *start};
}

std::optional<NSRange> utf8Range(std::string_view text, NSRange range) {
  // A location of NSNotFound is refused, and the length test keeps location+length from exceeding
  // NSNotFound.
  if (range.location == NSNotFound || range.length > NSNotFound - range.location) {
    return std::nullopt;
  }
  auto start = utf8Offset(text, range.location);
  if (!start) return std::nullopt;
  auto end = utf8Offset(text, range.location + range.length);
  if (!end) return std::nullopt;
  return NSRange{*start, *end - *start};
}
