/*
 * Checks the properties a nib can set by name on any view and on buttons: gradient colours,
 * rounded corners, corner radius, drop shadow, shadow and border values, the refusal of values of
 * the wrong kind, and the touch margin around a button. Values are set through setValueForKey,
 * which returns an empty string when it takes one, and are read back from the view's layer or
 * through valueForKey.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/quartz/CAGradientLayer.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "views/UIButtonLumora.h"
#include "views/UIViewLumora.h"

namespace {
using json = nlohmann::json;

class ViewExtensionsTest : public ::testing::Test {
 protected:
  // Sets a property by name as a nib does; fails the test when it is refused.
  static void set(NSObject& object, const std::string& key, const json& value) {
    EXPECT_EQ(object.setValueForKey(key, value), "") << key;
  }
  // Keeps only the gradient layers among the sublayers, in back-to-front order.
  static std::vector<std::shared_ptr<CAGradientLayer>> gradients(const UIView& view) {
    std::vector<std::shared_ptr<CAGradientLayer>> out;
    for (const auto& l : view.layer()->sublayers())
      if (auto g = std::dynamic_pointer_cast<CAGradientLayer>(l)) out.push_back(g);
    return out;
  }
};
}  // namespace

TEST_F(ViewExtensionsTest, BothGradientColoursMakeTwoLayersTheLaterBehind) {
  auto view = std::make_shared<UIView>(CGRect{0, 0, 120, 40});
  auto child = std::make_shared<UIView>();
  // The child is added before the gradients, which shows that they go behind sublayers already
  // there.
  view->addSubview(child);
  set(*view, "gradientStartColor", "#FF0000");
  set(*view, "gradientEndColor", "#0000FF");
  auto layers = gradients(*view);
  ASSERT_EQ(layers.size(), 2u);
  // The end colour's layer, clear to blue, sits at index 0 behind the start colour's red-to-clear
  // layer, and both run from top to bottom.
  EXPECT_EQ(view->layer()->sublayers()[0], layers[0]) << "the later one at the back";
  EXPECT_EQ(view->layer()->sublayers().back(), child->layer());
  EXPECT_EQ(layers[0]->colors(), (std::vector<CGColor>{CGColor::clear(), CGColor::rgba(0, 0, 1)}));
  EXPECT_EQ(layers[1]->colors(), (std::vector<CGColor>{CGColor::rgba(1, 0, 0), CGColor::clear()}));
  for (const auto& g : layers) {
    EXPECT_EQ(g->frame(), (CGRect{0, 0, 120, 40}));
    EXPECT_EQ(g->locations(), (std::vector<double>{0, 1}));
    EXPECT_EQ(g->startPoint(), (CGPoint{0.5, 0}));
    EXPECT_EQ(g->endPoint(), (CGPoint{0.5, 1}));
  }
  // The gradient colours are not read back; setting them only adds layers.
  EXPECT_EQ(view->valueForKey("gradientStartColor"), json(nullptr));
  EXPECT_EQ(view->valueForKey("gradientEndColor"), json(nullptr));
  // A later size change leaves the gradients as they were made.
  view->setFrame({0, 0, 200, 80});
  EXPECT_EQ(gradients(*view)[0]->frame(), (CGRect{0, 0, 120, 40}));
}

TEST_F(ViewExtensionsTest, NoGradientColourAddsNothing) {
  auto view = std::make_shared<UIView>(CGRect{0, 0, 10, 10});
  set(*view, "gradientStartColor", nullptr);
  // Null by key and null through the direct setter both leave the layer without gradients.
  UIViewLumora::setGradientEndColor(*view, nullptr);
  EXPECT_TRUE(gradients(*view).empty());
  EXPECT_FALSE(UIViewLumora::gradientStartColor(*view));
}

TEST_F(ViewExtensionsTest, RoundedCornersFollowTheHeightOfThatMoment) {
  auto view = std::make_shared<UIView>(CGRect{0, 0, 100, 30});
  set(*view, "cornerRadius", 15);
  // 15 is half the height of 30, so the view reads as rounded; once the height is 40, the same
  // radius is no longer half of it.
  EXPECT_EQ(view->valueForKey("hasRoundedCorners"), json(true));
  EXPECT_TRUE(view->layer()->masksToBounds());
  view->setFrame({0, 0, 100, 40});
  EXPECT_FALSE(UIViewLumora::hasRoundedCorners(*view));
  set(*view, "hasRoundedCorners", true);
  EXPECT_DOUBLE_EQ(view->layer()->cornerRadius(), 20);
  EXPECT_TRUE(view->layer()->masksToBounds());
  set(*view, "hasRoundedCorners", false);
  EXPECT_DOUBLE_EQ(view->layer()->cornerRadius(), 0);
  EXPECT_FALSE(view->layer()->masksToBounds());
}

TEST_F(ViewExtensionsTest, CornerRadiusSwitchesClipping) {
  struct Case {
    double radius;
    bool clips;
  };
  // Only a positive radius clips, and the radius reads back as set, even when negative.
  const Case cases[] = {{0, false}, {0.5, true}, {12, true}, {-3, false}};
  auto view = std::make_shared<UIView>(CGRect{0, 0, 50, 50});
  for (const Case& c : cases) {
    set(*view, "cornerRadius", c.radius);
    EXPECT_EQ(view->layer()->masksToBounds(), c.clips) << c.radius;
    EXPECT_EQ(view->valueForKey("cornerRadius"), json(c.radius));
  }
}

TEST_F(ViewExtensionsTest, DropShadowOnAndOff) {
  // The main screen's scale becomes the layer's rasterization scale when the shadow is turned on.
  UIScreen::mainScreen()->setScale(3);
  auto view = std::make_shared<UIView>(CGRect{0, 0, 80, 40});
  set(*view, "cornerRadius", 6);
  set(*view, "customShadowOffset", json{{"width", 2}, {"height", 3}});
  set(*view, "isDropShadowEnabled", true);
  const auto& layer = *view->layer();
  // Turning the shadow on gives a zero offset whatever customShadowOffset held, black at 0.5
  // opacity, radius 4, and a path over the view's bounds.
  EXPECT_EQ(layer.shadowOffset(), (CGSize{0, 0}));
  EXPECT_EQ(layer.shadowColor(), CGColor::black());
  EXPECT_FLOAT_EQ(layer.shadowOpacity(), 0.5f);
  EXPECT_DOUBLE_EQ(layer.shadowRadius(), 4);
  ASSERT_TRUE(layer.shadowPath());
  EXPECT_EQ(layer.shadowPath()->boundingBox(), (CGRect{0, 0, 80, 40}));
  EXPECT_TRUE(layer.shouldRasterize());
  EXPECT_DOUBLE_EQ(layer.rasterizationScale(), 3);
  EXPECT_EQ(view->valueForKey("isDropShadowEnabled"), json(true));

  set(*view, "customShadowOffset", json{{"width", 1}, {"height", 1}});
  set(*view, "isDropShadowEnabled", false);
  // Turning it off clears colour, opacity, radius, path and rasterization, and customShadowOffset
  // then reads back as zero, not the 1 x 1 set just before.
  EXPECT_EQ(layer.shadowColor(), CGColor::clear());
  EXPECT_FLOAT_EQ(layer.shadowOpacity(), 0);
  EXPECT_DOUBLE_EQ(layer.shadowRadius(), 0);
  EXPECT_FALSE(layer.shadowPath());
  EXPECT_FALSE(layer.shouldRasterize());
  EXPECT_EQ(layer.shadowOffset(), (CGSize{0, 0}));
  EXPECT_EQ(view->valueForKey("isDropShadowEnabled"), json(false));
  EXPECT_EQ(view->valueForKey("customShadowOffset"), (json{{"width", 0.0}, {"height", 0.0}}));
}

TEST_F(ViewExtensionsTest, ShadowAndBorderValues) {
  auto view = std::make_shared<UIButton>(UIButtonType::system);  // buttons carry them too
  set(*view, "shadowColor", "#11223344");
  set(*view, "shadowOpacity", 0.25);
  set(*view, "shadowRadius", 7);
  set(*view, "borderColor", "#00FF00");
  set(*view, "borderWidth", 1.5);
  // A colour given with an alpha byte reads back unchanged, a six-digit one gains FF as its alpha,
  // and opacity reads back as a float.
  EXPECT_EQ(view->valueForKey("shadowColor"), json("#11223344"));
  EXPECT_EQ(view->valueForKey("shadowOpacity"), json(0.25f));
  EXPECT_EQ(view->valueForKey("shadowRadius"), json(7.0));
  EXPECT_EQ(view->valueForKey("borderColor"), json("#00FF00FF"));
  EXPECT_EQ(view->valueForKey("borderWidth"), json(1.5));
  // No colour on the layer reads as clear.
  view->layer()->setShadowColor(std::nullopt);
  view->layer()->setBorderColor(std::nullopt);
  EXPECT_TRUE(UIColorEqual(UIViewLumora::shadowColor(*view), UIColor::clearColor()));
  EXPECT_TRUE(UIColorEqual(UIViewLumora::borderColor(*view), UIColor::clearColor()));
}

TEST_F(ViewExtensionsTest, ValuesOfTheWrongKindAreRefusedAndChangeNothing) {
  auto view = std::make_shared<UIView>(CGRect{0, 0, 10, 10});
  // Each refusal returns a message and leaves the layer at its defaults.
  EXPECT_NE(view->setValueForKey("cornerRadius", "round"), "");
  EXPECT_NE(view->setValueForKey("isDropShadowEnabled", json::array()), "");
  EXPECT_NE(view->setValueForKey("customShadowOffset", 3), "");
  EXPECT_DOUBLE_EQ(view->layer()->cornerRadius(), 0);
  EXPECT_FLOAT_EQ(view->layer()->shadowOpacity(), 0);
}

TEST_F(ViewExtensionsTest, ButtonHitMargins) {
  struct Case {
    std::string name;
    std::optional<std::any> margin;
    CGPoint point;  // in the button, which is 40 x 40
    bool hits;
  };
  // Without a margin the 40 x 40 button takes touches up to 5 points outside its bounds, so 4
  // outside hits and 6 misses. A set margin replaces that: 2.5 catches 2 outside but not 4; with
  // -3 the corner still hits and 1 outside misses; an integer 1 misses at 2 outside.
  const Case cases[] = {
      {"no margin: 4 outside the left edge", std::nullopt, {-4, 20}, true},
      {"no margin: 4 outside the bottom edge", std::nullopt, {20, 44}, true},
      {"no margin: 6 outside", std::nullopt, {46, 20}, false},
      {"key margin 2.5: 4 outside misses", 2.5, {20, -4}, false},
      {"key margin 2.5: 2 outside hits", 2.5, {42, 20}, true},
      {"negative margin: inside hits", -3.0, {0, 0}, true},
      {"negative margin: 1 outside misses", -3.0, {-1, 20}, false},
      {"not a number counts as 5", std::string("wide"), {-4.5, 20}, true},
      {"an integer is a number", 1, {-2, 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_shared<UIWindow>(CGRect{0, 0, 200, 200});
    auto button = UIButton::buttonWithType(UIButtonType::system);
    button->setFrame({80, 80, 40, 40});
    window->addSubview(button);
    // The margin is stored as a value associated with the button under touchAreaMarginKey; cases
    // without one leave it unset.
    if (c.margin) button->setAssociatedValue(UIButtonLumora::touchAreaMarginKey(), *c.margin);
    EXPECT_EQ(button->pointInside(c.point, nullptr), c.hits);
    // The window's touch delivery asks the same question.
    int downs = 0;
    button->addAction([&](UIControl&) { ++downs; }, UIControlEventTouchDown);
    // The point moves into window coordinates by the button's origin, 80, 80.
    window->touchBegan({80 + c.point.x, 80 + c.point.y});
    window->touchEnded();
    // The touch-down action fires exactly when pointInside reports a hit.
    EXPECT_EQ(downs, c.hits ? 1 : 0);
  }
}
