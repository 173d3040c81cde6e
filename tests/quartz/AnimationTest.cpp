/*
 * Checks the Core Animation timing model, driven by the manual clock through ManualClockTest.
 * CACurrentMediaTime follows that clock. addAnimation stores a copy and stamps a zero begin time
 * with the current media time. A layer then works out presentation values for a given time from
 * its animations, leaving the model values unchanged. The cases cover infinite repeats, finite
 * ends, repeat counts with fill modes, from/to/by values resolved against the model value, and key
 * order when an animation is replaced or removed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/quartz/CABasicAnimation.h"
#include "platform/quartz/CALayer.h"
#include "platform/quartz/CAMediaTiming.h"
#include "platform/quartz/CAShapeLayer.h"
#include "tests/support/ManualClockFixture.h"

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;

// An endless turn as the spinner makes it: by one full turn, linear, repeating for ever.
CABasicAnimationPtr spin(CFTimeInterval duration) {
  // An animation with no fromValue or toValue, only byValue, turns by that amount starting from
  // the model value.
  auto a = CABasicAnimation::animationWithKeyPath("transform.rotation");
  a->byValue = 6.283185f;
  a->duration = duration;
  // An infinite repeat count keeps the animation running at any later time.
  a->repeatCount = std::numeric_limits<float>::infinity();
  return a;
}

class CAAnimationClockTest : public ManualClockTest {};

TEST_F(CAAnimationClockTest, MediaTimeIsTheMainRunLoopClock) {
  CFTimeInterval t0 = CACurrentMediaTime();
  clock().advance(1.5);
  // The media clock moves only when the manual clock is advanced.
  EXPECT_NEAR(CACurrentMediaTime() - t0, 1.5, 1e-9);
}

TEST_F(CAAnimationClockTest, AddingStoresACopyStampedWithTheClock) {
  auto layer = CALayer::layer();
  clock().advance(3.0);
  auto anim = spin(1.2);
  layer->addAnimation(anim, "rotationAnimation");
  auto stored = layer->animationForKey("rotationAnimation");
  ASSERT_TRUE(stored);
  // A different pointer shows the layer stored a copy.
  EXPECT_NE(stored, anim);
  // A zero begin time is replaced by the media time at which the animation was added.
  EXPECT_DOUBLE_EQ(stored->beginTime, CACurrentMediaTime());
  EXPECT_EQ(anim->beginTime, 0);  // the caller's object is untouched

  // A later change of the caller's object does not reach the layer.
  anim->duration = 99;
  // The stored copy keeps the duration the animation had when it was added.
  EXPECT_DOUBLE_EQ(layer->animationForKey("rotationAnimation")->duration, 1.2);

  // A given begin time is kept.
  auto late = spin(1);
  late->beginTime = CACurrentMediaTime() + 10;
  layer->addAnimation(late, "late");
  // A begin time that is not zero is kept as given.
  EXPECT_DOUBLE_EQ(layer->animationForKey("late")->beginTime, CACurrentMediaTime() + 10);
}

TEST_F(CAAnimationClockTest, RotationTurnsAndWrapsForEver) {
  auto layer = CALayer::layer();
  layer->addAnimation(spin(1.2), "rotationAnimation");
  CFTimeInterval t0 = CACurrentMediaTime();
  struct Case {
    CFTimeInterval at;
    double angle;
  };
  const Case cases[] = {
      {0, 0},
      {0.3, 6.283185 * 0.25},
      {0.6, 6.283185 * 0.5},
      {1.2 * 1000 + 0.3, 6.283185 * 0.25},  // the thousandth turn looks like the first
  };
  for (const auto& c : cases) {
    auto v = layer->presentationValue("transform.rotation.z", t0 + c.at);
    ASSERT_TRUE(v);
    EXPECT_NEAR(*v, c.angle, 1e-6) << "at " << c.at;
  }
  // One million seconds after the start, the infinite repeat still counts as running.
  EXPECT_TRUE(layer->hasRunningAnimations(t0 + 1e6));
  // The model transform carries none of it.
  EXPECT_TRUE(layer->transform().isIdentity());
  auto shown = layer->presentationTransform(t0 + 0.3);
  // A quarter turn maps (1, 0) to (0, 1), the same screen direction as
  // CGAffineTransform::rotation.
  EXPECT_TRUE(shown.apply(CGPoint{1, 0}).isEqual({0, 1}, 1e-6));
  // "transform.rotation" and "transform.rotation.z" name the same value.
  EXPECT_EQ(layer->presentationValue("transform.rotation", t0 + 0.6),
            layer->presentationValue("transform.rotation.z", t0 + 0.6));
}

TEST_F(CAAnimationClockTest, FiniteAnimationEndsAtItsDuration) {
  auto layer = CALayer::layer();
  layer->setOpacity(1);
  auto fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->fromValue = 0;
  fade->toValue = 0.5;
  fade->duration = 2;
  layer->addAnimation(fade, "opacity");
  CFTimeInterval t0 = CACurrentMediaTime();
  // Over 2 s from 0 to 0.5: at 1 s the value is half way (0.25), and at 1.999 s it is 0.5 × 1.999
  // / 2 = 0.49975.
  EXPECT_FLOAT_EQ(layer->presentationOpacity(t0), 0);
  EXPECT_FLOAT_EQ(layer->presentationOpacity(t0 + 1), 0.25f);
  EXPECT_FLOAT_EQ(layer->presentationOpacity(t0 + 1.999), 0.49975f);
  // Ended: the model value shows again.
  EXPECT_FLOAT_EQ(layer->presentationOpacity(t0 + 2), 1);
  EXPECT_FALSE(layer->hasRunningAnimations(t0 + 2));
  layer->removeFinishedAnimations(t0 + 1);
  EXPECT_TRUE(layer->animationForKey("opacity"));
  // It is removed only once the given time reaches its end.
  layer->removeFinishedAnimations(t0 + 2);
  EXPECT_FALSE(layer->animationForKey("opacity"));
}

TEST_F(CAAnimationClockTest, RepeatCountAndFillModes) {
  auto a = CABasicAnimation::animationWithKeyPath("strokeEnd");
  a->fromValue = 0;
  a->toValue = 1;
  a->duration = 1;
  a->repeatCount = 2.5;
  a->beginTime = 10;
  // Active duration is duration × repeat count = 1 × 2.5, so the animation runs from 10 to 12.5.
  EXPECT_DOUBLE_EQ(a->activeDuration(), 2.5);
  EXPECT_FALSE(a->valueAt(9, 0.3));  // not started, no backwards fill
  // 11.25 is 0.25 s into the second repetition, so the value is 0.25.
  EXPECT_NEAR(*a->valueAt(11.25, 0.3), 0.25, 1e-12);
  // The end of the active interval is excluded, and the default fill mode holds no value
  // afterwards.
  EXPECT_FALSE(a->valueAt(12.5, 0.3));
  a->fillMode = CAFillMode::both;
  // Filling backwards shows the from value before the begin time.
  EXPECT_DOUBLE_EQ(*a->valueAt(9, 0.3), 0);
  // Removed on completion wins over filling forwards, as on the platform.
  EXPECT_FALSE(a->valueAt(13, 0.3));
  a->removedOnCompletion = false;
  // Once kept after completion, the forward fill holds the value where the half repetition
  // stopped: 0.5.
  EXPECT_NEAR(*a->valueAt(13, 0.3), 0.5, 1e-12);
}

TEST_F(CAAnimationClockTest, PartialValuesUseTheModelValue) {
  struct Case {
    std::optional<double> from, to, by;
    double atHalf;
  };
  // Model value 10.
  const Case cases[] = {
      {2, 4, std::nullopt, 3},
      {2, std::nullopt, 4, 4},
      {std::nullopt, 4, 2, 3},
      {2, std::nullopt, std::nullopt, 6},
      {std::nullopt, 4, std::nullopt, 7},
      {std::nullopt, std::nullopt, 4, 12},
      {std::nullopt, std::nullopt, std::nullopt, 10},
  };
  for (const auto& c : cases) {
    CABasicAnimation a("opacity");
    a.fromValue = c.from;
    a.toValue = c.to;
    a.byValue = c.by;
    // The first argument is the fraction of the duration, the second the model value.
    EXPECT_DOUBLE_EQ(a.interpolate(0.5, 10), c.atHalf);
  }
}

TEST_F(CAAnimationClockTest, KeysReplaceAndRemove) {
  auto layer = CAShapeLayer::layer();
  auto end = CABasicAnimation::animationWithKeyPath("strokeEnd");
  end->toValue = 0;
  end->duration = 1;
  layer->addAnimation(end, "a");
  layer->addAnimation(spin(1), "b");
  // An empty key does not appear in animationKeys.
  layer->addAnimation(spin(2), "");
  EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"a", "b"}));
  layer->addAnimation(spin(3), "a");
  // Adding under an existing key replaces that animation and moves the key to the end of the
  // order.
  EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(layer->animationForKey("a")->keyPath, "transform.rotation");
  layer->removeAnimationForKey("b");
  EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"a"}));
  layer->removeAllAnimations();
  EXPECT_TRUE(layer->animationKeys().empty());
  EXPECT_FALSE(layer->hasRunningAnimations(CACurrentMediaTime()));
  // Unknown key paths have no value; the shape layer's own do.
  EXPECT_FALSE(layer->presentationValue("nonsense", 0));
  // With no animation left, strokeEnd gives the shape layer's model value of 1.
  EXPECT_EQ(layer->presentationValue("strokeEnd", 0), 1.0);
}

TEST_F(CAAnimationClockTest, StrokeEndAnimatesOnAShapeLayer) {
  auto layer = CAShapeLayer::layer();
  layer->setStrokeEnd(0.45);
  auto a = CABasicAnimation::animationWithKeyPath("strokeEnd");
  a->fromValue = 0;
  a->duration = 1;
  layer->addAnimation(a, "grow");
  runFor(0.5);
  // With no toValue the animation ends at the model value 0.45, so half way through it shows
  // 0.225.
  EXPECT_NEAR(*layer->presentationValue("strokeEnd", CACurrentMediaTime()), 0.225, 1e-9);
}
}  // namespace
