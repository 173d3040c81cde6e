/*
 * Maps special-key titles from the layout tables and integer tags to KeyType cases, and maps a
 * case back to its name for printing. Only tags from character through letters are accepted.
 */
#include "keyboard/KeyType.h"

#include <array>
#include <utility>

namespace {
constexpr int kFirstTag = KeyType::character;
constexpr int kLastTag = KeyType::letters;

// Key names of the special keys, as they stand in the layout tables.
constexpr std::array<std::pair<std::string_view, KeyType::Case>, 9> kTitles{{
    {"shift", KeyType::shift},
    {"delete", KeyType::delete_},
    {"123", KeyType::numeric},
    {"selectKeyboard", KeyType::selectKeyboard},
    {"space", KeyType::space},
    {"return", KeyType::return_},
    {"#+=", KeyType::symbols},
    {"ABC", KeyType::letters},
    {"emoji", KeyType::emoji},
}};

// Indexed by a case's offset from character, so the order here must match the declaration order of
// Case.
constexpr std::array<std::string_view, 11> kCaseNames{
    "character",      "shift", "capsLock", "delete",  "numeric", "emoji",
    "selectKeyboard", "space", "return",   "symbols", "letters",
};
}  // namespace

KeyType KeyType::fromTitle(std::string_view title) {
  for (const auto& [name, kind] : kTitles) {
    if (name == title) return kind;
  }
  // Any title not in kTitles, such as "a", is treated as a character key.
  return character;
}

std::optional<KeyType> KeyType::fromRawValue(int tag) {
  // A tag outside the first and last cases gives no key.
  if (tag < kFirstTag || tag > kLastTag) return std::nullopt;
  return KeyType(static_cast<Case>(tag));
}

std::string_view KeyType::caseName() const {
  // capsLock has no title in kTitles, so it is reached only through fromRawValue.
  return kCaseNames[value_ - kFirstTag];
}

std::ostream& operator<<(std::ostream& out, KeyType type) {
  return out << type.caseName();
}
