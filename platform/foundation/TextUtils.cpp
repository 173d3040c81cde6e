#include "platform/foundation/TextUtils.h"

#include <utf8proc.h>

namespace {

// Decodes the code point at `i`; returns its length in bytes, or 0 when the byte at `i` does not
// begin a well-formed sequence. Never looks past the end of `text`.
std::size_t decodeAt(std::string_view text, std::size_t i, utf8proc_int32_t& codepoint) {
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                            static_cast<utf8proc_ssize_t>(text.size() - i), &codepoint);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void setFlag(bool* flag, bool value) {
  if (flag) *flag = value;
}

}  // namespace

bool isValidUtf8(std::string_view text, std::size_t* badOffset) {
  std::size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t cp;
    std::size_t n = decodeAt(text, i, cp);
    if (n == 0) {
      if (badOffset) *badOffset = i;
      return false;
    }
    i += n;
  }
  return true;
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text, bool* validUtf8) {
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
      if (bounds.back() != i) bounds.push_back(i);
      bounds.push_back(++i);
      previous.reset();
      state = 0;
      continue;
    }
    if (previous && utf8proc_grapheme_break_stateful(*previous, cp, &state)) bounds.push_back(i);
    previous = cp;
    i += n;
  }
  if (bounds.back() != text.size()) bounds.push_back(text.size());
  setFlag(validUtf8, valid);
  return bounds;
}

GraphemeClusters splitGraphemeClusters(std::string_view text) {
  GraphemeClusters result;
  auto bounds = graphemeBoundaries(text, &result.validUtf8);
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
  if (bounds.size() < 2) return std::nullopt;
  return std::string(text.substr(0, bounds[1]));
}

std::optional<std::string> lastGrapheme(std::string_view text, bool* validUtf8) {
  auto bounds = graphemeBoundaries(text, validUtf8);
  if (bounds.size() < 2) return std::nullopt;
  return std::string(text.substr(bounds[bounds.size() - 2]));
}

bool removeLastGrapheme(std::string& text, bool* validUtf8) {
  auto bounds = graphemeBoundaries(text, validUtf8);
  if (bounds.size() < 2) return false;
  text.erase(bounds[bounds.size() - 2]);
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
  if (i != utf8Offset) return std::nullopt;  // inside a character
  return units;
}

std::optional<std::size_t> utf8Offset(std::string_view text, std::size_t utf16Offset) {
  std::size_t units = 0, i = 0;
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
  if (range.location > text.size() || range.length > text.size() - range.location) {
    return std::nullopt;
  }
  auto start = utf16Offset(text, range.location);
  if (!start) return std::nullopt;
  auto end = utf16Offset(text, range.location + range.length);
  if (!end) return std::nullopt;
  return NSRange{*start, *end - *start};
}

std::optional<NSRange> utf8Range(std::string_view text, NSRange range) {
  if (range.location == NSNotFound || range.length > NSNotFound - range.location) {
    return std::nullopt;
  }
  auto start = utf8Offset(text, range.location);
  if (!start) return std::nullopt;
  auto end = utf8Offset(text, range.location + range.length);
  if (!end) return std::nullopt;
  return NSRange{*start, *end - *start};
}
