/*
 * Checks the path builder against the exact element lists it emits: lines, cubic curves, quadratic
 * curves raised to cubics, arcs split into cubic pieces (one per quarter turn in the cases shown),
 * ovals, rounded rectangles with circular or continuous corners, and transforms. It also contrasts
 * bounds, which spans control points, with pathBoundingBox, which spans only the drawn outline.
 * Small helpers build expected elements, and expectElements compares whole lists point by point
 * with a 1e-9 tolerance, printing each mismatch. Arcs are drawn on a radius 10 circle whose
 * quarter-turn control distance is kK.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/quartz/UIBezierPath.h"

namespace {
constexpr double kPi = std::numbers::pi;
// Control distance of a cubic quarter of a circle of radius 10.
const double kK = 4.0 / 3.0 * std::tan(kPi / 8) * 10;

CGPathElement move(CGPoint p) {
  return {CGPathElementType::moveToPoint, {p}};
}
CGPathElement line(CGPoint p) {
  return {CGPathElementType::addLineToPoint, {p}};
}
CGPathElement curve(CGPoint end, CGPoint c1, CGPoint c2) {
  // Points are stored as control 1, control 2, end, while the helper takes the end first like
  // addCurveToPoint.
  return {CGPathElementType::addCurveToPoint, {c1, c2, end}};
}
CGPathElement close() {
  return {CGPathElementType::closeSubpath, {}};
}

void expectElements(const CGPath& path, const std::vector<CGPathElement>& expected) {
  const auto& got = path.elements();
  // ASSERT stops on a count mismatch, so the loop never indexes past either list.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(got[i].isEqual(expected[i], 1e-9))
        << "element " << i << ": got " << got[i] << ", expected " << expected[i];
  }
}

TEST(UIBezierPathTest, BuildsElementsInOrder) {
  auto p = UIBezierPath::bezierPath();
  p->moveToPoint({1, 2});
  p->addLineToPoint({3, 4});
  p->addCurveToPoint({10, 10}, {5, 6}, {7, 8});
  p->addQuadCurveToPoint({20, 0}, {15, 15});
  p->closePath();
  // The quad from the current point (10, 10) with control (15, 15) to (20, 0) becomes a cubic
  // whose controls lie two thirds of the way from each end to the quad's control: (10 + 10/3, 10 +
  // 10/3) and (20 - 10/3, 10).
  expectElements(p->CGPath(),
                 {move({1, 2}), line({3, 4}), curve({10, 10}, {5, 6}, {7, 8}),
                  curve({20, 0}, {10 + 10.0 / 3, 10 + 10.0 / 3}, {20 - 10.0 / 3, 10}), close()});
  EXPECT_EQ(p->currentPoint(), (CGPoint{1, 2}));  // close returns to the subpath's start
  // The quad became a cubic, so its controls (not the quad's) span the box.
  EXPECT_TRUE(p->bounds().isEqual({1, 0, 19, 10 + 10.0 / 3}, 1e-9));
}

TEST(UIBezierPathTest, QuarterArcClockwiseIsOneCubic) {
  // Clockwise from angle 0 to pi/2 runs from (10, 0) to (0, 10), one quarter turn drawn as one
  // cubic whose controls stand kK along the tangents.
  auto p = UIBezierPath::bezierPathWithArcCenter({0, 0}, 10, 0, kPi / 2, true);
  expectElements(p->CGPath(), {move({10, 0}), curve({0, 10}, {10, kK}, {kK, 10})});
}

TEST(UIBezierPathTest, SameAnglesAnticlockwiseGoTheLongWay) {
  // Anticlockwise, the same angles cover the other three quarters, through (0, -10) and (-10, 0),
  // one cubic each.
  auto p = UIBezierPath::bezierPathWithArcCenter({0, 0}, 10, 0, kPi / 2, false);
  expectElements(p->CGPath(),
                 {move({10, 0}), curve({0, -10}, {10, -kK}, {kK, -10}),
                  curve({-10, 0}, {-kK, -10}, {-10, -kK}), curve({0, 10}, {-10, kK}, {-kK, 10})});
}

TEST(UIBezierPathTest, ArcSweeps) {
  struct Case {
    const char* name;
    double start, end;
    bool clockwise;
    std::size_t curves;
    CGPoint first, last;
  };
  // Clockwise from 3pi/2 to 0 wraps forward by a single quarter turn, and a sweep of 5pi is held
  // to one full turn, ending back at (10, 0) rather than at angle 5pi.
  const Case cases[] = {
      // The spinner's ring: a full circle clockwise from the top.
      {"top full turn", -kPi / 2, 3 * kPi / 2, true, 4, {0, -10}, {0, -10}},
      {"clockwise past zero", 3 * kPi / 2, 0, true, 1, {0, -10}, {10, 0}},
      {"half anticlockwise", kPi, 0, false, 2, {-10, 0}, {10, 0}},
      {"over a full turn", 0, 5 * kPi, true, 4, {10, 0}, {10, 0}},
      // A full turn the other way round sweeps nothing.
      {"full turn backwards", 0, 2 * kPi, false, 0, {10, 0}, {10, 0}},
      {"small", 0, 0.1, true, 1, {10, 0}, {10 * std::cos(0.1), 10 * std::sin(0.1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = UIBezierPath::bezierPathWithArcCenter({0, 0}, 10, c.start, c.end, c.clockwise);
    const auto& e = p->CGPath().elements();
    // Each arc begins with one move, so the element count is the cubic count plus one; the
    // backwards full turn leaves the move alone.
    ASSERT_EQ(e.size(), c.curves + 1);
    EXPECT_TRUE(e.front().points[0].isEqual(c.first, 1e-9)) << e.front();
    EXPECT_TRUE(e.back().endPoint()->isEqual(c.last, 1e-9)) << e.back();
  }
}

TEST(UIBezierPathTest, ArcAfterAPointDrawsALineToItsStart) {
  auto p = UIBezierPath::bezierPath();
  p->moveToPoint({0, 0});
  // The arc starts at angle pi of the circle around (20, 0), which is (10, 0); as the path already
  // has a current point, that start is joined by a line instead of a new move.
  p->addArcWithCenter({20, 0}, 10, kPi, 3 * kPi / 2, true);
  const auto& e = p->CGPath().elements();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_TRUE(e[1].isEqual(line({10, 0})));
  // The quarter turn from pi to 3pi/2 ends at (20, -10).
  EXPECT_TRUE(e[2].endPoint()->isEqual({20, -10}, 1e-9));
}

TEST(UIBezierPathTest, CircleBoundsAreTight) {
  auto p = UIBezierPath::bezierPathWithArcCenter({50, 50}, 10, 0, kPi / 4, true);
  // The drawn box ends at the arc's end; the control box reaches farther.
  CGRect tight = p->CGPath().pathBoundingBox();
  // The rightmost drawn point is the arc's start, (60, 50).
  EXPECT_NEAR(tight.maxX(), 60, 1e-9);
  // The lowest drawn point is the arc's end, 50 + 10 sin(pi/4), about 57.07.
  EXPECT_NEAR(tight.maxY(), 50 + 10 * std::sin(kPi / 4), 1e-9);
  auto oval = UIBezierPath::bezierPathWithOvalInRect({0, 0, 40, 20});
  EXPECT_TRUE(oval->CGPath().pathBoundingBox().isEqual({0, 0, 40, 20}, 1e-9));
}

TEST(UIBezierPathTest, RoundedRectHasFourCircularCorners) {
  auto p = UIBezierPath::bezierPathWithRoundedRect({0, 0, 100, 50}, 10);
  // 0.5522847498307936 is 4/3 tan(pi/8), the factor kK uses per unit radius, so c, about 4.48, is
  // each control's distance from its corner.
  const double c = 10 - 10 * 0.5522847498307936;
  // The outline starts where the top edge leaves the top-left corner and goes right, down, left
  // and up, a line along each edge followed by a corner cubic.
  expectElements(p->CGPath(), {
                                  move({10, 0}),
                                  line({90, 0}),
                                  curve({100, 10}, {100 - c, 0}, {100, c}),
                                  line({100, 40}),
                                  curve({90, 50}, {100, 50 - c}, {100 - c, 50}),
                                  line({10, 50}),
                                  curve({0, 40}, {c, 50}, {0, 50 - c}),
                                  line({0, 10}),
                                  curve({10, 0}, {0, c}, {c, 0}),
                                  close(),
                              });
}

TEST(UIBezierPathTest, RoundedRectRadiusIsClamped) {
  auto p = UIBezierPath::bezierPathWithRoundedRect({0, 0, 100, 50}, 40);
  // A radius of 40 exceeds half the 50 height, so it is held to 25 and the top edge starts at x =
  // 25.
  EXPECT_TRUE(p->CGPath().elements()[0].isEqual(move({25, 0})));
  auto square = UIBezierPath::bezierPathWithRoundedRect({0, 0, 100, 50}, 0);
  // A zero radius yields exactly the elements of a plain rectangle path.
  EXPECT_EQ(square->CGPath(), CGPath::withRect({0, 0, 100, 50}));
}

TEST(UIBezierPathTest, ContinuousCornersReachFartherButStayInside) {
  CGRect r{0, 0, 100, 60};
  CGPath circular = CGPath::withRoundedRect(r, 10);
  CGPath continuous = CGPath::withRoundedRect(r, 10, CALayerCornerCurve::continuous);
  // The continuous corner starts farther along the top edge than the circular one's x = 10, but
  // before x = 20, twice the radius.
  EXPECT_LT(continuous.elements()[0].points[0].x - 10, 10);
  EXPECT_GT(continuous.elements()[0].points[0].x, circular.elements()[0].points[0].x);
  EXPECT_TRUE(continuous.pathBoundingBox().isEqual(r, 1e-9));
}

TEST(UIBezierPathTest, SomeCornersRounded) {
  auto p = UIBezierPath::bezierPathWithRoundedRect(
      {0, 0, 100, 50}, UIRectCornerTopLeft | UIRectCornerTopRight, {10, 10});
  const auto& e = p->CGPath().elements();
  // Bottom corners are sharp: the path passes through them.
  bool hasBottomRight = false, hasBottomLeft = false;
  for (const auto& el : e) {
    if (auto pt = el.endPoint()) {
      hasBottomRight |= pt->isEqual({100, 50});
      hasBottomLeft |= pt->isEqual({0, 50});
    }
  }
  EXPECT_TRUE(hasBottomRight);
  EXPECT_TRUE(hasBottomLeft);
  // The rounded top-left corner still puts the start at (10, 0).
  EXPECT_TRUE(e[0].isEqual(move({10, 0})));
}

TEST(UIBezierPathTest, TransformMovesEveryPoint) {
  auto p = UIBezierPath::bezierPathWithRect({0, 0, 10, 10});
  p->applyTransform(CGAffineTransform::translation(5, 5));
  // The translation by (5, 5) shifts the 10 by 10 box's origin.
  EXPECT_EQ(p->bounds(), (CGRect{5, 5, 10, 10}));
}
}  // namespace
