/*
 * Maps text to upper or lower case one code point at a time with utf8proc, encoding each mapped
 * code point back to UTF-8.
 */
#include "keyboard/TextCase.h"

#include <utf8proc.h>

namespace {
template <class Map>
std::string mapCodePoints(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto remaining = static_cast<utf8proc_ssize_t>(text.size());
  while (remaining > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &cp);
    // A byte that does not begin a valid sequence is copied alone and decoding resumes at the next
    // byte, so one bad byte does not swallow its neighbours.
    if (used <= 0) {
      out.push_back(static_cast<char>(*bytes));
      ++bytes;
      --remaining;
      continue;
    }
    utf8proc_uint8_t encoded[4];
    utf8proc_ssize_t n = utf8proc_encode_char(map(cp), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
    bytes += used;
    remaining -= used;
  }
  return out;
}
}  // namespace

std::string uppercased(std::string_view text) {
  return mapCodePoints(text, utf8proc_toupper);
}

std::string lowercased(std::string_view text) {
  return mapCodePoints(text, utf8proc_tolower);
}
