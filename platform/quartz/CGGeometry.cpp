/*
 * Implements the rectangle operations and stream output. Most operations first handle the null
 * rectangle (infinite origin), then work from the standardized edges so negative sizes behave.
 */
#include "platform/quartz/CGGeometry.h"

CGRect CGRect::standardized() const {
  if (isNull()) return *this;
  return {minX(), minY(), width(), height()};
}

CGRect CGRect::insetBy(CGFloat dx, CGFloat dy) const {
  if (isNull()) return *this;
  CGRect r = standardized();
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2 * dx;
  r.size.height -= 2 * dy;
  // Insetting too far gives null, not a negative size; e.g. a rect 10 wide inset by 6 would be -2
  // wide.
  if (r.size.width < 0 || r.size.height < 0) return null();
  return r;
}

CGRect CGRect::inset(const UIEdgeInsets& i) const {
  if (isNull()) return *this;
  CGRect r = standardized();
  // Unlike insetBy, large insets are not turned into null, so the width or height can come out
  // negative.
  return {r.origin.x + i.left, r.origin.y + i.top, r.size.width - i.left - i.right,
          r.size.height - i.top - i.bottom};
}

CGRect CGRect::offsetBy(CGFloat dx, CGFloat dy) const {
  if (isNull()) return *this;
  // Keeps the size as given, so a negative width stays negative.
  return {origin.x + dx, origin.y + dy, size.width, size.height};
}

bool CGRect::contains(const CGPoint& p) const {
  if (isNull()) return false;
  return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool CGRect::contains(const CGRect& r) const {
  // A null rectangle neither contains nor is contained in anything, not even itself.
  if (isNull() || r.isNull()) return false;
  return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool CGRect::intersects(const CGRect& r) const {
  return !intersection(r).isNull();
}

CGRect CGRect::intersection(const CGRect& r) const {
  if (isNull() || r.isNull()) return null();
  // The overlap runs from the larger min to the smaller max: {0,0,10,10} and {5,5,10,10} give
  // {5,5,5,5}.
  CGFloat x0 = std::fmax(minX(), r.minX());
  CGFloat y0 = std::fmax(minY(), r.minY());
  CGFloat x1 = std::fmin(maxX(), r.maxX());
  CGFloat y1 = std::fmin(maxY(), r.maxY());
  // Touching edges do not intersect.
  if (x1 <= x0 || y1 <= y0) return null();
  return {x0, y0, x1 - x0, y1 - y0};
}

CGRect CGRect::unionWith(const CGRect& r) const {
  // Null is the identity of union: the other rect comes back standardized.
  if (isNull()) return r.standardized();
  if (r.isNull()) return standardized();
  CGFloat x0 = std::fmin(minX(), r.minX());
  CGFloat y0 = std::fmin(minY(), r.minY());
  CGFloat x1 = std::fmax(maxX(), r.maxX());
  CGFloat y1 = std::fmax(maxY(), r.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

std::ostream& operator<<(std::ostream& os, const CGPoint& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}
std::ostream& operator<<(std::ostream& os, const CGSize& s) {
  return os << "(" << s.width << " x " << s.height << ")";
}
std::ostream& operator<<(std::ostream& os, const CGRect& r) {
  return os << "{" << r.origin << ", " << r.size << "}";
}
std::ostream& operator<<(std::ostream& os, const UIEdgeInsets& i) {
  return os << "{" << i.top << ", " << i.left << ", " << i.bottom << ", " << i.right << "}";
}
