/*
 * Checks how NibValues turns JSON values from nib files into colours, fonts, geometry, flags and
 * enums, and how UIKit classes take those values by key through setValueForKey. Colour lookups
 * resolve names against a bundle built over a temporary folder that holds an Assets.json
 * catalogue. The class tests call registerUIKitClasses first, so that ClassRegistry can create
 * views by name and extendClass can add keys to UIView.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/NibValues.h"
#include "platform/uikit/UIKitClasses.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIStackView.h"
#include "tests/uikit/UIKitTestSupport.h"

using nlohmann::json;

TEST(NibValuesTest, Colours) {
  TempDir dir;
  dir.write("Assets.json", R"({"colors": {"main-bg-color": {"light": "#102030"}}})");
  Bundle bundle(dir.path());
  struct Case {
    json value;
    CGColor expected;
  };
  // Each case pairs a colour spelling with the colour it must yield: eight-digit hex carries alpha
  // (80 hex gives 128/255), and system and catalogue names resolve. Objects give rgb, rgba, white
  // with alpha, or a catalogue name with a new alpha, and in a light/dark pair the light side is
  // what cgColor reports.
  const Case cases[] = {
      {"#FF000080", CGColor::rgba(1, 0, 0, 128 / 255.0)},
      {"labelColor", CGColor::black()},
      {"main-bg-color", CGColor::rgba(0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0)},
      {{{"r", 0.5}, {"g", 0.25}, {"b", 1}}, CGColor::rgba(0.5, 0.25, 1)},
      {{{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0.5}}, CGColor::rgba(0, 0, 0, 0.5)},
      {{{"white", 0.5}, {"alpha", 0.1}}, CGColor::white(0.5, 0.1)},
      {{{"name", "main-bg-color"}, {"alpha", 0.5}},
       CGColor::rgba(0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 0.5)},
      {{{"light", "#FFFFFF"}, {"dark", "#000000"}}, CGColor::white(1)},
  };
  for (const auto& c : cases) {
    std::string error;
    auto color = NibValues::color(c.value, error, bundle);
    ASSERT_TRUE(color && *color) << c.value.dump() << ": " << error;
    EXPECT_TRUE((*color)->cgColor().isEqual(c.expected)) << c.value.dump();
  }
  // JSON null is an explicit absence: the result holds a value, and that value is a null colour.
  // Each bad input below instead yields no value at all and leaves a message in error.
  std::string error;
  auto none = NibValues::color(nullptr, error, bundle);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, nullptr);
  // Short hex, an unknown name, a bare number and an object lacking g and b are all refused.
  for (const json& bad : {json("#12"), json("no-such-colour"), json(3), json({{"r", 1}})}) {
    error.clear();
    EXPECT_FALSE(NibValues::color(bad, error, bundle).has_value()) << bad.dump();
    EXPECT_FALSE(error.empty()) << bad.dump();
  }
}

TEST(NibValuesTest, FontsAndGeometry) {
  std::string error;
  auto font = NibValues::font({{"size", 26}, {"weight", "medium"}}, error);
  ASSERT_TRUE(font);
  EXPECT_EQ((*font)->pointSize(), 26);
  EXPECT_EQ((*font)->weight(), UIFontWeightMedium);
  // A bare number is taken as the point size; an object with only a weight takes 17 points.
  EXPECT_EQ((*NibValues::font(14, error))->pointSize(), 14);
  EXPECT_EQ((*NibValues::font({{"weight", 0.4}}, error))->pointSize(), 17);
  // A negative size and a string are both refused.
  EXPECT_FALSE(NibValues::font({{"size", -1}}, error));
  EXPECT_FALSE(NibValues::font("big", error));

  // Geometry accepts either keyed objects or positional arrays.
  EXPECT_EQ(NibValues::size({{"width", 1}, {"height", 2}}), (CGSize{1, 2}));
  EXPECT_EQ(NibValues::size(json::array({3, 4})), (CGSize{3, 4}));
  EXPECT_EQ(NibValues::point({{"x", 1}, {"y", 2}}), (CGPoint{1, 2}));
  EXPECT_EQ(NibValues::rect(json::array({1, 2, 3, 4})), (CGRect{1, 2, 3, 4}));
  EXPECT_EQ(NibValues::rect({{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}),
            (CGRect{1, 2, 3, 4}));
  // A single number sets all four insets, and keys left out of an object are zero, so top 1 and
  // right 2 give {1, 0, 0, 2}.
  EXPECT_EQ(NibValues::insets(4), (UIEdgeInsets{4, 4, 4, 4}));
  EXPECT_EQ(NibValues::insets({{"top", 1}, {"right", 2}}), (UIEdgeInsets{1, 0, 0, 2}));
  EXPECT_FALSE(NibValues::insets({{"middle", 1}}));
  EXPECT_FALSE(NibValues::rect(json::array({1, 2, 3})));
  EXPECT_FALSE(NibValues::size("big"));
  EXPECT_EQ(NibValues::boolean("YES"), true);
  EXPECT_EQ(NibValues::boolean(0), false);
  EXPECT_FALSE(NibValues::boolean("maybe"));
  // An array of event names combines into one mask, and a group name such as allTouchEvents maps
  // to its own mask; unknown names give nothing.
  EXPECT_EQ(NibValues::controlEvents(json::array({"touchDown", "touchUpInside"})), 0x41u);
  EXPECT_EQ(NibValues::controlEvents("allTouchEvents"), 0xFFFu);
  EXPECT_FALSE(NibValues::controlEvents("touchSideways"));
  EXPECT_EQ(NibValues::textAlignment("center"), NSTextAlignment::center);
  EXPECT_EQ(NibValues::contentMode("scaleAspectFit"), UIViewContentMode::scaleAspectFit);
}

TEST(NibValuesTest, ViewsStackViewsAndLabelsByName) {
  registerUIKitClasses();
  auto stack =
      std::dynamic_pointer_cast<UIStackView>(ClassRegistry::shared().create("UIStackView"));
  ASSERT_TRUE(stack);
  // setValueForKey returns an empty string on success and a message otherwise; the refused
  // diagonal axis leaves the earlier vertical setting in place, as the checks below show.
  EXPECT_EQ(stack->setValueForKey("axis", "vertical"), "");
  EXPECT_EQ(stack->setValueForKey("spacing", 5), "");
  EXPECT_EQ(stack->setValueForKey("distribution", "fillEqually"), "");
  EXPECT_EQ(stack->setValueForKey("alignment", "center"), "");
  EXPECT_EQ(stack->setValueForKey("translatesAutoresizingMaskIntoConstraints", false), "");
  EXPECT_NE(stack->setValueForKey("axis", "diagonal"), "");
  EXPECT_EQ(stack->axis(), UILayoutConstraintAxis::vertical);
  EXPECT_EQ(stack->spacing(), 5);
  EXPECT_EQ(stack->distribution(), UIStackViewDistribution::fillEqually);
  EXPECT_EQ(stack->alignment(), UIStackViewAlignment::center);
  EXPECT_FALSE(stack->translatesAutoresizingMaskIntoConstraints());

  auto label = std::dynamic_pointer_cast<UILabel>(ClassRegistry::shared().create("UILabel"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->setValueForKey("text", "Improve"), "");
  EXPECT_EQ(label->setValueForKey("textColor", "#00FF00"), "");
  EXPECT_EQ(label->setValueForKey("font", {{"size", 18}, {"weight", "bold"}}), "");
  EXPECT_EQ(label->setValueForKey("textAlignment", "right"), "");
  EXPECT_EQ(label->setValueForKey("numberOfLines", 0), "");
  // alpha is read back through the layer's opacity, and the refused numeric text leaves Improve in
  // place.
  EXPECT_EQ(label->setValueForKey("alpha", 0.5), "");
  EXPECT_EQ(label->setValueForKey("contentMode", "center"), "");
  EXPECT_NE(label->setValueForKey("text", 5), "");
  EXPECT_EQ(label->text(), "Improve");
  EXPECT_TRUE(label->textColor()->cgColor().isEqual(CGColor::rgba(0, 1, 0)));
  EXPECT_EQ(label->font()->weight(), UIFontWeightBold);
  EXPECT_EQ(label->textAlignment(), NSTextAlignment::right);
  EXPECT_EQ(label->numberOfLines(), 0);
  EXPECT_FLOAT_EQ(label->layer()->opacity(), 0.5f);
  EXPECT_EQ(label->contentMode(), UIViewContentMode::center);

  // Every class name listed here must be creatable from the registry.
  for (const char* name : {"UIView", "UIControl", "UIButton", "UILabel", "UIImageView",
                           "UIStackView", "UIActivityIndicatorView", "UIWindow",
                           "NSLayoutConstraint", "UILongPressGestureRecognizer"})
    EXPECT_TRUE(ClassRegistry::shared().create(name)) << name;
}

TEST(NibValuesTest, ExtensionsAddPropertiesToPlatformClasses) {
  registerUIKitClasses();
  // The extension is added on UIView yet set through a UILabel, so a property added to a base
  // class reaches its subclasses; the setter returns an empty string to accept a value and a
  // message to refuse it.
  extendClass(UIView::staticClassInfo())
      .property("testBorderWidth", [](NSObject& self, const json& v) -> std::string {
        auto n = NibValues::number(v);
        if (!n) return "expected a number";
        static_cast<UIView&>(self).layer()->setBorderWidth(*n);
        return {};
      });
  auto label = std::make_shared<UILabel>();
  EXPECT_EQ(label->setValueForKey("testBorderWidth", 2), "");
  EXPECT_EQ(label->layer()->borderWidth(), 2);
}
