/*
 * Builds 2D affine transforms, combines them and maps rectangles through them. concat multiplies
 * row-vector matrices, so `this` applies first. A rectangle maps to the bounding box of its four
 * mapped corners.
 */
#include "platform/quartz/CGAffineTransform.h"

#include <algorithm>
#include <cmath>

CGAffineTransform CGAffineTransform::rotation(CGFloat radians) {
  CGFloat s = std::sin(radians), co = std::cos(radians);
  return {co, s, -s, co, 0, 0};
}

CGAffineTransform CGAffineTransform::scale(CGFloat sx, CGFloat sy) {
  return {sx, 0, 0, sy, 0, 0};
}

CGAffineTransform CGAffineTransform::translation(CGFloat x, CGFloat y) {
  return {1, 0, 0, 1, x, y};
}

CGAffineTransform CGAffineTransform::concat(const CGAffineTransform& t) const {
  // Row-vector product of [a b 0; c d 0; tx ty 1] with t's matrix; e.g. translation(5,
  // 0).concat(scale(2, 2)) gives tx = 5 * 2 = 10, so points are moved first and then scaled.
  return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
          c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

std::optional<CGAffineTransform> CGAffineTransform::inverted() const {
  CGFloat det = a * d - b * c;
  // A determinant near zero means the transform is singular; e.g. scale(0, 1) has det 0 and gives
  // none.
  if (std::fabs(det) < 1e-12) return std::nullopt;
  CGAffineTransform r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  r.tx = (c * ty - d * tx) / det;
  r.ty = (b * tx - a * ty) / det;
  return r;
}

CGRect CGAffineTransform::apply(const CGRect& r) const {
  // Null passes through unchanged, so its infinite origin is never multiplied.
  if (r.isNull()) return r;
  CGRect s = r.standardized();
  CGPoint p[4] = {apply(s.origin), apply(CGPoint{s.maxX(), s.minY()}),
                  apply(CGPoint{s.minX(), s.maxY()}), apply(CGPoint{s.maxX(), s.maxY()})};
  CGFloat x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

CGFloat CGAffineTransform::rotationAngle() const {
  return std::atan2(b, a);
}

bool CGAffineTransform::isEqual(const CGAffineTransform& o, CGFloat tol) const {
  return CGFloatEqual(a, o.a, tol) && CGFloatEqual(b, o.b, tol) && CGFloatEqual(c, o.c, tol) &&
         CGFloatEqual(d, o.d, tol) && CGFloatEqual(tx, o.tx, tol) && CGFloatEqual(ty, o.ty, tol);
}
