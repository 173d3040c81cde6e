#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/quartz/CGAffineTransform.h"
#include "platform/quartz/CGGeometry.h"

enum class CGPathElementType { moveToPoint, addLineToPoint, addCurveToPoint, closeSubpath };

// One step of a path. moveToPoint / addLineToPoint use points[0]; addCurveToPoint (cubic) has
// points = {control 1, control 2, end}; closeSubpath uses none.
struct CGPathElement {
  CGPathElementType type = CGPathElementType::moveToPoint;
  std::array<CGPoint, 3> points{};

  // The point the pen is at after this element (none for close).
  std::optional<CGPoint> endPoint() const;
  bool operator==(const CGPathElement&) const = default;
  bool isEqual(const CGPathElement& o, CGFloat tolerance = 1e-9) const;
};

enum class CALayerCornerCurve { circular, continuous };

// An immutable-by-convention list of path elements (a value; UIBezierPath builds one).
// Curves are always cubic: quadratic curves and arcs are converted when added.
class CGPath {
 public:
  CGPath() = default;

  static CGPath withRect(const CGRect& rect);
  // Ellipse inscribed in `rect`, four cubic quarters starting at the right middle, clockwise.
  static CGPath withEllipseInRect(const CGRect& rect);
  // Rounded rectangle, clockwise from the top edge. The radius is clamped to half the shorter
  // side. Continuous corners start farther along each edge and blend in more smoothly.
  static CGPath withRoundedRect(const CGRect& rect, CGFloat cornerRadius,
                                CALayerCornerCurve curve = CALayerCornerCurve::circular);

  void moveTo(const CGPoint& p);
  // Without a current point, a line starts a new subpath at `p` (as a move).
  void lineTo(const CGPoint& p);
  void curveTo(const CGPoint& end, const CGPoint& control1, const CGPoint& control2);
  void quadCurveTo(const CGPoint& end, const CGPoint& control);
  // Angles in radians, 0 = +x, y down: clockwise means increasing angle. Draws a line from the
  // current point to the arc's start unless already there (or moves there when there is none), then
  // cubic segments of at most 90 degrees. The sweep is taken modulo a full turn in the asked
  // direction; a difference of a full turn or more in that direction gives a full circle.
  void addArc(const CGPoint& center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
              bool clockwise);
  void close();
  void append(const CGPath& other);
  void apply(const CGAffineTransform& t);
  CGPath applying(const CGAffineTransform& t) const;

  const std::vector<CGPathElement>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  std::optional<CGPoint> currentPoint() const { return current_; }
  // Box of every point including control points.
  CGRect boundingBox() const;
  // Tight box of the drawn outline (curve extrema, control points excluded).
  CGRect pathBoundingBox() const;

  bool operator==(const CGPath& o) const { return elements_ == o.elements_; }
  bool isEqual(const CGPath& o, CGFloat tolerance = 1e-9) const;

 private:
  std::vector<CGPathElement> elements_;
  std::optional<CGPoint> current_;
  std::optional<CGPoint> subpathStart_;
};

std::ostream& operator<<(std::ostream& os, const CGPathElement& e);
