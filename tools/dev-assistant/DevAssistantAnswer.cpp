/*
 * Produces the local service's answers from a prompt: answerFor takes the text inside the prompt's
 * first pair of double quotes and chooses what to do with it from the prompt's opening words.
 * pieces then cuts the answer into streaming pieces counted in UTF-8 characters. For improve and
 * spell check, tidy first makes one left-to-right pass that replaces the slips in kSlips, then
 * capitalise fixes sentence starts and spaces. All work is on bytes, and only ASCII letters ever
 * change case.
 */
#include "tools/dev-assistant/DevAssistantAnswer.h"

#include <optional>

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

struct Quoted {
  std::string text;
  std::string after;  // what follows the closing quote
};

// Only the first two double quotes count: for Improve text in "other words" and only..., text is
// "other words" and after begins with " and only"; a prompt with fewer than two quotes gives
// nothing.
std::optional<Quoted> firstQuoted(const std::string& prompt) {
  auto open = prompt.find('"');
  if (open == std::string::npos) return std::nullopt;
  auto close = prompt.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  return Quoted{prompt.substr(open + 1, close - open - 1), prompt.substr(close + 1)};
}

// The words between `lead` and `stop` in `s`, or `fallback`.
std::string between(const std::string& s, const std::string& lead, const std::string& stop,
                    const std::string& fallback) {
  auto start = s.find(lead);
  if (start == std::string::npos) return fallback;
  start += lead.size();
  auto end = s.find(stop, start);
  if (end == std::string::npos) return fallback;
  return s.substr(start, end - start);
}

// The bytes of the character at `i`; a damaged sequence ends where its continuation bytes do.
std::size_t sequenceLength(const std::string& s, std::size_t i) {
  auto lead = static_cast<unsigned char>(s[i]);
  // The wanted length comes from the lead byte alone: C3 A9 gives 2, and ASCII or a stray
  // continuation byte gives 1; a sequence short of continuations stops early, so C3 41 gives 1 and
  // 41 starts the next character.
  std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t len = 1;
  while (len < want && i + len < s.size() &&
         (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) {
    ++len;
  }
  return len;
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'';
}

// A few slips that people make often, mended word for word so that an improved text shows a
// change. Written in small letters, a longer slip before one it starts with; a capital first
// letter in the text is kept.
struct Slip {
  const char* wrong;
  const char* right;
};
constexpr Slip kSlips[] = {
    {"i has wrote", "I have written"},
    {"i has", "I have"},
    {"has wrote", "has written"},
    {"have wrote", "have written"},
    {"sentense", "sentence"},
    {"it need", "it needs"},
    {"he need", "he needs"},
    {"she need", "she needs"},
    {"recieve", "receive"},
    {"teh", "the"},
    {"alot", "a lot"},
    {"untill", "until"},
    {"wich", "which"},
    {"seperate", "separate"},
    {"definately", "definitely"},
    {"there is many", "there are many"},
};

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The length of the slip at `i` when the text has it there as whole words (the first letter in
// either case), else 0.
std::size_t slipAt(const std::string& text, std::size_t i, const std::string& wrong) {
  if (i + wrong.size() > text.size()) return 0;
  if (i > 0 && isLetter(text[i - 1])) return 0;
  // Only the first letter is compared without regard to case and the rest must match exactly, so
  // "Teh" is the slip "teh" but "tEh" is not.
  if (lower(text[i]) != wrong[0] || text.compare(i + 1, wrong.size() - 1, wrong, 1) != 0) return 0;
  if (i + wrong.size() < text.size() && isLetter(text[i + wrong.size()])) return 0;
  return wrong.size();
}

std::string mendSlips(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool mended = false;
    // Slips are tried in table order and the first match wins, which is why "i has wrote" must
    // stand before "i has"; replaced text is not scanned again.
    for (const auto& slip : kSlips) {
      std::size_t length = slipAt(text, i, slip.wrong);
      if (length == 0) continue;
      std::string right = slip.right;
      // An upper-case first letter carries over, so "Teh cat" becomes "The cat".
      if (text[i] != lower(text[i])) right[0] = upper(right[0]);
      out += right;
      i += length;
      mended = true;
      break;
    }
    if (!mended) out += text[i++];
  }
  return out;
}

}  // namespace

std::string DevAssistantAnswer::tidy(const std::string& text) {
  return capitalise(mendSlips(text));
}

std::string DevAssistantAnswer::capitalise(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool sentenceStart = true;
  bool afterStop = false;  // a full stop, question or exclamation mark was just seen
  for (char c : text) {
    // Only a space right after a space already written is dropped, so runs of spaces shrink to one
    // while tabs and newlines stay.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    if (sentenceStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += c;
    if (c == '.' || c == '!' || c == '?') {
      afterStop = true;
      sentenceStart = false;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      // A stop opens a sentence only when whitespace follows it, so "3.5" and "e.g.x" stay as they
      // are, and a newline opens one whatever came before; a quote or digit first, as in "\"hi",
      // ends the start without capitalising.
      sentenceStart = sentenceStart || afterStop || c == '\n';
      afterStop = false;
    } else {
      sentenceStart = afterStop = false;
    }
  }
  return out;
}

std::string DevAssistantAnswer::answerFor(const std::string& prompt) {
  auto quoted = firstQuoted(prompt);
  // A prompt without a quoted text comes back unchanged, as does one whose opening words match
  // none below; the prefixes are case-sensitive.
  if (!quoted) return prompt;
  const std::string q = "\"" + quoted->text + "\"";
  if (startsWith(prompt, "Improve text in ") || startsWith(prompt, "Spell check in ")) {
    return tidy(quoted->text);
  }
  if (startsWith(prompt, "Paraphrase ")) return "[dev-assistant paraphrase] In other words: " + q;
  if (startsWith(prompt, "Continue writing text from ")) {
    return "[dev-assistant continue] " + q + " ... and so the text goes on.";
  }
  if (startsWith(prompt, "write about ")) {
    return "[dev-assistant write] A few words about " + q + ".";
  }
  if (startsWith(prompt, "Write reply for ")) {
    // The tone is read only after the closing quote, so words inside the quoted text cannot set
    // it.
    std::string tone = between(quoted->after, " in ", " tone", "Normal");
    return "[dev-assistant reply, " + tone + " tone] Thank you for your message " + q + ".";
  }
  if (startsWith(prompt, "Translate ")) {
    std::string from = between(quoted->after, " from ", " to ", "?");
    std::string to = between(quoted->after, " to ", " and only", "?");
    return "[dev-assistant translate " + from + " to " + to + "] " + q;
  }
  return prompt;
}

std::vector<std::string> DevAssistantAnswer::pieces(const std::string& answer,
                                                    std::size_t charactersPerPiece) {
  // Zero is taken as one so the loop always advances; an empty answer gives no pieces. For "héllo"
  // with 2 the pieces are "hé", "ll" and "o".
  if (charactersPerPiece == 0) charactersPerPiece = 1;
  std::vector<std::string> out;
  std::string current;
  std::size_t count = 0;
  for (std::size_t i = 0; i < answer.size();) {
    std::size_t len = sequenceLength(answer, i);
    current.append(answer, i, len);
    i += len;
    if (++count == charactersPerPiece) {
      out.push_back(std::move(current));
      current.clear();
      count = 0;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}
