/*
 * Builds fonts as plain values around a FontDescription. The factories fill in family, size,
 * weight and italic, parsing "Family-Style" names against the weight table, and fontWithSize
 * copies a description with a new size. Line heights are measured through text layout and cached
 * in one process-wide map shared by all fonts, so equal descriptions are measured once.
 */
#include "platform/uikit/UIFont.h"

#include <map>
#include <mutex>
#include <tuple>

#include <cctype>
#include <utility>

#include "platform/quartz/TextLayout.h"

KB_DEFINE_CLASS(UIFont, NSObject, [](ClassInfo&) {})

namespace {
const std::pair<const char*, CGFloat> kWeights[] = {
    {"ultraLight", UIFontWeightUltraLight},
    {"thin", UIFontWeightThin},
    {"light", UIFontWeightLight},
    {"regular", UIFontWeightRegular},
    {"medium", UIFontWeightMedium},
    {"semibold", UIFontWeightSemibold},
    {"bold", UIFontWeightBold},
    {"heavy", UIFontWeightHeavy},
    {"black", UIFontWeightBlack},
};

// The cast to unsigned char keeps a negative char value from being passed to tolower.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

UIFontPtr UIFont::systemFontOfSize(CGFloat size) {
  return systemFontOfSize(size, UIFontWeightRegular);
}

UIFontPtr UIFont::systemFontOfSize(CGFloat size, CGFloat weight) {
  return std::make_shared<UIFont>(FontDescription::system(size, weight));
}

UIFontPtr UIFont::boldSystemFontOfSize(CGFloat size) {
  return systemFontOfSize(size, UIFontWeightBold);
}

UIFontPtr UIFont::italicSystemFontOfSize(CGFloat size) {
  auto d = FontDescription::system(size);
  d.italic = true;
  return std::make_shared<UIFont>(d);
}

std::optional<CGFloat> UIFont::weightNamed(const std::string& name) {
  std::string n = lower(name);
  for (const auto& [wn, w] : kWeights) {
    // Matching ignores case, so "SemiBold" and "semibold" give the same weight.
    if (lower(wn) == n) return w;
  }
  // "extralight" is accepted as a further name for ultraLight; any other unknown name gives
  // nullopt.
  if (n == "extralight" || n == "ultralight") return UIFontWeightUltraLight;
  return std::nullopt;
}

UIFontPtr UIFont::fontWithName(const std::string& name, CGFloat size) {
  FontDescription d;
  d.pointSize = size;
  d.family = name;
  // Only the text after the last dash is read as a style. "Inter-BoldItalic" gives style
  // "bolditalic", italic true, weight bold and family "Inter". "Inter-Italic" is caught by the
  // exact match and reads as regular italic.
  if (auto dash = name.rfind('-'); dash != std::string::npos) {
    std::string style = name.substr(dash + 1);
    std::string family = name.substr(0, dash);
    std::string ls = lower(style);
    if (ls.size() > 6 && ls.ends_with("italic")) {
      d.italic = true;
      ls = ls.substr(0, ls.size() - 6);
    } else if (ls == "italic") {
      d.italic = true;
      ls = "regular";
    }
    // Family and weight are split off only when the style names a weight; "Material-Icons" keeps
    // the whole name as its family.
    if (auto w = weightNamed(ls)) {
      d.family = family;
      d.weight = *w;
    }
  }
  // An empty name, or one such as "-Bold" whose family part is empty, falls back to the system
  // family.
  if (d.family.empty()) d.family = kSystemFontFamily;
  return std::make_shared<UIFont>(d);
}

UIFontPtr UIFont::fontWithSize(CGFloat size) const {
  FontDescription d = description_;
  d.pointSize = size;
  return std::make_shared<UIFont>(d);
}

CGFloat UIFont::lineHeight() const {
  // Fonts are values made anew all the time; their line heights are kept by description.
  using Key = std::tuple<std::string, CGFloat, CGFloat, bool>;
  static std::mutex mutex;
  static std::map<Key, CGFloat> heights;
  // The key covers every description field read here, so fonts that differ in any of them are
  // measured separately.
  Key key{description_.family, description_.pointSize, description_.weight, description_.italic};
  {
    std::lock_guard lock(mutex);
    if (auto it = heights.find(key); it != heights.end()) return it->second;
  }
  // The lock is released while measuring, so two threads may measure the same key at once; both
  // store the same height.
  CGFloat height = TextLayout::measure("X", description_).height;
  std::lock_guard lock(mutex);
  // Once more than 256 heights are held, the next store empties the map before adding.
  if (heights.size() > 256) heights.clear();
  heights[key] = height;
  return height;
}
