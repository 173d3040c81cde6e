#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The local service's deterministic answers. The text inside the prompt's first pair of double
// quotes is transformed by the instruction the prompt begins with: improve and spell check give
// it back with a few common slips mended, its sentences capitalised and doubled spaces removed;
// paraphrase, continue, write
// about, reply and translate give a short canned answer, marked as such, that quotes it; any
// other prompt is echoed.
class DevAssistantAnswer {
 public:
  static std::string answerFor(const std::string& prompt);
  // The answer cut into pieces of at most `charactersPerPiece` characters (never inside a
  // UTF-8 sequence); at least one character per piece.
  static std::vector<std::string> pieces(const std::string& answer, std::size_t charactersPerPiece);
  // Mends a small fixed list of common slips ("has wrote", "sentense", "it need", "i has"),
  // then capitalises.
  static std::string tidy(const std::string& text);
  // Capitalises the first letter of each sentence and removes doubled spaces.
  static std::string capitalise(const std::string& text);
};
