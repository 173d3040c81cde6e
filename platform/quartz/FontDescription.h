#pragma once

#include <string>

#include "platform/quartz/CGGeometry.h"

// The platform's font weights (UIFontWeight...).
inline constexpr CGFloat UIFontWeightUltraLight = -0.8;
inline constexpr CGFloat UIFontWeightThin = -0.6;
inline constexpr CGFloat UIFontWeightLight = -0.4;
inline constexpr CGFloat UIFontWeightRegular = 0;
inline constexpr CGFloat UIFontWeightMedium = 0.23;
inline constexpr CGFloat UIFontWeightSemibold = 0.3;
inline constexpr CGFloat UIFontWeightBold = 0.4;
inline constexpr CGFloat UIFontWeightHeavy = 0.56;
inline constexpr CGFloat UIFontWeightBlack = 0.62;

// The family the system font is drawn with; emoji fall back to kEmojiFontFamily.
inline constexpr const char* kSystemFontFamily = "Inter";
inline constexpr const char* kEmojiFontFamily = "Noto Color Emoji";

// What a UIFont is: family, size in points (1 pt = 1 layer unit) and platform weight.
struct FontDescription {
  std::string family = kSystemFontFamily;
  CGFloat pointSize = 17;
  CGFloat weight = UIFontWeightRegular;
  bool italic = false;

  static FontDescription system(CGFloat size, CGFloat weight = UIFontWeightRegular) {
    return {kSystemFontFamily, size, weight, false};
  }
  bool operator==(const FontDescription&) const = default;
};
