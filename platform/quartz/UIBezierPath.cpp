/*
 * Factory functions that build UIBezierPath objects, each returned as a shared pointer. Rect, oval
 * and uniform rounded-rect shapes come straight from CGPath constructors. Per-corner rounded rects
 * and arcs are instead drawn step by step with the path's own move, line and arc calls.
 */
#include "platform/quartz/UIBezierPath.h"

#include <algorithm>
#include <numbers>

KB_DEFINE_CLASS(UIBezierPath, NSObject, [](ClassInfo&) {})

UIBezierPathPtr UIBezierPath::bezierPath() {
  return std::make_shared<UIBezierPath>();
}

UIBezierPathPtr UIBezierPath::bezierPathWithCGPath(const ::CGPath& path) {
  return std::make_shared<UIBezierPath>(path);
}

UIBezierPathPtr UIBezierPath::bezierPathWithRect(const CGRect& rect) {
  return std::make_shared<UIBezierPath>(::CGPath::withRect(rect));
}

UIBezierPathPtr UIBezierPath::bezierPathWithOvalInRect(const CGRect& rect) {
  return std::make_shared<UIBezierPath>(::CGPath::withEllipseInRect(rect));
}

UIBezierPathPtr UIBezierPath::bezierPathWithRoundedRect(const CGRect& rect, CGFloat cornerRadius) {
  return std::make_shared<UIBezierPath>(::CGPath::withRoundedRect(rect, cornerRadius));
}

UIBezierPathPtr UIBezierPath::bezierPathWithRoundedRect(const CGRect& rect, unsigned corners,
                                                        CGSize radii) {
  constexpr CGFloat kPi = std::numbers::pi;
  CGRect r = rect.standardized();
  // Only `radii.width` is used. It is clamped to half the shorter side so arcs on adjacent corners
  // cannot overlap: a 40x20 rect asking for 15 gets 10, and a negative radius gets 0.
  CGFloat radius = std::clamp(radii.width, 0.0, std::min(r.width(), r.height()) / 2);
  // Corners missing from the mask get radius 0, so their arc is skipped and the two edges meet at
  // a square corner.
  auto rad = [&](unsigned corner) { return (corners & corner) ? radius : 0.0; };
  CGFloat tl = rad(UIRectCornerTopLeft), tr = rad(UIRectCornerTopRight);
  CGFloat bl = rad(UIRectCornerBottomLeft), br = rad(UIRectCornerBottomRight);
  auto path = bezierPath();
  // The outline starts just past the top-left rounding and runs top, right, bottom, left. Each
  // quarter arc begins exactly where the preceding line ends.
  path->moveToPoint({r.minX() + tl, r.minY()});
  path->addLineToPoint({r.maxX() - tr, r.minY()});
  if (tr > 0) path->addArcWithCenter({r.maxX() - tr, r.minY() + tr}, tr, -kPi / 2, 0, true);
  path->addLineToPoint({r.maxX(), r.maxY() - br});
  if (br > 0) path->addArcWithCenter({r.maxX() - br, r.maxY() - br}, br, 0, kPi / 2, true);
  path->addLineToPoint({r.minX() + bl, r.maxY()});
  if (bl > 0) path->addArcWithCenter({r.minX() + bl, r.maxY() - bl}, bl, kPi / 2, kPi, true);
  path->addLineToPoint({r.minX(), r.minY() + tl});
  if (tl > 0) path->addArcWithCenter({r.minX() + tl, r.minY() + tl}, tl, kPi, 3 * kPi / 2, true);
  path->closePath();
  return path;
}

UIBezierPathPtr UIBezierPath::bezierPathWithArcCenter(const CGPoint& center, CGFloat radius,
                                                      CGFloat startAngle, CGFloat endAngle,
                                                      bool clockwise) {
  // Unlike the rounded rect, the arc is left open, without closePath.
  auto path = bezierPath();
  path->addArcWithCenter(center, radius, startAngle, endAngle, clockwise);
  return path;
}
