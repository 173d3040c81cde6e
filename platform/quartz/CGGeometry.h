#pragma once

#include <cmath>
#include <ostream>

// Points, sizes and rectangles in points, y axis pointing down (origin at the top left).
using CGFloat = double;

// Values closer than this are the same for layout and tests.
inline constexpr CGFloat kCGFloatTolerance = 1e-9;

inline bool CGFloatEqual(CGFloat a, CGFloat b, CGFloat tolerance = kCGFloatTolerance) {
  return std::fabs(a - b) <= tolerance;
}

struct CGPoint {
  CGFloat x = 0;
  CGFloat y = 0;

  static constexpr CGPoint zero() { return {}; }
  bool operator==(const CGPoint&) const = default;
  bool isEqual(const CGPoint& o, CGFloat tolerance = kCGFloatTolerance) const {
    return CGFloatEqual(x, o.x, tolerance) && CGFloatEqual(y, o.y, tolerance);
  }
  CGPoint operator+(const CGPoint& o) const { return {x + o.x, y + o.y}; }
  CGPoint operator-(const CGPoint& o) const { return {x - o.x, y - o.y}; }
  CGPoint operator*(CGFloat s) const { return {x * s, y * s}; }
};

struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;

  static constexpr CGSize zero() { return {}; }
  bool operator==(const CGSize&) const = default;
  bool isEqual(const CGSize& o, CGFloat tolerance = kCGFloatTolerance) const {
    return CGFloatEqual(width, o.width, tolerance) && CGFloatEqual(height, o.height, tolerance);
  }
};

struct UIEdgeInsets {
  CGFloat top = 0;
  CGFloat left = 0;
  CGFloat bottom = 0;
  CGFloat right = 0;

  static constexpr UIEdgeInsets zero() { return {}; }
  bool operator==(const UIEdgeInsets&) const = default;
};

struct CGRect {
  CGPoint origin;
  CGSize size;

  constexpr CGRect() = default;
  constexpr CGRect(CGPoint o, CGSize s) : origin(o), size(s) {}
  constexpr CGRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) : origin{x, y}, size{w, h} {}
  static constexpr CGRect zero() { return {}; }
  // The rectangle of no points: unions ignore it, intersections of disjoint rects give it.
  static CGRect null() { return {INFINITY, INFINITY, 0, 0}; }

  // Edges work on the standardized rectangle, so negative sizes behave.
  CGFloat minX() const { return std::fmin(origin.x, origin.x + size.width); }
  CGFloat maxX() const { return std::fmax(origin.x, origin.x + size.width); }
  CGFloat midX() const { return origin.x + size.width / 2; }
  CGFloat minY() const { return std::fmin(origin.y, origin.y + size.height); }
  CGFloat maxY() const { return std::fmax(origin.y, origin.y + size.height); }
  CGFloat midY() const { return origin.y + size.height / 2; }
  CGFloat width() const { return std::fabs(size.width); }
  CGFloat height() const { return std::fabs(size.height); }
  CGPoint center() const { return {midX(), midY()}; }

  bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
  // Empty: no area (zero width or height) or null.
  bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

  CGRect standardized() const;
  // Each edge moves inwards by dx / dy (outwards when negative).
  CGRect insetBy(CGFloat dx, CGFloat dy) const;
  CGRect inset(const UIEdgeInsets& insets) const;
  CGRect offsetBy(CGFloat dx, CGFloat dy) const;
  // Half-open: the max edges are outside, as on the platform.
  bool contains(const CGPoint& p) const;
  bool contains(const CGRect& r) const;
  bool intersects(const CGRect& r) const;
  CGRect intersection(const CGRect& r) const;
  CGRect unionWith(const CGRect& r) const;

  bool operator==(const CGRect&) const = default;
  bool isEqual(const CGRect& o, CGFloat tolerance = kCGFloatTolerance) const {
    return origin.isEqual(o.origin, tolerance) && size.isEqual(o.size, tolerance);
  }
};

std::ostream& operator<<(std::ostream& os, const CGPoint& p);
std::ostream& operator<<(std::ostream& os, const CGSize& s);
std::ostream& operator<<(std::ostream& os, const CGRect& r);
std::ostream& operator<<(std::ostream& os, const UIEdgeInsets& i);
