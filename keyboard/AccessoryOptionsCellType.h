#pragma once

#include <cstddef>

// An option of the accessory bar. A case's position indexes accessoryOptionTitles() and
// accessoryOptionIcons(). (`continue` is a C++ keyword, hence `continue_`.)
enum class AccessoryOptionsCellType {
  improve,
  write,
  copyTextFirst,
  reply,
  continue_,
  translate,
  spellCheck,
  paraphrase,
};

inline constexpr std::size_t kAccessoryOptionsCellTypeCount = 8;

constexpr std::size_t position(AccessoryOptionsCellType type) {
  return static_cast<std::size_t>(type);
}
