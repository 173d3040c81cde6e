/*
 * A colour value type with makers for common colours, an alpha replacement, and exact or tolerant
 * comparison.
 */
#pragma once

#include <ostream>

#include "platform/quartz/CGGeometry.h"

// An sRGB colour with alpha, components 0...1 (not premultiplied). A value: compare, copy, keep.
struct CGColor {
  CGFloat red = 0;
  CGFloat green = 0;
  CGFloat blue = 0;
  // Defaults to opaque black, since the colour components start at 0.
  CGFloat alpha = 1;

  static constexpr CGColor rgba(CGFloat r, CGFloat g, CGFloat b, CGFloat a = 1) {
    return {r, g, b, a};
  }
  static constexpr CGColor white(CGFloat w, CGFloat a = 1) { return {w, w, w, a}; }
  static constexpr CGColor clear() { return {0, 0, 0, 0}; }
  static constexpr CGColor black() { return {0, 0, 0, 1}; }

  CGColor withAlpha(CGFloat a) const { return {red, green, blue, a}; }
  // Any alpha at or below 0 counts as clear, whatever the colour components are.
  bool isClear() const { return alpha <= 0; }

  bool operator==(const CGColor&) const = default;
  // Tolerance applies per component; e.g. alpha 0.5 and 0.5000005 are equal at 1e-6.
  bool isEqual(const CGColor& o, CGFloat tolerance = 1e-6) const {
    return CGFloatEqual(red, o.red, tolerance) && CGFloatEqual(green, o.green, tolerance) &&
           CGFloatEqual(blue, o.blue, tolerance) && CGFloatEqual(alpha, o.alpha, tolerance);
  }
};

std::ostream& operator<<(std::ostream& os, const CGColor& c);
