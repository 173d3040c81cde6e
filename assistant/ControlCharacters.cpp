/*
 * Finds, drops or escapes control characters in UTF-8 text; all three scans share mayBeginControl
 * as a cheap byte filter and controlAt to measure a one-byte C0 or DEL or a two-byte C1 sequence.
 */
#include "assistant/ControlCharacters.h"

#include <cstdio>

namespace {

// The length of the control character at `i` (1 for C0 and DEL, 2 for C1 in UTF-8), or 0.
std::size_t controlAt(std::string_view text, std::size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  // C1 controls U+0080-U+009F are encoded as 0xC2 followed by 0x80-0x9F; a lone 0xC2 at the very
  // end counts as no control.
  if (c == 0xC2 && i + 1 < text.size()) {
    auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

// Bytes that may begin a control character.
bool mayBeginControl(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == 0xC2;
}

}  // namespace

bool hasControlCharacters(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (mayBeginControl(static_cast<unsigned char>(text[i])) && controlAt(text, i)) return true;
  }
  return false;
}

std::string withoutControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = mayBeginControl(static_cast<unsigned char>(text[i])) ? controlAt(text, i) : 0;
    // Tab and line feed are one-byte controls kept as they are; a carriage return is dropped, so a
    // CRLF pair becomes a plain line feed.
    if (n == 0 || text[i] == '\t' || text[i] == '\n') {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    // NEL ends a line: dropping it would join the words on either side.
    if (n == 2 && static_cast<unsigned char>(text[i + 1]) == 0x85) out.push_back('\n');
    i += n;
  }
  return out;
}

std::string escapingControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = mayBeginControl(static_cast<unsigned char>(text[i])) ? controlAt(text, i) : 0;
    if (n == 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    unsigned code =
        n == 1 ? static_cast<unsigned char>(text[i]) : static_cast<unsigned char>(text[i + 1]);
    switch (code) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", code);
        out += escape;
      }
    }
    i += n;
  }
  return out;
}
