#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/runtime/NSObject.h"

namespace {
class Widget : public NSObject {
  KB_DECLARE_CLASS(Widget)

 public:
  int size = 0;
  std::string title;
  std::weak_ptr<NSObject> anyOutlet;
  std::vector<std::string> log;
  void tapped(const NSObjectPtr& sender) { log.push_back(sender ? sender->className() : "nil"); }
};

class FancyWidget : public Widget {
  KB_DECLARE_CLASS(FancyWidget)

 public:
  std::weak_ptr<Widget> partner;
};

KB_DEFINE_CLASS(Widget, NSObject, [](ClassInfo& c) {
  c.property(
       "size",
       [](NSObject& o, const nlohmann::json& v) -> std::string {
         if (!v.is_number_integer()) return "expected an integer";
         static_cast<Widget&>(o).size = v.get<int>();
         return {};
       },
       [](const NSObject& o) -> nlohmann::json { return static_cast<const Widget&>(o).size; })
      .property("title",
                [](NSObject& o, const nlohmann::json& v) -> std::string {
                  if (!v.is_string()) return "expected a string";
                  static_cast<Widget&>(o).title = v.get<std::string>();
                  return {};
                })
      .weakOutlet("anyOutlet", &Widget::anyOutlet)
      .selector("tapped:", &Widget::tapped);
})

KB_DEFINE_CLASS(FancyWidget, Widget,
                [](ClassInfo& c) { c.weakOutlet("partner", &FancyWidget::partner); })
}  // namespace

TEST(NSObjectTest, RegistryCreatesClassesByNameAndSubclassesInheritTables) {
  FancyWidget::staticClassInfo();
  auto obj = ClassRegistry::shared().create("FancyWidget");
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->className(), "FancyWidget");
  EXPECT_TRUE(obj->classInfo().isKindOf(Widget::staticClassInfo()));
  EXPECT_FALSE(Widget::staticClassInfo().isKindOf(FancyWidget::staticClassInfo()));
  EXPECT_EQ(ClassRegistry::shared().create("NoSuchClass"), nullptr);

  EXPECT_EQ(obj->setValueForKey("size", 7), "");
  EXPECT_EQ(obj->valueForKey("size"), nlohmann::json(7));
  EXPECT_EQ(obj->setValueForKey("title", "Hi"), "");
  EXPECT_EQ(static_cast<Widget&>(*obj).title, "Hi");
  EXPECT_FALSE(obj->valueForKey("title").has_value());  // write-only
}

TEST(NSObjectTest, UnknownNamesAndWrongTypesAreReportedNotApplied) {
  auto w = std::make_shared<FancyWidget>();
  EXPECT_EQ(w->setValueForKey("colour", 1), "class FancyWidget has no property 'colour'");
  EXPECT_EQ(w->setValueForKey("size", "big"),
            "property 'size' of FancyWidget: expected an integer");
  EXPECT_EQ(w->size, 0);
  EXPECT_EQ(w->setOutlet("nothing", w), "class FancyWidget has no outlet 'nothing'");
  auto plain = std::make_shared<NSObject>();
  EXPECT_NE(w->setOutlet("partner", plain), "");  // an NSObject is not a Widget
  EXPECT_TRUE(w->partner.expired());
  EXPECT_FALSE(w->performAction("missing:", nullptr));
  EXPECT_FALSE(w->respondsToSelector("missing:"));
}

TEST(NSObjectTest, OutletsAreWeakAndActionsReachTheTarget) {
  auto w = std::make_shared<FancyWidget>();
  {
    auto partner = std::make_shared<Widget>();
    EXPECT_EQ(w->setOutlet("partner", partner), "");
    EXPECT_EQ(w->partner.lock(), partner);
    EXPECT_EQ(w->outletValue("partner"), partner);
  }
  EXPECT_TRUE(w->partner.expired());
  EXPECT_EQ(w->outletValue("partner"), nullptr);
  EXPECT_EQ(w->outletValue("nothing"), nullptr);
  EXPECT_EQ(w->classInfo().outletNames(), (std::vector<std::string>{"anyOutlet", "partner"}));

  auto sender = std::make_shared<Widget>();
  EXPECT_TRUE(w->respondsToSelector("tapped:"));
  EXPECT_TRUE(w->performAction("tapped:", sender));
  EXPECT_TRUE(w->performAction("tapped:", nullptr));
  EXPECT_EQ(w->log, (std::vector<std::string>{"Widget", "nil"}));
}

TEST(NSObjectTest, AssociatedValuesAreKeyedByAddressAndTyped) {
  static const char kMargin = 0;
  static const char kOther = 0;
  auto a = std::make_shared<Widget>();
  auto b = std::make_shared<Widget>();
  EXPECT_FALSE(a->associated<double>(&kMargin).has_value());
  a->setAssociatedValue(&kMargin, 2.5);
  EXPECT_EQ(a->associated<double>(&kMargin), 2.5);
  EXPECT_FALSE(a->associated<int>(&kMargin).has_value());  // stored as double
  EXPECT_FALSE(a->associated<double>(&kOther).has_value());
  EXPECT_FALSE(b->associated<double>(&kMargin).has_value());
  a->setAssociatedValue(&kMargin, std::any());
  EXPECT_FALSE(a->associated<double>(&kMargin).has_value());
}
