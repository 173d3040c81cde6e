/*
 * Checks the circular activity indicator against a manual clock: its defaults, what starting and
 * stopping do to its layer, the two ring layers it builds, their geometry, the timing of the
 * rotation and the values a nib sets by name. Starting builds the rings from the spinner's current
 * properties and adds a rotation to the arc. Stopping removes every sublayer and hides the view.
 * Repeating either call leaves the spinner as one call left it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>

#include "platform/quartz/CAMediaTiming.h"
#include "tests/support/ManualClockFixture.h"
#include "views/SpinnerCircleActivityIndicator.h"

namespace {
using json = nlohmann::json;

class SpinnerTest : public ManualClockTest {
 protected:
  std::shared_ptr<SpinnerCircleActivityIndicator> spinner(CGRect frame = {0, 0, 40, 40}) {
    return std::make_shared<SpinnerCircleActivityIndicator>(frame);
  }
  // Index 0 is the background ring and index 1 the rotating arc; at() throws on a missing index,
  // and the cast gives null when the layer is not a shape layer.
  static std::shared_ptr<CAShapeLayer> ring(const SpinnerCircleActivityIndicator& s, size_t i) {
    return std::dynamic_pointer_cast<CAShapeLayer>(s.layer()->sublayers().at(i));
  }
};
}  // namespace

TEST_F(SpinnerTest, StartsStoppedHiddenAndClear) {
  // The frame constructor and the default constructor must give the same defaults.
  for (auto s : {spinner(), std::make_shared<SpinnerCircleActivityIndicator>()}) {
    EXPECT_FALSE(s->isAnimating());
    EXPECT_TRUE(s->isHidden());
    EXPECT_TRUE(UIColorEqual(s->backgroundColor(), UIColor::clearColor()));
    EXPECT_TRUE(s->layer()->sublayers().empty());
    EXPECT_TRUE(UIColorEqual(s->color, UIColor::colorWithRed(0, 1, 0)));
    EXPECT_TRUE(UIColorEqual(s->bgColor, UIColor::colorWithWhite(0.5)));
    EXPECT_FLOAT_EQ(s->bgColorAlpha, 0.3f);
    EXPECT_DOUBLE_EQ(s->AnimationSpeed, 1.2);
    EXPECT_DOUBLE_EQ(s->circleWidth, 2.0);
  }
}

TEST_F(SpinnerTest, StartingTwiceLeavesOnePairOfRingsAndOneRotation) {
  auto s = spinner();
  // The second start must add neither rings nor a second animation, so the checks below expect two
  // layers and one animation key.
  s->startAnimating();
  s->startAnimating();
  EXPECT_TRUE(s->isAnimating());
  EXPECT_FALSE(s->isHidden());
  ASSERT_EQ(s->layer()->sublayers().size(), 2u);
  auto behind = ring(*s, 0), arc = ring(*s, 1);
  ASSERT_TRUE(behind && arc);
  EXPECT_TRUE(behind->animationKeys().empty());
  EXPECT_EQ(arc->animationKeys(), std::vector<std::string>{"rotationAnimation"});

  // The background ring is the full circle in bgColor at bgColorAlpha; the arc covers 45% of the
  // circle at full opacity.
  EXPECT_EQ(behind->strokeColor(), CGColor::white(0.5));
  EXPECT_FLOAT_EQ(behind->opacity(), 0.3f);
  EXPECT_DOUBLE_EQ(behind->strokeEnd(), 1);
  EXPECT_EQ(arc->strokeColor(), CGColor::rgba(0, 1, 0));
  EXPECT_FLOAT_EQ(arc->opacity(), 1);
  EXPECT_DOUBLE_EQ(arc->strokeStart(), 0);
  EXPECT_DOUBLE_EQ(arc->strokeEnd(), 0.45);
  for (const auto& r : {behind, arc}) {
    EXPECT_FALSE(r->fillColor());
    EXPECT_DOUBLE_EQ(r->lineWidth(), 2);
  }
}

TEST_F(SpinnerTest, StopRemovesTheRingsAndStoppingTwiceChangesNothing) {
  auto s = spinner();
  // Stopping a spinner that never started still hides it.
  s->stopAnimating();
  EXPECT_TRUE(s->isHidden());
  s->startAnimating();
  auto extra = CALayer::layer();
  s->layer()->addSublayer(extra);
  // The extra layer was added while the spinner was running, so this stop shows that every
  // sublayer goes, not just the rings.
  s->stopAnimating();
  EXPECT_FALSE(s->isAnimating());
  EXPECT_TRUE(s->isHidden());
  EXPECT_TRUE(s->layer()->sublayers().empty()) << "whatever the layer held goes too";
  s->layer()->addSublayer(extra);
  s->stopAnimating();
  EXPECT_EQ(s->layer()->sublayers().size(), 1u) << "a stopped spinner is left alone";
}

TEST_F(SpinnerTest, ARestartUsesTheValuesSetInBetween) {
  auto s = spinner();
  s->startAnimating();
  auto other = CALayer::layer();
  s->color = UIColor::redColor();
  s->circleWidth = 5;
  s->AnimationSpeed = 3;
  // A running spinner keeps what it built.
  EXPECT_EQ(ring(*s, 1)->strokeColor(), CGColor::rgba(0, 1, 0));
  EXPECT_DOUBLE_EQ(ring(*s, 1)->lineWidth(), 2);
  s->stopAnimating();
  s->layer()->addSublayer(other);
  // The restart rebuilds both rings from the current color and circleWidth, and AnimationSpeed
  // becomes the rotation's duration.
  s->startAnimating();
  ASSERT_EQ(s->layer()->sublayers().size(), 2u) << "layers from before the start are removed";
  EXPECT_EQ(ring(*s, 1)->strokeColor(), CGColor::rgba(1, 0, 0));
  EXPECT_DOUBLE_EQ(ring(*s, 0)->lineWidth(), 5);
  EXPECT_DOUBLE_EQ(ring(*s, 1)->animationForKey("rotationAnimation")->duration, 3);
}

TEST_F(SpinnerTest, RingGeometryFollowsTheWidth) {
  struct Case {
    CGRect frame;
    CGRect ringBox;  // of the path, control points aside
  };
  // The circle's diameter is the frame width, centred in the frame, so its box can reach outside
  // the frame: 100 x 40 gives radius 50 about (50, 20), y from -30 to 70; 40 x 100 gives radius 20
  // about (20, 50), y from 30 to 70.
  const Case cases[] = {
      {{0, 0, 100, 40}, {0, -30, 100, 100}},
      {{0, 0, 40, 100}, {0, 30, 40, 40}},
  };
  for (const Case& c : cases) {
    auto s = spinner(c.frame);
    s->startAnimating();
    for (size_t i = 0; i < 2; ++i) {
      auto r = ring(*s, i);
      EXPECT_EQ(r->frame(), (CGRect{0, 0, c.frame.size.width, c.frame.size.height}));
      EXPECT_FALSE(r->masksToBounds());
      EXPECT_TRUE(r->path()->pathBoundingBox().isEqual(c.ringBox, 1e-6))
          << r->path()->pathBoundingBox();
      // The path starts at the top of the circle and runs clockwise.
      const CGPoint start = *r->path()->elements().front().endPoint();
      EXPECT_NEAR(start.x, c.frame.size.width / 2, 1e-9);
      // The top of the circle is the centre's y minus the radius, h/2 - w/2, e.g. 20 - 50 = -30
      // for the 100 x 40 frame.
      EXPECT_NEAR(start.y, c.frame.size.height / 2 - c.frame.size.width / 2, 1e-9);
    }
  }
}

TEST_F(SpinnerTest, OneTurnTakesTheAnimationSpeed) {
  auto s = spinner();
  s->startAnimating();
  auto arc = ring(*s, 1);
  auto rotation = arc->animationForKey("rotationAnimation");
  ASSERT_TRUE(rotation);
  EXPECT_EQ(rotation->keyPath, "transform.rotation");
  EXPECT_FALSE(rotation->fromValue);
  EXPECT_FALSE(rotation->toValue);
  // byValue holds 2π as a float, so the expected value goes through float as well and the double
  // comparison still matches exactly.
  EXPECT_DOUBLE_EQ(*rotation->byValue,
                   static_cast<double>(static_cast<float>(2 * std::numbers::pi)));
  EXPECT_TRUE(std::isinf(rotation->repeatCount));
  EXPECT_TRUE(rotation->removedOnCompletion);
  const CFTimeInterval begin = CACurrentMediaTime();
  // One turn of 2π takes AnimationSpeed seconds, 1.2: 0.3 s is a quarter turn, π/2; 0.6 s is half
  // a turn, π; 1.5 s is 1.25 turns, which reads as π/2 again.
  EXPECT_NEAR(*arc->presentationValue("transform.rotation", begin + 0.3), std::numbers::pi / 2,
              1e-5);
  EXPECT_NEAR(*arc->presentationValue("transform.rotation", begin + 0.6), std::numbers::pi, 1e-5);
  EXPECT_NEAR(*arc->presentationValue("transform.rotation", begin + 1.5), std::numbers::pi / 2,
              1e-5)
      << "the second turn";
  // The infinite repeat count keeps the rotation running long after the start.
  EXPECT_TRUE(arc->hasRunningAnimations(begin + 1000));
}

TEST_F(SpinnerTest, NibValuesByNameAndTheSpinnersOwnLook) {
  auto s = std::make_shared<SpinnerCircleActivityIndicator>();
  // setValueForKey returns an empty string when it takes the value and an error message otherwise,
  // as for the non-numeric circleWidth below.
  EXPECT_EQ(s->setValueForKey("color", "#FF0000"), "");
  EXPECT_EQ(s->setValueForKey("bgColor", "#0000FF"), "");
  EXPECT_EQ(s->setValueForKey("bgColorAlpha", 0.5), "");
  EXPECT_EQ(s->setValueForKey("AnimationSpeed", 2), "");
  EXPECT_EQ(s->setValueForKey("circleWidth", 3), "");
  EXPECT_NE(s->setValueForKey("circleWidth", "thick"), "");
  EXPECT_EQ(s->setValueForKey("hidden", false), "");
  EXPECT_EQ(s->setValueForKey("backgroundColor", "#FFFFFF"), "");
  // awakeFromNib restores the hidden state and clear background whatever the nib set, while the
  // spinner's own properties keep the nib's values.
  s->awakeFromNib();
  EXPECT_TRUE(s->isHidden());
  EXPECT_TRUE(UIColorEqual(s->backgroundColor(), UIColor::clearColor()));
  // Colours read back as hex with an alpha byte, FF here.
  EXPECT_EQ(s->valueForKey("color"), json("#FF0000FF"));
  EXPECT_EQ(s->valueForKey("AnimationSpeed"), json(2.0));
  EXPECT_DOUBLE_EQ(s->circleWidth, 3);
  s->startAnimating();
  EXPECT_FLOAT_EQ(ring(*s, 0)->opacity(), 0.5f);
  EXPECT_EQ(ring(*s, 0)->strokeColor(), CGColor::rgba(0, 0, 1));
  // Registration under the class name lets a nib create the spinner by that name.
  EXPECT_EQ(ClassRegistry::shared().find("SpinnerCircleActivityIndicator"),
            &SpinnerCircleActivityIndicator::staticClassInfo());
}
