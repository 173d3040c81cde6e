/*
 * Parses a keyboard script into steps. The text is first cut into steps at ';' and line breaks
 * outside double quotes. Blank steps and steps starting with '#' are dropped. The first word of
 * each step picks a command from the table in cliStepSyntax, and readArguments then fills that
 * step's fields from the rest of the text. The same table drives the help text, and the number,
 * seconds and size parsers check each value. Parsing stops at the first bad step with an error
 * that names the step's number and source.
 */
#include "apps/keyboard-cli/CliScript.h"

#include <charconv>
#include <cmath>
#include <map>

namespace {
// One day in seconds, the longest time any step may take.
constexpr double kMaxSeconds = 24 * 60 * 60;

bool isSpace(char c) {
  // A newline is not a space here, because splitSteps has already turned newlines into step
  // breaks.
  return c == ' ' || c == '\t' || c == '\r';
}

std::string trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Splits at ';' and line breaks outside double quotes. False on an unterminated quote.
bool splitSteps(const std::string& script, std::vector<std::string>& out) {
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (quoted) {
      current += c;
      if (c == '\\' && i + 1 < script.size()) {
        current += script[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == ';' || c == '\n') {
      out.push_back(current);
      current.clear();
      continue;
    }
    if (c == '"') quoted = true;
    current += c;
  }
  if (quoted) return false;
  out.push_back(current);
  return true;
}

// Words, each bare or in double quotes. False (with `error`) on a malformed quote.
bool words(const std::string& text, std::vector<std::string>& out, std::string& error) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size()) break;
    std::string word;
    if (text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < text.size()) {
          char e = text[i++];
          switch (e) {
            case 'n':
              word += '\n';
              break;
            case 't':
              word += '\t';
              break;
            case '"':
            case '\\':
              word += e;
              break;
            default:
              error = std::string("unknown escape \\") + e;
              return false;
          }
          continue;
        }
        word += c;
      }
      if (!closed) {
        error = "a quote is not closed";
        return false;
      }
      if (i < text.size() && !isSpace(text[i])) {
        error = "text right after a closing quote";
        return false;
      }
    } else {
      while (i < text.size() && !isSpace(text[i])) word += text[i++];
    }
    out.push_back(word);
  }
  return true;
}

// The rest of a step as one text: a single quoted word is unquoted, anything else is kept as
// written.
bool restText(const std::string& rest, std::string& out, std::string& error) {
  // A rest that does not begin with a quote is taken as written, inner quotes and all. One that
  // does begin with a quote must be a single quoted word, so `"a" b` is refused.
  if (rest.empty() || rest[0] != '"') {
    out = rest;
    return true;
  }
  std::vector<std::string> w;
  if (!words(rest, w, error)) return false;
  if (w.size() != 1) {
    error = "put the whole text in one pair of quotes";
    return false;
  }
  out = w[0];
  return true;
}

const std::map<std::string, CliStep::Kind>& commands() {
  // The lookup table is built once from the syntax table, on first use.
  static const std::map<std::string, CliStep::Kind> table = [] {
    std::map<std::string, CliStep::Kind> byWord;
    for (const auto& step : cliStepSyntax()) byWord.emplace(step.word, step.kind);
    return byWord;
  }();
  return table;
}

// Words are rejoined with single spaces, so runs of spaces collapse and quoted words come back
// without their quotes.
std::string joined(const std::vector<std::string>& w, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += w[i];
  }
  return out;
}

// Fills the step's arguments from `rest`; returns what is wrong, or an empty string.
std::string readArguments(CliStep& step, const std::string& command, const std::string& rest) {
  std::string error;
  std::vector<std::string> w;
  using Kind = CliStep::Kind;
  switch (step.kind) {
    case Kind::tap:
    case Kind::option:
    case Kind::type:
    // These four kinds take the whole rest as one text: type and pasteboard store it as text,
    // while tap and option store it as a name. Only pasteboard accepts an empty text.
    case Kind::pasteboard: {
      std::string text;
      if (!restText(rest, text, error)) return error;
      if (text.empty() && step.kind != Kind::pasteboard)
        return command + " needs " + (step.kind == Kind::type ? "a text" : "a name");
      (step.kind == Kind::type || step.kind == Kind::pasteboard ? step.text : step.name) = text;
      return {};
    }
    default:
      break;
  }
  if (!words(rest, w, error)) return error;
  switch (step.kind) {
    case Kind::touch: {
      if (w.size() != 2) return "touch needs X and Y";
      auto x = parseCliNumber(w[0]);
      auto y = parseCliNumber(w[1]);
      if (!x || !y) return "touch needs two numbers, not '" + rest + "'";
      step.point = {*x, *y};
      return {};
    }
    case Kind::hold: {
      if (w.size() < 2) return "hold needs a name and a number of seconds";
      // The last word is the time and everything before it is the name. For example, `hold shift
      // 0.5s` gives name "shift" and 0.5 seconds.
      auto s = parseCliSeconds(w.back());
      if (!s) return "'" + w.back() + "' is not a number of seconds";
      step.name = joined(w, 0, w.size() - 1);
      step.seconds = *s;
      return {};
    }
    case Kind::pick:
      if (w.size() < 2) return "pick needs a picker and a row";
      step.name = w[0];
      step.text = joined(w, 1, w.size());
      return {};
    case Kind::wait: {
      if (w.size() != 1) return "wait needs a number of seconds";
      auto s = parseCliSeconds(w[0]);
      if (!s) return "'" + w[0] + "' is not a number of seconds";
      step.seconds = *s;
      return {};
    }
    case Kind::awaitText: {
      if (w.empty() || w.size() > 2) return "await-text needs an outlet and, optionally, seconds";
      step.name = w[0];
      // When no time is given, await-text waits for at most 30 seconds.
      step.seconds = 30;
      if (w.size() == 2) {
        auto s = parseCliSeconds(w[1]);
        if (!s) return "'" + w[1] + "' is not a number of seconds";
        step.seconds = *s;
      }
      return {};
    }
    case Kind::rotate: {
      if (w.size() != 1) return "rotate needs a size WxH";
      auto size = parseCliSize(w[0]);
      if (!size) return "'" + w[0] + "' is not a size WxH";
      step.size = *size;
      return {};
    }
    case Kind::print:
      if (w.size() != 1) return "print needs one of document, visible or an outlet name";
      step.name = w[0];
      return {};
    case Kind::screenshot:
      if (w.size() != 1) return "screenshot needs one file name";
      step.name = w[0];
      return {};
    default:
      return {};
  }
}
}  // namespace

const std::vector<CliStepSyntax>& cliStepSyntax() {
  using Kind = CliStep::Kind;
  static const std::vector<CliStepSyntax> table{
      {"tap", Kind::tap, "NAME",
       "taps a visible button's title, an outlet, or a key (q, shift, delete, space, 123, globe)"},
      {"type", Kind::type, "TEXT",
       "types key by key, with shift for capitals and the layout keys for other characters"},
      {"touch", Kind::touch, "X Y", "touches the keyboard at a point"},
      {"hold", Kind::hold, "NAME TIME", "holds a key or button down for that long"},
      {"option", Kind::option, "TITLE", "taps an accessory-bar cell, swiping the bar to reach it"},
      {"pick", Kind::pick, "PICKER ROW", "turns the wheel to the row's title and touches it"},
      {"pasteboard", Kind::pasteboard, "TEXT", "puts the text on the pasteboard"},
      {"wait", Kind::wait, "TIME", "lets the keyboard run for that long"},
      {"await-text", Kind::awaitText, "OUTLET [TIME]",
       "waits until its text has settled for 1 s (at most TIME, 30 s if not given)"},
      {"rotate", Kind::rotate, "WxH", "turns the screen to that size"},
      {"print", Kind::print, "document|visible|OUTLET",
       "prints the document, what is on "
       "screen, or an outlet's text"},
      {"screenshot", Kind::screenshot, "FILE.png", "writes the screen as a picture"},
  };
  return table;
}

std::string cliStepsHelp() {
  std::string help = "steps (separated by ';' or lines; '#' starts a comment line):\n";
  for (const auto& step : cliStepSyntax()) {
    std::string head = std::string("  ") + step.word + " " + step.arguments;
    // Argument columns are padded to 34 characters so the meanings line up; a longer head is not
    // cut.
    if (head.size() < 34) head.resize(34, ' ');
    help += head + " " + step.meaning + "\n";
  }
  help +=
      "values:\n"
      "  TEXT, NAME, TITLE, ROW  the rest of the step; \"...\" keeps ';', '#' and spaces\n"
      "  TIME                    seconds: 2, 0.5, 1.5s or 80ms (at most a day)\n"
      "  X Y                     numbers of points from the keyboard's top left corner\n"
      "  WxH                     width and height in points, such as 390x844\n"
      "  OUTLET, PICKER          an outlet's name, such as resultTextView\n";
  return help;
}

std::optional<double> parseCliNumber(const std::string& text) {
  double value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // The fixed format takes no exponent, so "1e3" stops after "1" and fails the end check. An empty
  // text, trailing characters and non-finite values are refused as well.
  auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parseCliSeconds(const std::string& text) {
  double scale = 1;
  std::string number = text;
  // For example, "80ms" becomes 80 × 0.001 = 0.08 seconds and "1.5s" becomes 1.5. A lone "s" or
  // "ms" keeps too few digits and then fails to parse.
  if (number.size() > 2 && number.compare(number.size() - 2, 2, "ms") == 0) {
    scale = 0.001;
    number.resize(number.size() - 2);
  } else if (number.size() > 1 && number.back() == 's') {
    number.pop_back();
  }
  auto value = parseCliNumber(number);
  if (!value || *value < 0) return std::nullopt;
  double seconds = *value * scale;
  // A time over one day is refused, so "86401" fails.
  if (seconds > kMaxSeconds) return std::nullopt;
  return seconds;
}

std::optional<CGSize> parseCliSize(const std::string& text) {
  // The size is split at the first 'x' or 'X', so "390x844" gives 390 by 844. Both sides must be
  // positive numbers, so "390x" and "0x844" fail.
  auto x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  auto w = parseCliNumber(text.substr(0, x));
  auto h = parseCliNumber(text.substr(x + 1));
  if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  return CGSize{*w, *h};
}

bool parseCliScript(const std::string& script, std::vector<CliStep>& steps, std::string& error) {
  // The output is cleared first and filled only once every step has parsed, so a failed parse
  // leaves it empty.
  steps.clear();
  std::vector<std::string> raw;
  if (!splitSteps(script, raw)) {
    error = "a quote in the script is not closed";
    return false;
  }
  std::vector<CliStep> parsed;
  for (const auto& r : raw) {
    std::string source = trim(r);
    // '#' marks a comment only at the start of a step, and the split happens first, so in "# a;
    // tap q" the step "tap q" still runs.
    if (source.empty() || source[0] == '#') continue;
    CliStep step;
    step.source = source;
    // Steps are numbered by the steps kept, not by lines, so comments and blank steps do not count
    // in error messages.
    step.number = static_cast<int>(parsed.size()) + 1;
    std::size_t end = 0;
    while (end < source.size() && !isSpace(source[end])) ++end;
    std::string command = source.substr(0, end);
    std::string rest = trim(source.substr(end));
    auto found = commands().find(command);
    if (found == commands().end()) {
      error = "step " + std::to_string(step.number) + " (" + source + "): unknown step '" +
              command + "'";
      return false;
    }
    step.kind = found->second;
    std::string wrong = readArguments(step, command, rest);
    if (!wrong.empty()) {
      error = "step " + std::to_string(step.number) + " (" + source + "): " + wrong;
      return false;
    }
    parsed.push_back(std::move(step));
  }
  steps = std::move(parsed);
  return true;
}
