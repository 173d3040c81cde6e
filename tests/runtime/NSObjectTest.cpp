/*
 * Exercises the runtime's class registry, key-value properties, outlets, selectors and associated
 * values through three small classes. Widget's setup lambda registers an integer property with a
 * setter and getter, a write-only string property, a one-argument selector and one outlet.
 * FancyWidget adds two outlets to the one it inherits, and Holder has one strong outlet. The tests
 * reach all of these by name, as a nib or host would, and check both the successful paths and the
 * exact error strings returned for unknown names or wrong types.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/runtime/NSObject.h"
#include "platform/runtime/Outlet.h"

namespace {
// Each X(type, name) entry gives the class an outlet accepts and its member name; anyOutlet takes
// any NSObject, as the later test that stores a plain NSObject in it shows.
#define WIDGET_OUTLETS(X) X(NSObject, anyOutlet)

class Widget : public NSObject {
  KB_DECLARE_CLASS(Widget)

 public:
  // Starts at 0, so the test can see that a refused write leaves it unchanged.
  int size = 0;
  std::string title;
  KB_OUTLETS(Widget, WIDGET_OUTLETS)
  std::vector<std::string> log;
  // Appends the sender's class name, or "nil" for a null sender, so a test can check which action
  // calls arrived and in what order.
  void tapped(const NSObjectPtr& sender) { log.push_back(sender ? sender->className() : "nil"); }
};

// An outlet is named after its member, without the trailing underscore of a private one.
#define FANCY_WIDGET_OUTLETS(X) \
  X(Widget, partner)            \
  X(NSObject, secret_)

class FancyWidget : public Widget {
  KB_DECLARE_CLASS(FancyWidget)

 public:
  KB_OUTLETS(FancyWidget, FANCY_WIDGET_OUTLETS)
};

// Made and kept by its owner; the runtime still reads and writes it by name.
#define HOLDER_OUTLETS(X) X(Widget, widget)

class Holder : public NSObject {
  KB_DECLARE_CLASS(Holder)

 public:
  KB_STRONG_OUTLETS(Holder, HOLDER_OUTLETS)
};

KB_DEFINE_CLASS(Widget, NSObject, [](ClassInfo& c) {
  // A setter returns an empty string on success, or a message that setValueForKey reports after a
  // prefix, giving for example "property 'size' of FancyWidget: expected an integer".
  c.property(
       "size",
       [](NSObject& o, const nlohmann::json& v) -> std::string {
         // The type is checked before assigning, so a rejected value leaves size as it was.
         if (!v.is_number_integer()) return "expected an integer";
         static_cast<Widget&>(o).size = v.get<int>();
         return {};
       },
       [](const NSObject& o) -> nlohmann::json { return static_cast<const Widget&>(o).size; })
      .property("title",
                [](NSObject& o, const nlohmann::json& v) -> std::string {
                  // No getter is passed for title, so valueForKey("title") returns an empty
                  // optional.
                  if (!v.is_string()) return "expected a string";
                  static_cast<Widget&>(o).title = v.get<std::string>();
                  return {};
                })
      .selector("tapped:", &Widget::tapped);
  // Registers the outlets from WIDGET_OUTLETS on this ClassInfo; FancyWidget and Holder do the
  // same with their own lists, and FancyWidget still reaches the inherited anyOutlet.
  registerOutlets(c);
})

KB_DEFINE_CLASS(FancyWidget, Widget, [](ClassInfo& c) { registerOutlets(c); })
KB_DEFINE_CLASS(Holder, NSObject, [](ClassInfo& c) { registerOutlets(c); })
}  // namespace

TEST(NSObjectTest, RegistryCreatesClassesByNameAndSubclassesInheritTables) {
  // Called before create(), so FancyWidget's class info is built before the registry is asked for
  // it by name.
  FancyWidget::staticClassInfo();
  auto obj = ClassRegistry::shared().create("FancyWidget");
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->className(), "FancyWidget");
  EXPECT_TRUE(obj->classInfo().isKindOf(Widget::staticClassInfo()));
  // isKindOf only goes from subclass to parent, not the other way round.
  EXPECT_FALSE(Widget::staticClassInfo().isKindOf(FancyWidget::staticClassInfo()));
  // An unknown class name gives null, not an exception.
  EXPECT_EQ(ClassRegistry::shared().create("NoSuchClass"), nullptr);

  EXPECT_EQ(obj->setValueForKey("size", 7), "");
  EXPECT_EQ(obj->valueForKey("size"), nlohmann::json(7));
  EXPECT_EQ(obj->setValueForKey("title", "Hi"), "");
  EXPECT_EQ(static_cast<Widget&>(*obj).title, "Hi");
  EXPECT_FALSE(obj->valueForKey("title").has_value());  // write-only
}

TEST(NSObjectTest, UnknownNamesAndWrongTypesAreReportedNotApplied) {
  auto w = std::make_shared<FancyWidget>();
  // Failures come back as strings naming the class and the key; an empty string means success.
  EXPECT_EQ(w->setValueForKey("colour", 1), "class FancyWidget has no property 'colour'");
  EXPECT_EQ(w->setValueForKey("size", "big"),
            "property 'size' of FancyWidget: expected an integer");
  EXPECT_EQ(w->size, 0);
  EXPECT_EQ(w->setOutlet("nothing", w), "class FancyWidget has no outlet 'nothing'");
  // An object of the wrong kind is refused, naming what it is, and the outlet keeps its value.
  auto plain = std::make_shared<NSObject>();
  auto partner = std::make_shared<Widget>();
  EXPECT_EQ(w->setOutlet("partner", plain), "outlet 'partner' cannot hold a NSObject");
  EXPECT_FALSE(w->partner.lock());
  EXPECT_EQ(w->setOutlet("partner", partner), "");
  // A refused assignment after a good one keeps the earlier Widget in the outlet.
  EXPECT_EQ(w->setOutlet("partner", plain), "outlet 'partner' cannot hold a NSObject");
  EXPECT_EQ(w->partner.lock(), partner);
  auto holder = std::make_shared<Holder>();
  // A strong outlet checks the kind of object too, and stays empty when it refuses one.
  EXPECT_EQ(holder->setOutlet("widget", plain), "outlet 'widget' cannot hold a NSObject");
  EXPECT_FALSE(holder->widget);
  // An unknown selector makes performAction return false rather than stop the program.
  EXPECT_FALSE(w->performAction("missing:", nullptr));
  EXPECT_FALSE(w->respondsToSelector("missing:"));
}

TEST(NSObjectTest, OutletsAreWeakAndActionsReachTheTarget) {
  auto w = std::make_shared<FancyWidget>();
  {
    auto partner = std::make_shared<Widget>();
    EXPECT_EQ(w->setOutlet("partner", partner), "");
    EXPECT_EQ(w->partner.lock(), partner);
    EXPECT_EQ(w->partner.get(), partner);
    // get(), lock(), the arrow and the star all reach the same connected object.
    EXPECT_EQ(&*w->partner, partner.get());
    EXPECT_TRUE(w->partner.is(*partner));
    // is() compares identity with the given object, so the owner itself does not match.
    EXPECT_FALSE(w->partner.is(w.get()));
    EXPECT_EQ(w->outletValue("partner"), partner);
  }
  // Weak: the outlet does not keep what it points at.
  EXPECT_FALSE(w->partner.lock());
  // Once the only shared_ptr to the partner is gone, reading the outlet by name gives null too.
  EXPECT_EQ(w->outletValue("partner"), nullptr);
  EXPECT_EQ(w->outletValue("nothing"), nullptr);
  // secret_ is listed without its trailing underscore.
  EXPECT_EQ(w->classInfo().outletNames(),
            (std::vector<std::string>{"anyOutlet", "partner", "secret"}));
  EXPECT_EQ(w->partner.name(), "partner");
  EXPECT_EQ(w->secret_.name(), "secret");

  auto secret = std::make_shared<NSObject>();
  EXPECT_EQ(w->setOutlet("secret", secret), "");
  EXPECT_EQ(w->secret_.lock(), secret);
  // Only the outlet name is accepted, never the member name with its underscore.
  EXPECT_EQ(w->setOutlet("secret_", secret), "class FancyWidget has no outlet 'secret_'");
  EXPECT_EQ(w->setOutlet("anyOutlet", secret), "");  // inherited
  EXPECT_EQ(w->anyOutlet.lock(), secret);

  // Strong: the holder keeps it.
  auto holder = std::make_shared<Holder>();
  // The temporary Widget is owned only by the holder, so it survives only because this outlet is
  // strong.
  EXPECT_EQ(holder->setOutlet("widget", std::make_shared<Widget>()), "");
  ASSERT_TRUE(holder->widget);
  EXPECT_EQ(holder->outletValue("widget"), holder->widget);
  // Setting nullptr clears a strong outlet and releases what it held.
  EXPECT_EQ(holder->setOutlet("widget", nullptr), "");
  EXPECT_FALSE(holder->widget);

  auto sender = std::make_shared<Widget>();
  EXPECT_TRUE(w->respondsToSelector("tapped:"));
  EXPECT_TRUE(w->performAction("tapped:", sender));
  EXPECT_TRUE(w->performAction("tapped:", nullptr));
  // One entry per performAction, in call order: the sender's class, then "nil" for the null
  // sender.
  EXPECT_EQ(w->log, (std::vector<std::string>{"Widget", "nil"}));
}

TEST(NSObjectTest, ActingOnAnUnsetOutletStopsNamingTheClassAndTheOutlet) {
  auto w = std::make_shared<FancyWidget>();
  // EXPECT_DEATH runs the statement in a child process and matches its second argument, a regular
  // expression, against what the child writes to standard error.
  EXPECT_DEATH((void)w->partner.get(), "FancyWidget: outlet 'partner' is not connected");
  EXPECT_DEATH((void)w->partner->size, "FancyWidget: outlet 'partner' is not connected");
  EXPECT_DEATH((void)w->secret_.get(), "FancyWidget: outlet 'secret' is not connected");
  // Named by the class that declares it.
  EXPECT_DEATH((void)*w->anyOutlet, "Fatal error: Widget: outlet 'anyOutlet' is not connected");
  // Asking whether it is set is no error.
  EXPECT_FALSE(w->partner.lock());
  // lock() and is() only ask whether the outlet is connected, so an unset outlet gives false here
  // instead of stopping the program.
  EXPECT_FALSE(w->partner.is(w.get()));
}

TEST(NSObjectTest, AssociatedValuesAreKeyedByAddressAndTyped) {
  // The keys are the addresses of these two statics, which differ even though both chars hold the
  // same value.
  static const char kMargin = 0;
  static const char kOther = 0;
  auto a = std::make_shared<Widget>();
  auto b = std::make_shared<Widget>();
  EXPECT_FALSE(a->associated<double>(&kMargin).has_value());
  a->setAssociatedValue(&kMargin, 2.5);
  EXPECT_EQ(a->associated<double>(&kMargin), 2.5);
  // Lookup is typed: a value stored as double is not returned as int.
  EXPECT_FALSE(a->associated<int>(&kMargin).has_value());  // stored as double
  EXPECT_FALSE(a->associated<double>(&kOther).has_value());
  // Associated values belong to one object; b shares nothing with a.
  EXPECT_FALSE(b->associated<double>(&kMargin).has_value());
  // Storing an empty std::any removes the value.
  a->setAssociatedValue(&kMargin, std::any());
  EXPECT_FALSE(a->associated<double>(&kMargin).has_value());
}
