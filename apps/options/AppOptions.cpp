/*
 * Checks the command-line options the apps share and parses an argument list against the options
 * registered on a parser. Each helper (screen, scale, document, appearance, principal) registers a
 * Reader that checks the text and writes it into the caller's variable, so those variables must
 * outlive parse. parse walks the arguments in order, finds each option by its exact name, and
 * gives it a value taken either after '=' or from the next argument. The first problem stops
 * parsing and its message is returned; an empty string means every argument was taken.
 */
#include "apps/options/AppOptions.h"

#include <charconv>
#include <cmath>

#include "platform/foundation/TextUtils.h"

namespace {

constexpr double kMaxScreenSide = 10000;
constexpr double kMaxScale = 10;

std::optional<double> parseNumber(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // The fixed format accepts no exponent, and p != end rejects trailing text, so "1e3" and "390 "
  // both fail; empty text fails explicitly.
  auto [p, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || p != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<CGSize> parseScreenSize(const std::string& text) {
  // The first x or X splits the text, so "390x844x2" fails because "844x2" is not a number.
  auto x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  auto w = parseNumber(text.substr(0, x));
  auto h = parseNumber(text.substr(x + 1));
  if (!w || !h || *w <= 0 || *h <= 0 || *w > kMaxScreenSide || *h > kMaxScreenSide)
    return std::nullopt;
  return CGSize{*w, *h};
}

OptionParser& OptionParser::value(const std::string& name, Reader read) {
  options_.push_back({name, std::move(read), nullptr});
  return *this;
}

OptionParser& OptionParser::flag(const std::string& name, std::function<void()> set) {
  options_.push_back({name, nullptr, std::move(set)});
  return *this;
}

OptionParser& OptionParser::screen(CGSize& size) {
  return value("--screen", [&size](const std::string& text) -> std::string {
    auto read = parseScreenSize(text);
    if (!read) return "--screen takes WxH in points (such as 390x844), not '" + text + "'";
    size = *read;
    return {};
  });
}

OptionParser& OptionParser::scale(const std::string& name, double& scale) {
  return value(name, [name, &scale](const std::string& text) -> std::string {
    auto n = parseNumber(text);
    if (!n || *n <= 0 || *n > kMaxScale)
      return name + " takes a number above 0 and at most 10, not '" + text + "'";
    scale = *n;
    return {};
  });
}

OptionParser& OptionParser::document(std::string& document) {
  return value("--document", [&document](const std::string& text) -> std::string {
    if (!isValidUtf8(text)) return "--document is not UTF-8 text";
    document = text;
    return {};
  });
}

OptionParser& OptionParser::appearance(UIKeyboardAppearance& appearance) {
  return value("--appearance", [&appearance](const std::string& text) -> std::string {
    if (text == "light") {
      appearance = UIKeyboardAppearance::Light;
    } else if (text == "dark") {
      appearance = UIKeyboardAppearance::Dark;
    } else {
      return "--appearance is light or dark, not '" + text + "'";
    }
    return {};
  });
}

OptionParser& OptionParser::principal(std::optional<std::string>& name) {
  return value("--principal", [&name](const std::string& text) -> std::string {
    if (text.empty()) return "--principal needs a class name";
    name = text;
    return {};
  });
}

const OptionParser::Option* OptionParser::find(const std::string& name) const {
  // A linear scan in registration order, so a name registered twice always resolves to the first.
  for (const auto& option : options_)
    if (option.name == name) return &option;
  return nullptr;
}

std::string OptionParser::parse(const std::vector<std::string>& args) const {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    // Anything not starting with '-' is refused, and so is "-" alone: the apps take no positional
    // arguments.
    if (name.empty() || name[0] != '-' || name == "-") return "unexpected argument '" + name + "'";
    std::optional<std::string> attached;
    // Only a "--" name is split at '='; "--scale=2" becomes "--scale" with "2", while "-s=2" is
    // looked up whole and is unknown.
    if (name.rfind("--", 0) == 0) {
      if (auto eq = name.find('='); eq != std::string::npos) {
        attached = name.substr(eq + 1);
        name.resize(eq);
      }
    }
    const Option* option = find(name);
    if (!option) return "unknown option '" + name + "'";
    if (!option->read) {
      if (attached) return name + " takes no value";
      option->set();
      continue;
    }
    std::string value;
    if (attached) {
      value = *attached;
    } else if (i + 1 < args.size()) {
      // The next argument is taken even when it starts with '-', so "--document --help" sets the
      // document to "--help".
      value = args[++i];
    } else {
      return name + " needs a value";
    }
    if (std::string wrong = option->read(value); !wrong.empty()) return wrong;
  }
  return {};
}
