#pragma once

#include <string>
#include <vector>

#include "keyboard/KeyboardState.h"

// The fixed tables of the keyboard, each built once on first use and never changed.

// Four rows of key names, left to right: a special key by its KeyType name, otherwise the text
// the key types (letters in lower case).
using KeyLayout = std::vector<std::vector<std::string>>;

const KeyLayout& lettersKeys();
const KeyLayout& numericKeys();
const KeyLayout& symbolsKeys();
// The layout table of a state.
const KeyLayout& keysForState(KeyboardState state);

// The accessory bar's option titles and their SF Symbol names, indexed by the position of an
// AccessoryOptionsCellType.
const std::vector<std::string>& accessoryOptionTitles();
const std::vector<std::string>& accessoryOptionIcons();
