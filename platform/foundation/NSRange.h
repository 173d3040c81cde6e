#pragma once

#include <cstddef>
#include <cstdint>

// A range of text in UTF-16 code units, as text views and fields count it.
struct NSRange {
  std::size_t location = 0;
  std::size_t length = 0;

  bool operator==(const NSRange&) const = default;
};

// "No such location", the platform's NSIntegerMax.
inline constexpr std::size_t NSNotFound = static_cast<std::size_t>(INT64_MAX);

inline constexpr NSRange NSMakeRange(std::size_t location, std::size_t length) {
  return {location, length};
}
inline constexpr std::size_t NSMaxRange(NSRange range) {
  return range.location + range.length;
}
inline constexpr bool NSLocationInRange(std::size_t location, NSRange range) {
  return location >= range.location && location - range.location < range.length;
}
