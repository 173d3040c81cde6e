/*
 * Works out, from the key tables, how a person types one character. It finds which layouts carry
 * the character as a character key, whether the character needs shift, which switch keys lead from
 * one layout to another, and how a key title matches a name. Both keyStrokeFor and layoutShowing
 * scan every layout's rows through layoutHasCharacterKey. Single ASCII letters are folded to lower
 * case first, because the tables name letters in lower case.
 */
#include "apps/driver/KeyTyper.h"

#include <algorithm>
#include <cctype>

#include "keyboard/KeyboardTables.h"

namespace {
constexpr KeyboardState kAllLayouts[] = {KeyboardState::letters, KeyboardState::numeric,
                                         KeyboardState::symbols};

// A name counts only when a row holds it and its title also parses as a plain character kind, so a
// switch key whose title equals the name is not taken for a character key.
bool layoutHasCharacterKey(KeyboardState layout, const std::string& name) {
  for (const auto& row : keysForState(layout)) {
    for (const auto& key : row) {
      if (key == name && KeyType::fromTitle(key) == KeyType::character) return true;
    }
  }
  return false;
}

std::string lower(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

bool isAsciiLetter(const std::string& s) {
  return s.size() == 1 && std::isalpha(static_cast<unsigned char>(s[0]));
}
}  // namespace

std::optional<KeyStroke> keyStrokeFor(const std::string& character) {
  KeyStroke stroke;
  // Space and return are never looked up in the tables: they are typed by kind and are on every
  // layout.
  if (character == " " || character == "\n") {
    stroke.kind = character == " " ? KeyType::space : KeyType::return_;
    stroke.layouts.assign(std::begin(kAllLayouts), std::end(kAllLayouts));
    return stroke;
  }
  // For example, "Q" gives key "q" with capital true, while "é" is no ASCII letter and is kept as
  // written with capital false.
  stroke.key = isAsciiLetter(character) ? lower(character) : character;
  stroke.capital =
      isAsciiLetter(character) && std::isupper(static_cast<unsigned char>(character[0]));
  for (KeyboardState layout : kAllLayouts) {
    if (layoutHasCharacterKey(layout, stroke.key)) stroke.layouts.push_back(layout);
  }
  if (stroke.layouts.empty()) return std::nullopt;
  return stroke;
}

std::optional<KeyboardState> layoutShowing(const std::vector<std::string>& titles) {
  std::optional<KeyboardState> best;
  std::size_t bestCount = 0;
  // The strict comparison keeps the earlier layout on a tie, so letters beats numeric and numeric
  // beats symbols on equal counts; a zero count everywhere leaves the result empty.
  for (KeyboardState layout : kAllLayouts) {
    std::size_t count = 0;
    for (const auto& title : titles) {
      std::string name = isAsciiLetter(title) ? lower(title) : title;
      if (layoutHasCharacterKey(layout, name)) ++count;
    }
    // Numbers and symbols share their punctuation; the layout with more of the keys on screen
    // is the one showing.
    if (count > bestCount) {
      best = layout;
      bestCount = count;
    }
  }
  return best;
}

std::vector<KeyType> switchKeysBetween(KeyboardState from, KeyboardState to) {
  if (from == to) return {};
  switch (to) {
    case KeyboardState::letters:
      return {KeyType::letters};
    case KeyboardState::numeric:
      return {KeyType::numeric};
    case KeyboardState::symbols:
      // Letters has no symbols switch key in this plan, so symbols is reached through numeric:
      // letters to symbols taps numeric and then symbols, while numeric to symbols taps symbols
      // alone.
      if (from == KeyboardState::letters) return {KeyType::numeric, KeyType::symbols};
      return {KeyType::symbols};
  }
  return {};
}

bool keyTitleMatches(const std::string& title, const std::string& name) {
  // Case is ignored only when both sides are single ASCII letters, so "Q" matches "q" but "Shift"
  // does not match "shift".
  if (isAsciiLetter(title) && isAsciiLetter(name)) return lower(title) == lower(name);
  return title == name;
}
