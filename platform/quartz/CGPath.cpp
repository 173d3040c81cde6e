/*
 * Builds a path as a list of move, line, cubic-curve and close elements, turning quadratics and
 * arcs into cubics as they are added. Each builder keeps the current point and subpath start in
 * step with the elements, so a line or curve with no current point begins a subpath first. The
 * shape makers are made from these builders, and both bounding boxes walk the finished elements.
 */
#include "platform/quartz/CGPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr CGFloat kPi = std::numbers::pi;
constexpr CGFloat kTwoPi = 2 * std::numbers::pi;
// Control distance of a cubic quarter circle, per unit radius.
constexpr CGFloat kKappa = 0.5522847498307936;
// A continuous corner starts this many radii from the corner and its controls sit this many
// radii from it; the curve's middle lands where a circular corner's does.
constexpr CGFloat kContinuousExtent = 1.528665;
constexpr CGFloat kContinuousControl = 0.27;

void extend(CGFloat& lo, CGFloat& hi, CGFloat v) {
  lo = std::min(lo, v);
  hi = std::max(hi, v);
}

// Parameters in (0, 1) where one coordinate of a cubic has a turning point.
std::vector<CGFloat> cubicExtrema(CGFloat p0, CGFloat p1, CGFloat p2, CGFloat p3) {
  // Derivative / 3: a t^2 + b t + c.
  CGFloat a = -p0 + 3 * p1 - 3 * p2 + p3;
  CGFloat b = 2 * (p0 - 2 * p1 + p2);
  CGFloat c = p1 - p0;
  std::vector<CGFloat> ts;
  // With a near zero the derivative is linear, b t + c, with a single root; if b is also near zero
  // there is none.
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) ts.push_back(-c / b);
  } else {
    // A negative discriminant means the derivative never vanishes, so this coordinate only rises
    // or only falls along the curve.
    CGFloat disc = b * b - 4 * a * c;
    if (disc >= 0) {
      CGFloat s = std::sqrt(disc);
      ts.push_back((-b + s) / (2 * a));
      ts.push_back((-b - s) / (2 * a));
    }
  }
  // Only interior roots are kept, since the caller adds the end points itself; the negated test
  // also drops NaN.
  std::erase_if(ts, [](CGFloat t) { return !(t > 0 && t < 1); });
  return ts;
}

CGFloat cubicAt(CGFloat p0, CGFloat p1, CGFloat p2, CGFloat p3, CGFloat t) {
  CGFloat u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}
}  // namespace

std::optional<CGPoint> CGPathElement::endPoint() const {
  switch (type) {
    case CGPathElementType::moveToPoint:
    case CGPathElementType::addLineToPoint:
      return points[0];
    case CGPathElementType::addCurveToPoint:
      return points[2];
    case CGPathElementType::closeSubpath:
      return std::nullopt;
  }
  return std::nullopt;
}

bool CGPathElement::isEqual(const CGPathElement& o, CGFloat tolerance) const {
  if (type != o.type) return false;
  // Compares only the points the element type uses, so values in unused slots do not matter.
  int n = type == CGPathElementType::addCurveToPoint ? 3
          : type == CGPathElementType::closeSubpath  ? 0
                                                     : 1;
  for (int i = 0; i < n; ++i) {
    if (!points[i].isEqual(o.points[i], tolerance)) return false;
  }
  return true;
}

CGPath CGPath::withRect(const CGRect& rect) {
  CGRect r = rect.standardized();
  CGPath p;
  p.moveTo(r.origin);
  p.lineTo({r.maxX(), r.minY()});
  p.lineTo({r.maxX(), r.maxY()});
  p.lineTo({r.minX(), r.maxY()});
  p.close();
  return p;
}

CGPath CGPath::withEllipseInRect(const CGRect& rect) {
  CGRect r = rect.standardized();
  CGFloat rx = r.width() / 2, ry = r.height() / 2;
  CGFloat cx = r.midX(), cy = r.midY();
  // Kappa places the controls so that each cubic follows a quarter ellipse; e.g. radius 10 puts
  // them about 5.52 from the axis points.
  CGFloat kx = rx * kKappa, ky = ry * kKappa;
  CGPath p;
  p.moveTo({cx + rx, cy});
  // With y pointing down, +ry is below the centre, so the first quarter runs from the right to the
  // bottom, clockwise on screen.
  p.curveTo({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
  p.curveTo({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
  p.curveTo({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
  p.curveTo({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
  p.close();
  return p;
}

CGPath CGPath::withRoundedRect(const CGRect& rect, CGFloat radius, CALayerCornerCurve curve) {
  CGRect r = rect.standardized();
  CGFloat half = std::min(r.width(), r.height()) / 2;
  // E.g. a radius of 30 on a 40x100 rect becomes 20, and a radius of zero or less gives a plain
  // rectangle.
  radius = std::clamp(radius, 0.0, half);
  if (radius <= 0) return withRect(r);
  // How far each corner reaches along its edges, and where its controls sit (from the corner).
  CGFloat extent = radius, control = radius * (1 - kKappa);
  if (curve == CALayerCornerCurve::continuous) {
    extent = std::min(radius * kContinuousExtent, half);
    // The extent is capped at half the shorter side, and the control keeps its ratio to the
    // extent; e.g. radius 10 on a large rect gives an extent of about 15.29 and a control of 2.7.
    control = extent * (kContinuousControl / kContinuousExtent);
  }
  CGFloat x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
  CGPath p;
  p.moveTo({x0 + extent, y0});
  p.lineTo({x1 - extent, y0});
  p.curveTo({x1, y0 + extent}, {x1 - control, y0}, {x1, y0 + control});
  p.lineTo({x1, y1 - extent});
  p.curveTo({x1 - extent, y1}, {x1, y1 - control}, {x1 - control, y1});
  p.lineTo({x0 + extent, y1});
  p.curveTo({x0, y1 - extent}, {x0 + control, y1}, {x0, y1 - control});
  p.lineTo({x0, y0 + extent});
  p.curveTo({x0 + extent, y0}, {x0, y0 + control}, {x0 + control, y0});
  p.close();
  return p;
}

void CGPath::moveTo(const CGPoint& pt) {
  elements_.push_back({CGPathElementType::moveToPoint, {pt}});
  current_ = pt;
  subpathStart_ = pt;
}

void CGPath::lineTo(const CGPoint& pt) {
  if (!current_) {
    moveTo(pt);
    return;
  }
  elements_.push_back({CGPathElementType::addLineToPoint, {pt}});
  current_ = pt;
}

void CGPath::curveTo(const CGPoint& end, const CGPoint& c1, const CGPoint& c2) {
  if (!current_) moveTo(c1);
  elements_.push_back({CGPathElementType::addCurveToPoint, {c1, c2, end}});
  current_ = end;
}

void CGPath::quadCurveTo(const CGPoint& end, const CGPoint& control) {
  if (!current_) moveTo(control);
  CGPoint start = *current_;
  // Degree elevation: the cubic's controls lie two thirds of the way from each end toward the
  // quadratic control; e.g. from (0,0) to (3,0) via (0,3) gives c1 (0,2) and c2 (1,2).
  CGPoint c1 = start + (control - start) * (2.0 / 3.0);
  CGPoint c2 = end + (control - end) * (2.0 / 3.0);
  curveTo(end, c1, c2);
}

void CGPath::addArc(const CGPoint& center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                    bool clockwise) {
  CGFloat delta = endAngle - startAngle;
  CGFloat sweep;
  if (clockwise) {
    // The clockwise sweep is delta reduced into [0, 2pi); e.g. going from 0 to -pi/2 gives 3pi/2,
    // and a delta of 0 stays 0.
    sweep = delta >= kTwoPi ? kTwoPi : delta - kTwoPi * std::floor(delta / kTwoPi);
  } else {
    // Counter-clockwise mirrors this into (-2pi, 0]; e.g. going from 0 to pi/2 gives -3pi/2.
    sweep = delta <= -kTwoPi ? -kTwoPi : -(-delta - kTwoPi * std::floor(-delta / kTwoPi));
  }
  auto at = [&](CGFloat angle) {
    return CGPoint{center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
  };
  CGPoint start = at(startAngle);
  if (current_) {
    // A joining line is added only when a coordinate differs by more than 1e-9.
    if (!current_->isEqual(start, 1e-9)) lineTo(start);
  } else {
    moveTo(start);
  }
  // A zero sweep or radius leaves only the move or line to the start point.
  if (std::fabs(sweep) < 1e-12 || radius == 0) return;
  // One cubic for each quarter turn or part of one; the small subtraction stops a sweep of exactly
  // pi from rounding up to three segments.
  int segments = static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9));
  segments = std::max(segments, 1);
  CGFloat step = sweep / segments;
  // Handle length for an arc of `step`: for a quarter turn, 4/3 * tan(pi/8) is about 0.552, which
  // matches kKappa.
  CGFloat k = 4.0 / 3.0 * std::tan(step / 4) * radius;
  CGFloat a0 = startAngle;
  for (int i = 0; i < segments; ++i) {
    // The last end angle is taken straight from the sweep, so rounding in the repeated steps
    // leaves no gap.
    CGFloat a1 = (i == segments - 1) ? startAngle + sweep : a0 + step;
    CGPoint p0 = at(a0), p1 = at(a1);
    // The controls lie along the tangents at p0 and p1; k is negative for counter-clockwise
    // sweeps, which flips both.
    CGPoint c1{p0.x - k * std::sin(a0), p0.y + k * std::cos(a0)};
    CGPoint c2{p1.x + k * std::sin(a1), p1.y - k * std::cos(a1)};
    curveTo(p1, c1, c2);
    a0 = a1;
  }
}

void CGPath::close() {
  // Close adds nothing when there is no current point; afterwards the pen is back at the subpath
  // start.
  if (!current_) return;
  elements_.push_back({CGPathElementType::closeSubpath, {}});
  current_ = subpathStart_;
}

void CGPath::append(const CGPath& other) {
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
  if (other.current_) {
    current_ = other.current_;
    subpathStart_ = other.subpathStart_;
  }
}

void CGPath::apply(const CGAffineTransform& t) {
  for (auto& e : elements_) {
    for (auto& p : e.points) p = t.apply(p);
  }
  if (current_) current_ = t.apply(*current_);
  if (subpathStart_) subpathStart_ = t.apply(*subpathStart_);
}

CGPath CGPath::applying(const CGAffineTransform& t) const {
  CGPath copy = *this;
  copy.apply(t);
  return copy;
}

CGRect CGPath::boundingBox() const {
  bool any = false;
  CGFloat x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (const auto& e : elements_) {
    int n = e.type == CGPathElementType::addCurveToPoint ? 3
            : e.type == CGPathElementType::closeSubpath  ? 0
                                                         : 1;
    for (int i = 0; i < n; ++i) {
      const CGPoint& p = e.points[i];
      // The first point seeds the range, so the zero starting values never enter the box.
      if (!any) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        any = true;
      }
      extend(x0, x1, p.x);
      extend(y0, y1, p.y);
    }
  }
  if (!any) return CGRect::null();
  return {x0, y0, x1 - x0, y1 - y0};
}

CGRect CGPath::pathBoundingBox() const {
  bool any = false;
  CGFloat x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  auto add = [&](const CGPoint& p) {
    if (!any) {
      x0 = x1 = p.x;
      y0 = y1 = p.y;
      any = true;
    }
    extend(x0, x1, p.x);
    extend(y0, y1, p.y);
  };
  // The pen starts at (0, 0) and takes its real value from the first move.
  CGPoint pen, subpathStart;
  for (const auto& e : elements_) {
    switch (e.type) {
      case CGPathElementType::moveToPoint:
        pen = subpathStart = e.points[0];
        add(pen);
        break;
      case CGPathElementType::addLineToPoint:
        pen = e.points[0];
        add(pen);
        break;
      case CGPathElementType::addCurveToPoint: {
        const auto& [c1, c2, end] = e.points;
        // Turning points in x and in y are where the curve can bulge past its end points; control
        // points are never added.
        for (CGFloat t : cubicExtrema(pen.x, c1.x, c2.x, end.x)) {
          add({cubicAt(pen.x, c1.x, c2.x, end.x, t), cubicAt(pen.y, c1.y, c2.y, end.y, t)});
        }
        for (CGFloat t : cubicExtrema(pen.y, c1.y, c2.y, end.y)) {
          add({cubicAt(pen.x, c1.x, c2.x, end.x, t), cubicAt(pen.y, c1.y, c2.y, end.y, t)});
        }
        pen = end;
        add(pen);
        break;
      }
      case CGPathElementType::closeSubpath:
        // Close only moves the pen back, because the subpath start is already in the box.
        pen = subpathStart;
        break;
    }
  }
  if (!any) return CGRect::null();
  return {x0, y0, x1 - x0, y1 - y0};
}

bool CGPath::isEqual(const CGPath& o, CGFloat tolerance) const {
  if (elements_.size() != o.elements_.size()) return false;
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (!elements_[i].isEqual(o.elements_[i], tolerance)) return false;
  }
  return true;
}

std::ostream& operator<<(std::ostream& os, const CGPathElement& e) {
  switch (e.type) {
    case CGPathElementType::moveToPoint:
      return os << "move " << e.points[0];
    case CGPathElementType::addLineToPoint:
      return os << "line " << e.points[0];
    case CGPathElementType::addCurveToPoint:
      return os << "curve " << e.points[2] << " c1 " << e.points[0] << " c2 " << e.points[1];
    case CGPathElementType::closeSubpath:
      return os << "close";
  }
  return os;
}
