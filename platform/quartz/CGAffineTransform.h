#pragma once

#include <optional>

#include "platform/quartz/CGGeometry.h"

// x' = a x + c y + tx, y' = b x + d y + ty. In y-down coordinates a positive rotation turns
// clockwise on screen.
struct CGAffineTransform {
  CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static constexpr CGAffineTransform identity() { return {}; }
  static CGAffineTransform rotation(CGFloat radians);
  static CGAffineTransform scale(CGFloat sx, CGFloat sy);
  static CGAffineTransform translation(CGFloat tx, CGFloat ty);

  bool isIdentity() const { return isEqual(identity()); }
  // `this` first, then `then`.
  CGAffineTransform concat(const CGAffineTransform& then) const;
  CGAffineTransform rotated(CGFloat radians) const { return rotation(radians).concat(*this); }
  CGAffineTransform scaled(CGFloat sx, CGFloat sy) const { return scale(sx, sy).concat(*this); }
  CGAffineTransform translated(CGFloat x, CGFloat y) const {
    return translation(x, y).concat(*this);
  }
  // None when the transform is singular.
  std::optional<CGAffineTransform> inverted() const;
  CGPoint apply(const CGPoint& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // Applies to the size vector only (no translation).
  CGSize apply(const CGSize& s) const {
    return {a * s.width + c * s.height, b * s.width + d * s.height};
  }
  // The bounding box of the transformed rectangle.
  CGRect apply(const CGRect& r) const;
  // The rotation angle this transform carries (atan2(b, a)).
  CGFloat rotationAngle() const;

  bool operator==(const CGAffineTransform&) const = default;
  bool isEqual(const CGAffineTransform& o, CGFloat tolerance = kCGFloatTolerance) const;
};
