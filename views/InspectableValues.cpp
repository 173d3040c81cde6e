/*
 * Converts colours, sizes and insets into JSON values in the form a nib stores them. Sizes and
 * insets become objects keyed by their field names. A null colour becomes JSON null.
 */
#include "views/InspectableValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace InspectableValues {

nlohmann::json color(const UIColorPtr& color) {
  if (!color) return nullptr;
  CGColor c = color->cgColor();
  // Clamps each channel to 0..1 and rounds it. For example, red 1, green 0.5, blue 0 and alpha 1
  // give "#FF8000FF", since 0.5 × 255 = 127.5 rounds to 128, which is 0x80.
  auto byte = [](CGFloat v) {
    return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  // Nine characters plus the terminating null.
  char text[10];
  std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(c.red), byte(c.green), byte(c.blue),
                byte(c.alpha));
  return std::string(text);
}

nlohmann::json size(const CGSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}

nlohmann::json insets(const UIEdgeInsets& insets) {
  return {{"top", insets.top},
          {"left", insets.left},
          {"bottom", insets.bottom},
          {"right", insets.right}};
}

}  // namespace InspectableValues
