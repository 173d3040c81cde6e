/*
 * Holds the keyboard's fixed tables: three key layouts of four rows each, and the accessory bar's
 * option titles and icon names. Each table is a function-local static, built on its first call and
 * then returned by reference to that same object.
 */
#include "keyboard/KeyboardTables.h"

const KeyLayout& lettersKeys() {
  static const KeyLayout table{
      {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
      {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
      {"shift", "z", "x", "c", "v", "b", "n", "m", "delete"},
      {"123", "emoji", "selectKeyboard", "space", "return"},
  };
  return table;
}

const KeyLayout& numericKeys() {
  static const KeyLayout table{
      {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
      {"-", "/", ":", ";", "(", ")", "$", "&", "@", "\""},
      {"#+=", ".", ",", "?", "!", "'", "delete"},
      {"ABC", "selectKeyboard", "space", "return"},
  };
  return table;
}

const KeyLayout& symbolsKeys() {
  static const KeyLayout table{
      {"[", "]", "{", "}", "#", "%", "^", "*", "+", "="},
      {"_", "\\", "|", "~", "<", ">", "\u20ac", "\u00a3", "\u00a5", "\u00b7"},
      {"123", ".", ",", "?", "!", "'", "delete"},
      {"ABC", "selectKeyboard", "space", "return"},
  };
  return table;
}

const KeyLayout& keysForState(KeyboardState state) {
  switch (state) {
    case KeyboardState::letters:
      return lettersKeys();
    case KeyboardState::numeric:
      return numericKeys();
    case KeyboardState::symbols:
      return symbolsKeys();
  }
  // Reached only if the state holds a value outside the three enumerators, such as a cast integer;
  // the letters layout is the fallback.
  return lettersKeys();
}

// Titles and icons pair by index, so both lists must keep the same length and order: entry 2 is
// "Copy text first" with "info.circle.fill".
const std::vector<std::string>& accessoryOptionTitles() {
  static const std::vector<std::string> titles{
      "Improve",  "Write",     "Copy text first", "Reply",
      "Continue", "Translate", "Spell check",     "Paraphrase",
  };
  return titles;
}

const std::vector<std::string>& accessoryOptionIcons() {
  static const std::vector<std::string> icons{
      "wand.and.stars",
      "pencil",
      "info.circle.fill",
      "arrowshape.turn.up.left.fill",
      "ellipsis",
      "kashida.arabic",
      "textformat.abc.dottedunderline",
      "text.badge.minus",
  };
  return icons;
}
