#pragma once

#include <optional>
#include <string>
#include <vector>

#include "keyboard/KeyType.h"
#include "keyboard/KeyboardState.h"

// How a person types a character on the keyboard, worked out from the key tables.
struct KeyStroke {
  // The key's kind: character, space or return.
  KeyType kind = KeyType::character;
  // For a character key: the key's name in the tables (letters in lower case).
  std::string key;
  // The layouts that have the key, in the order a person would look (letters, numbers,
  // symbols); every layout for space and return.
  std::vector<KeyboardState> layouts;
  // A capital letter: wants the shift key while the keys show lower case.
  bool capital = false;
};

// The key that types `character` (one user-perceived character); none when no layout has one.
std::optional<KeyStroke> keyStrokeFor(const std::string& character);

// Which layout is on show, from the titles of the character keys on screen; none when the titles
// fit no layout (no keys on screen).
std::optional<KeyboardState> layoutShowing(const std::vector<std::string>& characterKeyTitles);

// The layout-switch keys to tap, in order, to get from one layout to another.
std::vector<KeyType> switchKeysBetween(KeyboardState from, KeyboardState to);

// Whether a key title matches a key name the way a person reads keys: letters whatever their
// case, everything else exactly.
bool keyTitleMatches(const std::string& title, const std::string& name);
