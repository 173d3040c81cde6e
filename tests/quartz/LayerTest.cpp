/*
 * Checks the layer classes through their public calls: how frame, bounds, position, anchor point
 * and transform derive from each other, how points and rects convert between nested layers, and
 * how the sublayer tree keeps its order, ownership and acyclicity. It also checks the default
 * property values of the plain, shape and gradient layers, how a gradient picks its stop
 * locations, and how transaction nesting resets its flag. Two helpers build a named layer and list
 * a layer's sublayer names in order, so tree shapes are compared as string vectors.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/quartz/CAGradientLayer.h"
#include "platform/quartz/CALayer.h"
#include "platform/quartz/CAShapeLayer.h"
#include "platform/quartz/CATransaction.h"

namespace {

CALayerPtr named(const std::string& name) {
  auto l = CALayer::layer();
  l->setName(name);
  return l;
}

std::vector<std::string> names(const CALayerPtr& layer) {
  std::vector<std::string> out;
  for (const auto& s : layer->sublayers()) out.push_back(s->name());
  return out;
}

TEST(CALayerGeometryTest, FrameFollowsPositionAnchorAndBounds) {
  auto l = CALayer::layer();
  // With the default centred anchor the position is the frame's centre: 10 + 100/2 = 60 and 20 +
  // 50/2 = 45, while the bounds keep a zero origin.
  l->setFrame({10, 20, 100, 50});
  EXPECT_EQ(l->bounds(), (CGRect{0, 0, 100, 50}));
  EXPECT_EQ(l->position(), (CGPoint{60, 45}));

  // Bounds size changes grow around the anchor; the position stays.
  l->setBounds({0, 0, 200, 50});
  // A width of 200 centred on x = 60 puts the frame's left edge at 60 - 100 = -40.
  EXPECT_EQ(l->frame(), (CGRect{-40, 20, 200, 50}));

  // Moving the anchor moves the frame, not the position.
  l->setAnchorPoint({0, 0});
  EXPECT_EQ(l->position(), (CGPoint{60, 45}));
  // With anchor (0, 0) the unchanged position (60, 45) becomes the frame's top-left corner.
  EXPECT_EQ(l->frame(), (CGRect{60, 45, 200, 50}));

  l->setFrame({0, 0, 10, 10});
  // A frame set now places the anchor corner, so the position becomes the frame's origin.
  EXPECT_EQ(l->position(), (CGPoint{0, 0}));
}

TEST(CALayerGeometryTest, TransformedFrameIsTheBoundingBox) {
  auto l = CALayer::layer();
  l->setFrame({0, 0, 40, 20});
  l->setTransform(CGAffineTransform::rotation(std::numbers::pi / 2));
  // A quarter turn makes the 40 by 20 box 20 by 40 about the position (20, 10), so the frame
  // starts at (10, -10); the tolerance absorbs the rounding of cos(pi/2).
  EXPECT_TRUE(l->frame().isEqual({10, -10, 20, 40}, 1e-9));
}

TEST(CALayerGeometryTest, ConvertsAcrossNestedLayersAndBoundsOrigin) {
  auto root = named("root");
  root->setFrame({0, 0, 320, 480});
  auto a = named("a");
  a->setFrame({10, 20, 100, 100});
  auto b = named("b");
  b->setFrame({5, 5, 50, 50});
  root->addSublayer(a);
  a->addSublayer(b);

  // (1, 2) in b is (6, 7) in a after b's frame origin (5, 5), then (16, 27) after a's (10, 20);
  // with nullptr the result matches root here because root's frame starts at the origin.
  EXPECT_EQ(b->convertPointToLayer({1, 2}, nullptr), (CGPoint{16, 27}));
  EXPECT_EQ(b->convertRectToLayer({0, 0, 50, 50}, root.get()), (CGRect{15, 25, 50, 50}));
  EXPECT_EQ(root->convertPointToLayer({16, 27}, b.get()), (CGPoint{1, 2}));
  EXPECT_EQ(b->convertPointFromLayer({16, 27}, nullptr), (CGPoint{1, 2}));

  // A scrolled bounds origin shifts the content of the layer.
  a->setBounds({0, 30, 100, 100});
  // b's (0, 0) is (5, 5) in a's bounds; subtracting a's bounds origin (0, 30) gives (5, -25), and
  // adding a's frame origin (10, 20) gives (15, -5).
  EXPECT_EQ(b->convertPointToLayer({0, 0}, nullptr), (CGPoint{15, -5}));
}

TEST(CALayerTreeTest, AddInsertAndRemoveKeepOrder) {
  auto root = named("root");
  auto a = named("a"), b = named("b"), c = named("c");
  root->addSublayer(a);
  root->addSublayer(b);
  root->insertSublayerAtIndex(c, 0);
  EXPECT_EQ(names(root), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(c->superlayer(), root);

  // Adding again moves the layer, never duplicates it.
  root->addSublayer(c);
  EXPECT_EQ(names(root), (std::vector<std::string>{"a", "b", "c"}));
  // An index past the end, 99 here, appends, so a moves from the front to the back.
  root->insertSublayerAtIndex(a, 99);
  EXPECT_EQ(names(root), (std::vector<std::string>{"b", "c", "a"}));
  // Below b means b's index once a is taken out: from b, c the result is a, b, c.
  root->insertSublayerBelow(a, b.get());
  EXPECT_EQ(names(root), (std::vector<std::string>{"a", "b", "c"}));
  // Above c means right after c, so a goes back to the end.
  root->insertSublayerAbove(a, c.get());
  EXPECT_EQ(names(root), (std::vector<std::string>{"b", "c", "a"}));

  // Moving to another parent leaves the first.
  auto other = named("other");
  other->addSublayer(b);
  EXPECT_EQ(names(root), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(b->superlayer(), other);

  c->removeFromSuperlayer();
  EXPECT_EQ(names(root), (std::vector<std::string>{"a"}));
  EXPECT_EQ(c->superlayer(), nullptr);
  c->removeFromSuperlayer();  // no superlayer: nothing happens

  // An empty list detaches every old sublayer and clears its superlayer.
  root->setSublayers({});
  EXPECT_TRUE(root->sublayers().empty());
  EXPECT_EQ(a->superlayer(), nullptr);
}

TEST(CALayerTreeTest, RemovingTheLastReferenceFreesTheLayer) {
  auto root = named("root");
  std::weak_ptr<CALayer> weak;
  {
    auto child = named("child");
    weak = child;
    root->addSublayer(child);
  }
  // After the scope above, the root's sublayer list holds the only strong reference to the child.
  ASSERT_FALSE(weak.expired());
  // The shared pointer from lock() keeps the layer alive during the call; once that temporary is
  // gone nothing owns it.
  weak.lock()->removeFromSuperlayer();
  EXPECT_TRUE(weak.expired());
}

TEST(CALayerTreeTest, RefusesCycles) {
  auto root = named("root"), child = named("child");
  root->addSublayer(child);
  // Each of these two calls would make root its own ancestor, so both are refused and the tree
  // stays as built.
  child->addSublayer(root);
  root->addSublayer(root);
  EXPECT_EQ(root->superlayer(), nullptr);
  EXPECT_EQ(names(root), (std::vector<std::string>{"child"}));
  EXPECT_TRUE(child->sublayers().empty());
}

TEST(CALayerDefaultsTest, MatchThePlatform) {
  CALayer l;
  EXPECT_FALSE(l.backgroundColor());
  EXPECT_EQ(l.borderColor(), CGColor::black());
  EXPECT_EQ(l.shadowOpacity(), 0);
  EXPECT_EQ(l.shadowOffset(), (CGSize{0, -3}));
  EXPECT_EQ(l.opacity(), 1);
  CAShapeLayer s;
  EXPECT_EQ(s.fillColor(), CGColor::black());
  EXPECT_FALSE(s.strokeColor());
  EXPECT_EQ(s.lineWidth(), 1);
  EXPECT_EQ(s.strokeEnd(), 1);
  CAGradientLayer g;
  EXPECT_EQ(g.startPoint(), (CGPoint{0.5, 0}));
  EXPECT_EQ(g.endPoint(), (CGPoint{0.5, 1}));
}

TEST(CAGradientLayerTest, StopsUseLocationsOnlyWhenTheyMatch) {
  CAGradientLayer g;
  g.setColors({CGColor::black(), CGColor::white(0.5), CGColor::clear()});
  // Without locations the three stops are spread evenly at 0, 0.5 and 1.
  auto even = g.colorStops();
  ASSERT_EQ(even.size(), 3u);
  EXPECT_DOUBLE_EQ(even[1].second, 0.5);
  g.setLocations(std::vector<double>{0, 0.2, 1});
  EXPECT_DOUBLE_EQ(g.colorStops()[1].second, 0.2);
  g.setLocations(std::vector<double>{0, 1});
  // Two locations for three colours do not match, so the even spacing returns.
  EXPECT_DOUBLE_EQ(g.colorStops()[1].second, 0.5);
}

TEST(CATransactionTest, NestsAndResetsAtTheOutermostCommit) {
  // A commit with no begin leaves the depth at 0 rather than going negative.
  CATransaction::commit();  // unmatched: ignored
  EXPECT_EQ(CATransaction::depth(), 0);
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  CATransaction::begin();
  CATransaction::commit();
  // The inner commit is not the outermost, so the flag set in the outer transaction survives it.
  EXPECT_TRUE(CATransaction::disableActions());
  CATransaction::commit();
  EXPECT_EQ(CATransaction::depth(), 0);
  EXPECT_FALSE(CATransaction::disableActions());
}

}  // namespace
