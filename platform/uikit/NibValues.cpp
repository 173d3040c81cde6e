/*
 * Converts JSON values from nibs into numbers, booleans, strings, colours, fonts, images,
 * geometry, enums and bit flags, each returning none for a value it cannot use. The richer
 * converters (color, font and image) also write a message into the caller's error string. They
 * call themselves or one another for nested values, such as the light and dark parts of a colour.
 * Enum names go through enumFrom, which also accepts the raw number up to a maximum. Flag sets go
 * through flagsFrom, which ORs names or numbers together. For colours and images, a JSON null is a
 * success that carries an empty pointer, distinct from a failure.
 */
#include "platform/uikit/NibValues.h"

#include <map>

#include "platform/foundation/Bundle.h"

namespace {
// A missing key and a present but non-numeric value both give none, so callers cannot tell them
// apart.
std::optional<double> numberAt(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  return NibValues::number(*it);
}

// A string must match one of the names exactly. An integer is cast straight to E when it lies in
// 0...maxValue. Floats, booleans, negative numbers and anything else give none.
template <class E>
std::optional<E> enumFrom(const nlohmann::json& v, const std::map<std::string, E>& names,
                          int maxValue) {
  if (v.is_string()) {
    auto it = names.find(v.get<std::string>());
    if (it != names.end()) return it->second;
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    int n = v.get<int>();
    if (n >= 0 && n <= maxValue) return static_cast<E>(n);
  }
  return std::nullopt;
}

// Accepts a number in 0...0xFFFFFFFF as the mask itself, one flag name, or an array whose members
// are ORed together. An empty array gives 0, and one bad member rejects the whole array. Arrays
// may nest because each member goes through this function again.
std::optional<unsigned> flagsFrom(const nlohmann::json& v,
                                  const std::map<std::string, unsigned>& names) {
  if (v.is_number_unsigned() || v.is_number_integer()) {
    auto n = v.get<long long>();
    if (n < 0 || n > 0xFFFFFFFFLL) return std::nullopt;
    return static_cast<unsigned>(n);
  }
  if (v.is_string()) {
    auto it = names.find(v.get<std::string>());
    if (it == names.end()) return std::nullopt;
    return it->second;
  }
  if (v.is_array()) {
    unsigned out = 0;
    for (const auto& e : v) {
      auto f = flagsFrom(e, names);
      if (!f) return std::nullopt;
      out |= *f;
    }
    return out;
  }
  return std::nullopt;
}
}  // namespace

std::optional<double> NibValues::number(const nlohmann::json& v) {
  // Integers and floats both convert to double; JSON booleans and numeric strings are not numbers
  // here.
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

std::optional<bool> NibValues::boolean(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>();
  // Integers other than 0 and 1 are rejected rather than treated as truthy. Strings are compared
  // case-sensitively, so "yes" gives none.
  if (v.is_number_integer()) {
    auto n = v.get<long long>();
    if (n == 0 || n == 1) return n == 1;
  }
  if (v.is_string()) {
    auto s = v.get<std::string>();
    if (s == "true" || s == "YES") return true;
    if (s == "false" || s == "NO") return false;
  }
  return std::nullopt;
}

std::optional<std::string> NibValues::string(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

std::optional<UIColorPtr> NibValues::color(const nlohmann::json& v, std::string& error) {
  return color(v, error, Bundle::main());
}

std::optional<UIColorPtr> NibValues::color(const nlohmann::json& v, std::string& error,
                                           const Bundle& bundle) {
  // Null succeeds with an empty pointer and leaves error untouched, which the nested light and
  // dark checks below depend on.
  if (v.is_null()) return UIColorPtr{};
  if (v.is_string()) {
    auto s = v.get<std::string>();
    // A leading # always means hex, and a bad hex string is an error that is not retried as a
    // name. Other strings try system colours before the bundle's asset catalogue, so a system name
    // wins over an asset with the same name.
    if (!s.empty() && s[0] == '#') {
      if (auto c = UIColor::colorWithHexString(s)) return c;
      error = "'" + s + "' is not a #RRGGBB or #RRGGBBAA colour";
      return std::nullopt;
    }
    if (auto c = UIColor::systemColorNamed(s)) return c;
    if (auto c = UIColor::colorNamed(s, bundle)) return c;
    error = "no colour named '" + s + "' in the asset catalogue";
    return std::nullopt;
  }
  if (!v.is_object()) {
    error = "expected a colour name, \"#hex\" or an object";
    return std::nullopt;
  }
  // "a" wins over "alpha". A missing or non-numeric "a" falls back to "alpha" and then to
  // fallback. Example: {"white": 0.5, "alpha": 0.3} gives colorWithWhite(0.5, 0.3).
  auto alphaOr = [&](CGFloat fallback) {
    return numberAt(v, "a").value_or(numberAt(v, "alpha").value_or(fallback));
  };
  // Object forms are tried in a fixed order (light, system, name, white, then r/g/b), and the
  // first key found decides, so {"white": 1, "r": 0} is read as white.
  if (v.contains("light")) {
    auto light = color(v["light"], error, bundle);
    // A null light succeeds with an empty pointer and sets no error, so the fallback message fills
    // in only then. Otherwise the nested message is kept.
    if (!light || !*light) {
      if (error.empty()) error = "\"light\" must be a colour";
      return std::nullopt;
    }
    // Without a "dark" key, the dark appearance comes from the light colour's own darkValue.
    UIColorPtr dark = *light;
    if (v.contains("dark")) {
      auto d = color(v["dark"], error, bundle);
      if (!d || !*d) {
        if (error.empty()) error = "\"dark\" must be a colour";
        return std::nullopt;
      }
      dark = *d;
    }
    return UIColor::colorWithLightAndDark((*light)->lightValue(), dark->darkValue());
  }
  if (v.contains("system")) {
    // {"system": "clear"} names the system colour clearColor (the full name works too).
    std::string name = v["system"].is_string() ? v["system"].get<std::string>() : "";
    // The name is tried as given and then with "Color" appended, so "clear" finds clearColor and
    // "clearColor" matches at once. A non-string value becomes an empty name and fails.
    UIColorPtr c = UIColor::systemColorNamed(name);
    if (!c) c = UIColor::systemColorNamed(name + "Color");
    if (!c) {
      error = "no system colour named " + v["system"].dump();
      return std::nullopt;
    }
    // Alpha is replaced only when an "a" or "alpha" key is present; otherwise the system colour is
    // returned as found.
    if (v.contains("a") || v.contains("alpha")) return c->colorWithAlphaComponent(alphaOr(1));
    return c;
  }
  if (v.contains("name")) {
    // The value goes through color again, so it can take any colour form. A null name succeeds
    // with no colour, and alpha is applied only to a real colour.
    auto base = color(v["name"], error, bundle);
    if (!base) return std::nullopt;
    if (*base && (v.contains("a") || v.contains("alpha")))
      return (*base)->colorWithAlphaComponent(alphaOr(1));
    return base;
  }
  if (v.contains("white")) {
    auto w = numberAt(v, "white");
    if (!w) {
      error = "\"white\" must be a number";
      return std::nullopt;
    }
    return UIColor::colorWithWhite(*w, alphaOr(1));
  }
  // All three components must be numbers. Alpha defaults to 1, and the values are passed on
  // without a range check here.
  auto r = numberAt(v, "r"), g = numberAt(v, "g"), b = numberAt(v, "b");
  if (!r || !g || !b) {
    error = "a colour object needs numbers \"r\", \"g\" and \"b\" (0...1)";
    return std::nullopt;
  }
  return UIColor::colorWithRed(*r, *g, *b, alphaOr(1));
}

std::optional<CGFloat> NibValues::fontWeight(const nlohmann::json& v) {
  // Numeric weights pass through unchanged; a name is resolved by UIFont::weightNamed.
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return UIFont::weightNamed(v.get<std::string>());
  return std::nullopt;
}

std::optional<UIFontPtr> NibValues::font(const nlohmann::json& v, std::string& error) {
  // A bare number is a system font of that point size.
  if (v.is_number()) return UIFont::systemFontOfSize(v.get<double>());
  if (!v.is_object()) {
    error = "expected a point size or {\"size\": N, \"weight\": ...}";
    return std::nullopt;
  }
  // Size starts at the system font size and weight at regular; each is replaced only when its key
  // is present. A present but invalid size, weight or family fails the whole font. Keys other than
  // size, weight, family and italic are ignored.
  CGFloat size = UIFont::systemFontSize();
  if (v.contains("size")) {
    auto s = number(v["size"]);
    if (!s || *s <= 0) {
      error = "\"size\" must be a positive number";
      return std::nullopt;
    }
    size = *s;
  }
  CGFloat weight = UIFontWeightRegular;
  if (v.contains("weight")) {
    auto w = fontWeight(v["weight"]);
    if (!w) {
      error = "unknown font weight " + v["weight"].dump();
      return std::nullopt;
    }
    weight = *w;
  }
  FontDescription d = FontDescription::system(size, weight);
  if (v.contains("family")) {
    auto f = string(v["family"]);
    if (!f || f->empty()) {
      error = "\"family\" must be a name";
      return std::nullopt;
    }
    d.family = *f;
  }
  // italic never fails: any value that boolean cannot read, such as "on", counts as false.
  if (v.contains("italic")) d.italic = boolean(v["italic"]).value_or(false);
  return std::make_shared<UIFont>(d);
}

std::optional<UIImageSymbolWeight> NibValues::symbolWeight(const nlohmann::json& v) {
  static const std::map<std::string, UIImageSymbolWeight> names = {
      {"unspecified", UIImageSymbolWeight::unspecified},
      {"ultraLight", UIImageSymbolWeight::ultraLight},
      {"thin", UIImageSymbolWeight::thin},
      {"light", UIImageSymbolWeight::light},
      {"regular", UIImageSymbolWeight::regular},
      {"medium", UIImageSymbolWeight::medium},
      {"semibold", UIImageSymbolWeight::semibold},
      {"bold", UIImageSymbolWeight::bold},
      {"heavy", UIImageSymbolWeight::heavy},
      {"black", UIImageSymbolWeight::black},
  };
  // Integers 0 through 9 are accepted as raw weight values too.
  return enumFrom(v, names, 9);
}

std::optional<UIImageSymbolScale> NibValues::symbolScale(const nlohmann::json& v) {
  static const std::map<std::string, UIImageSymbolScale> names = {
      {"default", UIImageSymbolScale::defaultScale},
      {"unspecified", UIImageSymbolScale::unspecified},
      {"small", UIImageSymbolScale::small},
      {"medium", UIImageSymbolScale::medium},
      {"large", UIImageSymbolScale::large},
  };
  // Integers 0 through 3 are accepted as raw scale values too.
  return enumFrom(v, names, 3);
}

std::optional<UIImagePtr> NibValues::image(const nlohmann::json& v, std::string& error) {
  // Null succeeds with no image, while a string that names no image is an error rather than an
  // empty result.
  if (v.is_null()) return UIImagePtr{};
  if (v.is_string()) {
    auto name = v.get<std::string>();
    if (auto img = UIImage::imageNamed(name)) return img;
    error = "no image named '" + name + "'";
    return std::nullopt;
  }
  if (v.is_object()) {
    // "named" is checked before "system" and parsed through this function again, so {"named":
    // null} gives no image and {"named": "x", "system": "y"} ignores the symbol.
    if (auto named = v.find("named"); named != v.end()) return image(*named, error);
    if (auto sys = v.find("system"); sys != v.end() && sys->is_string()) {
      CGFloat pointSize = 0;
      // pointSize defaults to 0, and a non-numeric pointSize also becomes 0 instead of an error.
      // Weight and scale default to unspecified, but one that is present and unreadable fails.
      if (v.contains("pointSize")) pointSize = number(v["pointSize"]).value_or(0);
      auto weight = v.contains("weight") ? symbolWeight(v["weight"])
                                         : std::optional(UIImageSymbolWeight::unspecified);
      auto scale = v.contains("scale") ? symbolScale(v["scale"])
                                       : std::optional(UIImageSymbolScale::unspecified);
      if (!weight || !scale) {
        error = "unknown symbol weight or scale";
        return std::nullopt;
      }
      auto config =
          UIImageSymbolConfiguration::configurationWithPointSize(pointSize, *weight, *scale);
      if (auto img = UIImage::systemImageNamed(sys->get<std::string>(), config)) return img;
      error = "no symbol named '" + sys->get<std::string>() + "'";
      return std::nullopt;
    }
  }
  // Reached by numbers, arrays, booleans, and objects with neither "named" nor a string "system".
  error = "expected an image name or {\"system\": \"symbol.name\"}";
  return std::nullopt;
}

std::optional<CGSize> NibValues::size(const nlohmann::json& v) {
  // An array must hold exactly two numbers, in width, height order. An object needs both keys and
  // ignores any others.
  if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
    return CGSize{v[0].get<double>(), v[1].get<double>()};
  if (v.is_object()) {
    auto w = numberAt(v, "width"), h = numberAt(v, "height");
    if (w && h) return CGSize{*w, *h};
  }
  return std::nullopt;
}

std::optional<CGPoint> NibValues::point(const nlohmann::json& v) {
  // Takes the same shapes as size, with x and y.
  if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
    return CGPoint{v[0].get<double>(), v[1].get<double>()};
  if (v.is_object()) {
    auto x = numberAt(v, "x"), y = numberAt(v, "y");
    if (x && y) return CGPoint{*x, *y};
  }
  return std::nullopt;
}

std::optional<CGRect> NibValues::rect(const nlohmann::json& v) {
  // Four numbers are read as x, y, width, height; one non-number rejects the array.
  if (v.is_array() && v.size() == 4) {
    for (const auto& e : v) {
      if (!e.is_number()) return std::nullopt;
    }
    return CGRect{v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>()};
  }
  if (v.is_object()) {
    auto x = numberAt(v, "x"), y = numberAt(v, "y");
    auto w = numberAt(v, "width"), h = numberAt(v, "height");
    if (x && y && w && h) return CGRect{*x, *y, *w, *h};
  }
  return std::nullopt;
}

std::optional<UIEdgeInsets> NibValues::insets(const nlohmann::json& v) {
  // One number sets all four edges, so 8 gives top, left, bottom and right all 8.
  if (v.is_number()) {
    double n = v.get<double>();
    return UIEdgeInsets{n, n, n, n};
  }
  // Array order is top, left, bottom, right.
  if (v.is_array() && v.size() == 4) {
    for (const auto& e : v) {
      if (!e.is_number()) return std::nullopt;
    }
    return UIEdgeInsets{v[0].get<double>(), v[1].get<double>(), v[2].get<double>(),
                        v[3].get<double>()};
  }
  if (v.is_object()) {
    // Keys left out keep out's initial values. An unknown key or a non-numeric value rejects the
    // whole object, so {"top": 8, "leading": 4} gives none.
    UIEdgeInsets out;
    for (const auto& [key, value] : v.items()) {
      auto n = number(value);
      if (!n) return std::nullopt;
      if (key == "top") {
        out.top = *n;
      } else if (key == "left") {
        out.left = *n;
      } else if (key == "bottom") {
        out.bottom = *n;
      } else if (key == "right") {
        out.right = *n;
      } else {
        return std::nullopt;
      }
    }
    return out;
  }
  return std::nullopt;
}

std::optional<NSTextAlignment> NibValues::textAlignment(const nlohmann::json& v) {
  static const std::map<std::string, NSTextAlignment> names = {
      {"left", NSTextAlignment::left},       {"center", NSTextAlignment::center},
      {"right", NSTextAlignment::right},     {"justified", NSTextAlignment::justified},
      {"natural", NSTextAlignment::natural},
  };
  // Integers 0 through 4 are accepted as raw values too.
  return enumFrom(v, names, 4);
}

std::optional<UIViewContentMode> NibValues::contentMode(const nlohmann::json& v) {
  static const std::map<std::string, UIViewContentMode> names = {
      {"scaleToFill", UIViewContentMode::scaleToFill},
      {"scaleAspectFit", UIViewContentMode::scaleAspectFit},
      {"scaleAspectFill", UIViewContentMode::scaleAspectFill},
      {"redraw", UIViewContentMode::redraw},
      {"center", UIViewContentMode::center},
      {"top", UIViewContentMode::top},
      {"bottom", UIViewContentMode::bottom},
      {"left", UIViewContentMode::left},
      {"right", UIViewContentMode::right},
      {"topLeft", UIViewContentMode::topLeft},
      {"topRight", UIViewContentMode::topRight},
      {"bottomLeft", UIViewContentMode::bottomLeft},
      {"bottomRight", UIViewContentMode::bottomRight},
  };
  // Integers 0 through 12 are accepted as raw values too.
  return enumFrom(v, names, 12);
}

std::optional<NSLineBreakMode> NibValues::lineBreakMode(const nlohmann::json& v) {
  static const std::map<std::string, NSLineBreakMode> names = {
      {"byWordWrapping", NSLineBreakMode::byWordWrapping},
      {"byCharWrapping", NSLineBreakMode::byCharWrapping},
      {"byClipping", NSLineBreakMode::byClipping},
      {"byTruncatingHead", NSLineBreakMode::byTruncatingHead},
      {"byTruncatingTail", NSLineBreakMode::byTruncatingTail},
      {"byTruncatingMiddle", NSLineBreakMode::byTruncatingMiddle},
  };
  // Integers 0 through 5 are accepted as raw values too.
  return enumFrom(v, names, 5);
}

std::optional<unsigned> NibValues::controlState(const nlohmann::json& v) {
  // "normal" is 0, so it adds nothing when combined: ["normal", "selected"] gives 4, and
  // ["highlighted", "disabled"] gives 3.
  static const std::map<std::string, unsigned> names = {
      {"normal", 0}, {"highlighted", 1}, {"disabled", 2}, {"selected", 4}, {"focused", 8},
  };
  return flagsFrom(v, names);
}

std::optional<unsigned> NibValues::controlEvents(const nlohmann::json& v) {
  // Single events are one bit each. allTouchEvents covers bits 0 to 11, allEditingEvents covers
  // bits 16 to 19, and allEvents covers every bit. Example: ["touchDown", "valueChanged"] gives 1
  // | 4096 = 4097. A raw number is taken as the mask even if it sets bits that no name uses.
  static const std::map<std::string, unsigned> names = {
      {"touchDown", 1u << 0},
      {"touchDownRepeat", 1u << 1},
      {"touchDragInside", 1u << 2},
      {"touchDragOutside", 1u << 3},
      {"touchDragEnter", 1u << 4},
      {"touchDragExit", 1u << 5},
      {"touchUpInside", 1u << 6},
      {"touchUpOutside", 1u << 7},
      {"touchCancel", 1u << 8},
      {"valueChanged", 1u << 12},
      {"primaryActionTriggered", 1u << 13},
      {"editingDidBegin", 1u << 16},
      {"editingChanged", 1u << 17},
      {"editingDidEnd", 1u << 18},
      {"editingDidEndOnExit", 1u << 19},
      {"allTouchEvents", 0x00000FFFu},
      {"allEditingEvents", 0x000F0000u},
      {"allEvents", 0xFFFFFFFFu},
  };
  return flagsFrom(v, names);
}
