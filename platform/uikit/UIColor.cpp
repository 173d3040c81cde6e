/*
 * Builds shared UIColor values from components, hex strings, asset catalogues and a fixed set of
 * system colours. Each colour holds a light and a dark CGColor; factories given one value use it
 * for both. cgColor, getRed and alpha resolve against the current trait collection at the moment
 * of the call, so their results follow the appearance.
 */
#include "platform/uikit/UIColor.h"

#include <cctype>
#include <map>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/AssetCatalog.h"

KB_DEFINE_CLASS(UIColor, NSObject, [](ClassInfo&) {})

UIColorPtr UIColor::colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  return std::make_shared<UIColor>(CGColor::rgba(red, green, blue, alpha));
}

UIColorPtr UIColor::colorWithWhite(CGFloat white, CGFloat alpha) {
  return std::make_shared<UIColor>(CGColor::white(white, alpha));
}

UIColorPtr UIColor::colorWithCGColor(const CGColor& color) {
  return std::make_shared<UIColor>(color);
}

UIColorPtr UIColor::colorWithLightAndDark(const CGColor& light, const CGColor& dark) {
  return std::make_shared<UIColor>(light, dark);
}

std::optional<CGColor> UIColor::parseHex(const std::string& hexIn) {
  std::string hex = hexIn;
  // Strips one leading '#', so "#RRGGBB" and "RRGGBB" parse alike; a string with more than one
  // leading '#' then fails the checks below.
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  // Only six or eight digits are accepted; short forms such as three digits give none.
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  for (char c : hex) {
    // Checking every character first keeps signs and spaces, which stoi would otherwise accept,
    // out of the pairs.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // Each pair of digits becomes a component from 0 to 1; for example "80" is 128, giving 128 /
  // 255, about 0.502.
  auto byte = [&](size_t i) { return std::stoi(hex.substr(i, 2), nullptr, 16) / 255.0; };
  // Six digits mean fully opaque.
  return CGColor::rgba(byte(0), byte(2), byte(4), hex.size() == 8 ? byte(6) : 1.0);
}

UIColorPtr UIColor::colorWithHexString(const std::string& hex) {
  auto c = parseHex(hex);
  return c ? colorWithCGColor(*c) : nullptr;
}

UIColorPtr UIColor::colorNamed(const std::string& name) {
  return colorNamed(name, Bundle::main());
}

UIColorPtr UIColor::colorNamed(const std::string& name, const Bundle& bundle) {
  // Unlike the system colours, each call makes a new UIColor from the entry's light and dark
  // values.
  auto entry = AssetCatalog::forBundle(bundle).color(name);
  if (!entry) return nullptr;
  return std::make_shared<UIColor>(entry->light, entry->dark);
}

// Each system colour is made once, on its first call, as a function-local static, and the same
// pointer is returned afterwards; with one CGColor it looks the same in both appearances, with two
// the second is the dark value.
#define KB_SYSTEM_COLOR(fn, ...)                                        \
  UIColorPtr UIColor::fn() {                                            \
    static const UIColorPtr c = std::make_shared<UIColor>(__VA_ARGS__); \
    return c;                                                           \
  }

KB_SYSTEM_COLOR(clearColor, CGColor::clear())
KB_SYSTEM_COLOR(whiteColor, CGColor::white(1))
KB_SYSTEM_COLOR(blackColor, CGColor::black())
KB_SYSTEM_COLOR(grayColor, CGColor::white(0.5))
KB_SYSTEM_COLOR(lightGrayColor, CGColor::white(2.0 / 3.0))
KB_SYSTEM_COLOR(darkGrayColor, CGColor::white(1.0 / 3.0))
KB_SYSTEM_COLOR(redColor, CGColor::rgba(1, 0, 0))
KB_SYSTEM_COLOR(greenColor, CGColor::rgba(0, 1, 0))
KB_SYSTEM_COLOR(blueColor, CGColor::rgba(0, 0, 1))
KB_SYSTEM_COLOR(systemBlueColor, CGColor::rgba(0, 122 / 255.0, 1),
                CGColor::rgba(10 / 255.0, 132 / 255.0, 1))
KB_SYSTEM_COLOR(systemGrayColor, CGColor::rgba(142 / 255.0, 142 / 255.0, 147 / 255.0))
KB_SYSTEM_COLOR(labelColor, CGColor::black(), CGColor::white(1))
KB_SYSTEM_COLOR(secondaryLabelColor, CGColor::rgba(60 / 255.0, 60 / 255.0, 67 / 255.0, 0.6),
                CGColor::rgba(235 / 255.0, 235 / 255.0, 245 / 255.0, 0.6))
KB_SYSTEM_COLOR(placeholderTextColor, CGColor::rgba(60 / 255.0, 60 / 255.0, 67 / 255.0, 0.3),
                CGColor::rgba(235 / 255.0, 235 / 255.0, 245 / 255.0, 0.3))
KB_SYSTEM_COLOR(systemBackgroundColor, CGColor::white(1), CGColor::black())
KB_SYSTEM_COLOR(secondarySystemBackgroundColor,
                CGColor::rgba(242 / 255.0, 242 / 255.0, 247 / 255.0),
                CGColor::rgba(28 / 255.0, 28 / 255.0, 30 / 255.0))

#undef KB_SYSTEM_COLOR

UIColorPtr UIColor::systemColorNamed(const std::string& name) {
  // Maps names to the accessors, so a lookup returns the same shared instance as calling the
  // accessor directly.
  static const std::map<std::string, UIColorPtr (*)()> table = {
      {"clearColor", &UIColor::clearColor},
      {"whiteColor", &UIColor::whiteColor},
      {"blackColor", &UIColor::blackColor},
      {"grayColor", &UIColor::grayColor},
      {"lightGrayColor", &UIColor::lightGrayColor},
      {"darkGrayColor", &UIColor::darkGrayColor},
      {"redColor", &UIColor::redColor},
      {"greenColor", &UIColor::greenColor},
      {"blueColor", &UIColor::blueColor},
      {"systemBlueColor", &UIColor::systemBlueColor},
      {"systemGrayColor", &UIColor::systemGrayColor},
      {"labelColor", &UIColor::labelColor},
      {"secondaryLabelColor", &UIColor::secondaryLabelColor},
      {"placeholderTextColor", &UIColor::placeholderTextColor},
      {"systemBackgroundColor", &UIColor::systemBackgroundColor},
      {"secondarySystemBackgroundColor", &UIColor::secondarySystemBackgroundColor},
  };
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second();
}

CGColor UIColor::cgColor() const {
  // Resolved on each call, so the same colour can give different values once the current trait
  // collection changes.
  return resolvedCGColor(*UITraitCollection::currentTraitCollection());
}

CGColor UIColor::resolvedCGColor(const UITraitCollection& traits) const {
  return traits.isDark() ? dark_ : light_;
}

UIColorPtr UIColor::resolvedColorWithTraitCollection(const UITraitCollection& traits) const {
  return colorWithCGColor(resolvedCGColor(traits));
}

UIColorPtr UIColor::colorWithAlphaComponent(CGFloat alpha) const {
  // The alpha is applied to both the light and the dark value, so the dark variant survives.
  return std::make_shared<UIColor>(light_.withAlpha(alpha), dark_.withAlpha(alpha));
}

void UIColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
  CGColor c = cgColor();
  // A null pointer skips that component, so callers can ask for just the ones they need.
  if (red) *red = c.red;
  if (green) *green = c.green;
  if (blue) *blue = c.blue;
  if (alpha) *alpha = c.alpha;
}

bool UIColor::isEqual(const UIColor& other) const {
  // Both variants must match, so a single-valued colour equals a two-valued one only when its dark
  // value is the same too.
  return light_.isEqual(other.light_) && dark_.isEqual(other.dark_);
}

bool UIColorEqual(const UIColorPtr& a, const UIColorPtr& b) {
  // Two nulls are equal; a null and a colour are not.
  if (!a || !b) return !a && !b;
  return a->isEqual(*b);
}
