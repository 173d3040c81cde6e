/*
 * Checks the value semantics of CGRect (edges of negative sizes, half-open containment,
 * intersection, union, insets, tolerant equality), CGAffineTransform (screen rotation direction,
 * concatenation order, inversion, applying a transform to a rectangle) and CGRectForContentMode,
 * which places an image of a given size in a bounding box.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/quartz/CALayerContent.h"
#include "platform/quartz/CGAffineTransform.h"
#include "platform/quartz/CGGeometry.h"

namespace {
constexpr double kPi = std::numbers::pi;

TEST(CGRectTest, EdgesOfNegativeSizeAreStandardized) {
  // An origin of (10, 20) with size (-4, -6) spans x 6..10 and y 14..20, so midX is 8.
  CGRect r{10, 20, -4, -6};
  EXPECT_EQ(r.minX(), 6);
  EXPECT_EQ(r.maxX(), 10);
  EXPECT_EQ(r.minY(), 14);
  EXPECT_EQ(r.maxY(), 20);
  EXPECT_EQ(r.midX(), 8);
  EXPECT_EQ(r.standardized(), (CGRect{6, 14, 4, 6}));
}

TEST(CGRectTest, ContainsIsHalfOpen) {
  CGRect r{0, 0, 10, 10};
  EXPECT_TRUE(r.contains(CGPoint{0, 0}));
  EXPECT_TRUE(r.contains(CGPoint{9.999, 9.999}));
  // Points on the max edges lie outside; a point on the origin lies inside.
  EXPECT_FALSE(r.contains(CGPoint{10, 5}));
  EXPECT_FALSE(r.contains(CGPoint{5, 10}));
  EXPECT_FALSE(r.contains(CGPoint{-0.001, 5}));
  EXPECT_TRUE(r.contains(CGRect{2, 2, 8, 8}));
  // A width of 9 from x = 2 reaches 11, past the edge at 10.
  EXPECT_FALSE(r.contains(CGRect{2, 2, 9, 8}));
}

TEST(CGRectTest, IntersectionAndUnion) {
  CGRect a{0, 0, 10, 10}, b{5, 5, 10, 10}, touching{10, 0, 5, 5};
  EXPECT_TRUE(a.intersects(b));
  EXPECT_EQ(a.intersection(b), (CGRect{5, 5, 5, 5}));
  // Rectangles that only share the edge x = 10 do not overlap, because edges are half-open.
  EXPECT_FALSE(a.intersects(touching));
  EXPECT_TRUE(a.intersection(touching).isNull());
  EXPECT_EQ(a.unionWith(b), (CGRect{0, 0, 15, 15}));
  // The null rectangle is the identity of union.
  EXPECT_EQ(CGRect::null().unionWith(b), b);
  EXPECT_EQ(a.unionWith(CGRect::null()), a);
}

TEST(CGRectTest, InsetOffsetAndEmpty) {
  CGRect r{0, 0, 10, 20};
  EXPECT_EQ(r.insetBy(2, 3), (CGRect{2, 3, 6, 14}));
  EXPECT_EQ(r.insetBy(-1, -1), (CGRect{-1, -1, 12, 22}));
  // An inset of 6 on each side of a width of 10 leaves a negative width, which gives the null
  // rectangle.
  EXPECT_TRUE(r.insetBy(6, 0).isNull());
  // The insets are top 1, left 2, bottom 3, right 4, so x = 2, y = 1, width = 10 − 2 − 4 = 4 and
  // height = 20 − 1 − 3 = 16.
  EXPECT_EQ(r.inset(UIEdgeInsets{1, 2, 3, 4}), (CGRect{2, 1, 4, 16}));
  EXPECT_EQ(r.offsetBy(5, -5), (CGRect{5, -5, 10, 20}));
  EXPECT_TRUE((CGRect{1, 1, 0, 5}).isEmpty());
  EXPECT_FALSE(r.isEmpty());
  // Equality allows a tiny tolerance: a difference of 1e-12 passes, while 1e-3 does not.
  EXPECT_TRUE((CGRect{0, 0, 1, 1}).isEqual(CGRect{1e-12, 0, 1, 1}));
  EXPECT_FALSE((CGRect{0, 0, 1, 1}).isEqual(CGRect{1e-3, 0, 1, 1}));
}

TEST(CGAffineTransformTest, RotationTurnsClockwiseOnScreen) {
  // +x turns to +y (down) by a quarter turn.
  EXPECT_TRUE(CGAffineTransform::rotation(kPi / 2).apply(CGPoint{1, 0}).isEqual({0, 1}));
  EXPECT_NEAR(CGAffineTransform::rotation(0.7).rotationAngle(), 0.7, 1e-12);
}

TEST(CGAffineTransformTest, ConcatAppliesLeftFirst) {
  // The scale applies first: (1, 1) goes to (2, 3), then to (12, 23). The reverse order goes
  // through (11, 21) to (22, 63).
  auto t = CGAffineTransform::scale(2, 3).concat(CGAffineTransform::translation(10, 20));
  EXPECT_TRUE(t.apply(CGPoint{1, 1}).isEqual({12, 23}));
  auto u = CGAffineTransform::translation(10, 20).concat(CGAffineTransform::scale(2, 3));
  EXPECT_TRUE(u.apply(CGPoint{1, 1}).isEqual({22, 63}));
  auto inv = t.inverted();
  ASSERT_TRUE(inv);
  EXPECT_TRUE(inv->apply(CGPoint{12, 23}).isEqual({1, 1}));
  // A zero scale cannot be undone, so inverted() returns nothing.
  EXPECT_FALSE(CGAffineTransform::scale(0, 1).inverted());
  EXPECT_TRUE(
      CGAffineTransform::rotation(kPi / 2).apply(CGRect{0, 0, 4, 2}).isEqual({-2, 0, 2, 4}));
}

TEST(ContentModeTest, PlacesImageInBounds) {
  struct Case {
    UIViewContentMode mode;
    CGRect expected;
  };
  // A 20 x 10 image in a 40 x 40 box at (100, 100).
  const Case cases[] = {
      {UIViewContentMode::scaleToFill, {100, 100, 40, 40}},
      {UIViewContentMode::scaleAspectFit, {100, 110, 40, 20}},
      {UIViewContentMode::scaleAspectFill, {80, 100, 80, 40}},
      {UIViewContentMode::center, {110, 115, 20, 10}},
      {UIViewContentMode::topLeft, {100, 100, 20, 10}},
      {UIViewContentMode::bottomRight, {120, 130, 20, 10}},
  };
  for (const auto& c : cases) {
    // The mode is printed as a number, so a failure shows which case it was.
    EXPECT_EQ(CGRectForContentMode(c.mode, {20, 10}, {100, 100, 40, 40}), c.expected)
        << static_cast<int>(c.mode);
  }
}
}  // namespace
