/*
 * Lets a button accept touches a margin outside its own bounds. The margin comes from an
 * associated value on the button, converted from whichever numeric type was stored, and falls back
 * to a fixed default.
 */
#include "views/UIButtonLumora.h"

#include <algorithm>
#include <any>

#include "keyboard/KeyTouchArea.h"

namespace {
// Tries each numeric type the stored value might hold, one after another. A value of any other
// type, such as a text, yields nothing, so the caller uses the default.
std::optional<CGFloat> numberIn(const std::any& value) {
  if (auto v = std::any_cast<double>(&value)) return *v;
  if (auto v = std::any_cast<float>(&value)) return *v;
  if (auto v = std::any_cast<int>(&value)) return *v;
  if (auto v = std::any_cast<long>(&value)) return static_cast<CGFloat>(*v);
  if (auto v = std::any_cast<long long>(&value)) return static_cast<CGFloat>(*v);
  if (auto v = std::any_cast<unsigned>(&value)) return *v;
  return std::nullopt;
}
}  // namespace

const void* UIButtonLumora::touchAreaMarginKey() {
  return keyTouchAreaMarginKey();
}

// A missing value and a non-numeric value both give kDefaultTouchMargin.
CGFloat UIButtonLumora::touchMargin(const UIButton& button) {
  if (const std::any* stored = button.associatedValue(touchAreaMarginKey()))
    if (auto margin = numberIn(*stored)) return *margin;
  return kDefaultTouchMargin;
}

bool UIButtonLumora::pointInside(const UIButton& button, const CGPoint& point, UIEvent*) {
  const CGFloat margin = std::max<CGFloat>(touchMargin(button), 0);
  // Insetting by a negative amount grows the rectangle. For example, a 40 by 30 button at origin
  // 0,0 with margin 5 accepts x from -5 to 45 and y from -5 to 35.
  return button.bounds().insetBy(-margin, -margin).contains(point);
}
