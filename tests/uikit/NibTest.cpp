/*
 * Loads nibs, the NibFeatures nib from the test resources and small JSON nibs written into a
 * TempDir, through UINib::nibWithNibName and instantiateWithOwner, and checks the objects, view
 * tree, properties, constraints, outlets and actions it produces. Two registered classes serve as
 * probes: NibTestOwner stands in for the File's Owner and records taps, while NibTestView records
 * the order its properties are set in, the bounds width at one of them, and the order of
 * awakeFromNib calls in a shared log. The NibTest fixture touches each class's staticClassInfo
 * before any nib names it and clears that log. NibErrorTest feeds each BrokenNib to a death test
 * that expects the process to stop naming the nib and the fault.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/NibValues.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIStackView.h"
#include "tests/uikit/UIKitTestSupport.h"

namespace {

// A function-local static shared by every NibTestView; it grows across loads, which is why SetUp
// clears it.
std::vector<std::string>& awakeLog() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace

// Each X(type, name) entry becomes an outlet through KB_OUTLETS; the tests read the outlets with
// lock(), getting null when one was never connected.
#define NIB_TEST_OWNER_OUTLETS(X) \
  X(UIView, rootView)             \
  X(UILabel, titleLabel)          \
  X(NSLayoutConstraint, widthConstraint)

// The File's Owner of the test nib.
class NibTestOwner : public NSObject {
  KB_DECLARE_CLASS(NibTestOwner)

 public:
  // Reachable from a nib only because it is registered under the selector name "buttonTapped:"
  // below.
  void buttonTapped(const NSObjectPtr& sender) { taps.push_back(sender); }

  KB_OUTLETS(NibTestOwner, NIB_TEST_OWNER_OUTLETS)
  std::vector<NSObjectPtr> taps;
};

// Without the outlet registration and the selector, nibs naming rootView or buttonTapped: would
// stop with the "no outlet" or "does not respond" faults tested below.
KB_DEFINE_CLASS(NibTestOwner, NSObject, [](ClassInfo& c) {
  registerOutlets(c);
  c.selector("buttonTapped:", &NibTestOwner::buttonTapped);
})

#define NIB_TEST_VIEW_OUTLETS(X) \
  X(UIButton, button)            \
  X(UIStackView, stack)          \
  X(NSObject, partner)

// A view whose properties record the order they are set in and whose awakeFromNib records the
// order of waking and whether its outlets were connected by then.
class NibTestView : public UIView {
  KB_DECLARE_CLASS(NibTestView)

 public:
  // Records whether the button outlet was already set when woken, which shows that outlets are
  // connected before any object wakes.
  void awakeFromNib() override {
    awakeLog().push_back(caption);
    buttonConnectedAtAwake = button.lock() != nullptr;
  }
  void viewAction(const NSObjectPtr& sender) { actions.push_back(sender); }

  // caption is set by the nib property of that name; propertyLog lists setter calls in call order;
  // widthWhenRecorded stays -1 until the recordWidth property is applied.
  KB_OUTLETS(NibTestView, NIB_TEST_VIEW_OUTLETS)
  std::string caption;
  std::vector<std::string> propertyLog;
  CGFloat widthWhenRecorded = -1;
  bool buttonConnectedAtAwake = false;
  std::vector<NSObjectPtr> actions;
};

namespace {
// Each binding pairs a value parser with a short description of the expected kind, and a setter.
// zeta and recordWidth only log, and recordWidth also samples the bounds width, so the log shows
// the order the nib applies properties in, not the order they are bound here.
void registerNibTestView(ClassInfo& c) {
  NibTestView::registerOutlets(c);
  c.selector("viewAction:", &NibTestView::viewAction);
  NibValues::bind<NibTestView, std::string>(
      c, "caption", NibValues::simple<std::string>(&NibValues::string, "a string"),
      [](NibTestView& v, const std::string& s) {
        v.caption = s;
        v.propertyLog.push_back("caption");
      });
  NibValues::bind<NibTestView, std::string>(
      c, "zeta", NibValues::simple<std::string>(&NibValues::string, "a string"),
      [](NibTestView& v, const std::string&) { v.propertyLog.push_back("zeta"); });
  NibValues::bind<NibTestView, bool>(c, "recordWidth",
                                     NibValues::simple<bool>(&NibValues::boolean, "a boolean"),
                                     [](NibTestView& v, const bool&) {
                                       v.widthWhenRecorded = v.bounds().size.width;
                                       v.propertyLog.push_back("recordWidth");
                                     });
}
}  // namespace

KB_DEFINE_CLASS(NibTestView, UIView, registerNibTestView)

// Registered, but without a way to make one from nothing.
class NibAbstractThing : public NSObject {
  // No default constructor: the class is known to the registry by name, but a nib has nothing to
  // construct it with.
  KB_DECLARE_CLASS(NibAbstractThing)

 public:
  explicit NibAbstractThing(int) {}
};

KB_DEFINE_ABSTRACT_CLASS(NibAbstractThing, NSObject, [](ClassInfo&) {})

namespace {

// Resources sit under the source tree at KB_TEST_SOURCE_DIR, so tests do not depend on the working
// directory.
Bundle testBundle() {
  return Bundle(std::filesystem::path(KB_TEST_SOURCE_DIR) / "resources");
}

class NibTest : public ::testing::Test {
 protected:
  // Touching the class info before loading makes sure the three test classes are registered by the
  // time a nib names them.
  void SetUp() override {
    (void)NibTestOwner::staticClassInfo();
    (void)NibTestView::staticClassInfo();
    (void)NibAbstractThing::staticClassInfo();
    awakeLog().clear();
  }

  // Returns the nib's top-level objects in document order, connected to this fixture's owner.
  std::vector<NSObjectPtr> loadFeatures() {
    Bundle bundle = testBundle();
    return UINib::nibWithNibName("NibFeatures", bundle)->instantiateWithOwner(owner);
  }

  // Yields null on a type mismatch, so the tests assert before using the result.
  template <class T>
  static std::shared_ptr<T> as(const NSObjectPtr& object) {
    return std::dynamic_pointer_cast<T>(object);
  }

  std::shared_ptr<NibTestOwner> owner = std::make_shared<NibTestOwner>();
};

// Two top-level objects: the root and a second view captioned "Second". The root holds four
// subviews in document order, its stack arranges A and B, and A has its own subview A1.
TEST_F(NibTest, CreatesTopLevelObjectsThroughTheRegistryAndBuildsTheViewTree) {
  auto objects = loadFeatures();
  ASSERT_EQ(objects.size(), 2u);
  auto root = as<NibTestView>(objects[0]);
  auto second = as<NibTestView>(objects[1]);
  ASSERT_TRUE(root && second);
  EXPECT_EQ(second->caption, "Second");

  const auto& subviews = root->subviews();
  ASSERT_EQ(subviews.size(), 4u);
  EXPECT_EQ(subviews[0]->className(), "UILabel");
  EXPECT_EQ(subviews[1]->className(), "UIStackView");
  EXPECT_EQ(subviews[2]->className(), "UIButton");
  EXPECT_EQ(subviews[3]->className(), "UIView");

  auto stack = as<UIStackView>(subviews[1]);
  auto arranged = stack->arrangedSubviews();
  ASSERT_EQ(arranged.size(), 2u);
  EXPECT_EQ(as<NibTestView>(arranged[0])->caption, "A");
  EXPECT_EQ(as<NibTestView>(arranged[1])->caption, "B");
  ASSERT_EQ(arranged[0]->subviews().size(), 1u);
  EXPECT_EQ(as<NibTestView>(arranged[0]->subviews()[0])->caption, "A1");
}

// The frame is applied before any other property, which is why recordWidth already sees a width of
// 300; the rest follow the document order zeta, recordWidth, caption. The colour carries an alpha
// of 128 / 255.
TEST_F(NibTest, SetsPropertiesFrameFirstThenInDocumentOrder) {
  auto root = as<NibTestView>(loadFeatures()[0]);
  EXPECT_EQ(root->propertyLog, (std::vector<std::string>{"zeta", "recordWidth", "caption"}));
  EXPECT_DOUBLE_EQ(root->widthWhenRecorded, 300);
  EXPECT_DOUBLE_EQ(root->alpha(), 0.5);
  EXPECT_EQ(root->tag(), 7);
  ASSERT_TRUE(root->backgroundColor());
  EXPECT_TRUE(root->backgroundColor()->isEqual(*UIColor::colorWithRed(1, 0, 0, 128.0 / 255)));

  auto label = as<UILabel>(root->subviews()[0]);
  EXPECT_EQ(label->text(), std::optional<std::string>("Title"));
  EXPECT_TRUE(label->textColor()->isEqual(*UIColor::whiteColor()));
  auto button = as<UIButton>(root->subviews()[2]);
  EXPECT_EQ(button->titleForState(UIControlStateNormal), std::optional<std::string>("Apply"));
  EXPECT_TRUE(
      as<NibTestView>(as<UIStackView>(root->subviews()[1])->arrangedSubviews()[1])->isHidden());
}

// A view stops translating its mask when a nib constraint names it, as item or as relatedTo; the
// label is named by none, and free keeps whatever its own property says.
TEST_F(NibTest, ConstraintsAreActivatedAndStopTheirViewsTranslatingTheMask) {
  auto root = as<NibTestView>(loadFeatures()[0]);
  auto label = root->subviews()[0];
  auto stack = root->subviews()[1];
  auto button = root->subviews()[2];
  auto free = root->subviews()[3];

  EXPECT_TRUE(label->translatesAutoresizingMaskIntoConstraints()) << "no constraint names it";
  EXPECT_FALSE(button->translatesAutoresizingMaskIntoConstraints());
  EXPECT_FALSE(stack->translatesAutoresizingMaskIntoConstraints());
  EXPECT_FALSE(root->translatesAutoresizingMaskIntoConstraints()) << "named as relatedTo";
  EXPECT_TRUE(free->translatesAutoresizingMaskIntoConstraints()) << "its property decides";

  auto owned = owner->widthConstraint.lock();
  ASSERT_TRUE(owned);
  EXPECT_TRUE(owned->isActive());
  EXPECT_EQ(owned->identifier(), "buttonWidth");
  EXPECT_EQ(owned->firstItem(), button);
  EXPECT_DOUBLE_EQ(owned->constant(), 50);

  std::vector<NSLayoutConstraintPtr> heights;
  for (const auto& c : button->affectingConstraints()) {
    if (c->firstAttribute() == NSLayoutAttribute::height) heights.push_back(c);
  }
  ASSERT_EQ(heights.size(), 1u);
  // The nib gives this height a priority of 999 instead of required.
  EXPECT_FLOAT_EQ(heights[0]->priority(), 999);

  root->layoutIfNeeded();
  // The button's right edge is held at 240 + 50 = 290; raising the width constant to 70 moves x to
  // 290 - 70 = 220.
  EXPECT_EQ(button->frame(), CGRect(CGPoint{240, 20}, CGSize{50, 30}));
  EXPECT_EQ(stack->frame(), CGRect(CGPoint{10, 35}, CGSize{80, 100}));

  owned->setConstant(70);
  root->layoutIfNeeded();
  EXPECT_EQ(button->frame(), CGRect(CGPoint{220, 20}, CGSize{70, 30}));
}

// Outlets go both ways: owner to nib objects, object to object, and an object back to the owner,
// as the second view's partner shows.
TEST_F(NibTest, ConnectsOutletsOfTheOwnerAndOfObjects) {
  auto objects = loadFeatures();
  auto root = as<NibTestView>(objects[0]);
  auto second = as<NibTestView>(objects[1]);
  EXPECT_EQ(owner->rootView.lock(), root);
  EXPECT_EQ(owner->titleLabel.lock(), root->subviews()[0]);
  EXPECT_EQ(root->button.lock(), root->subviews()[2]);
  EXPECT_EQ(root->stack.lock(), root->subviews()[1]);
  EXPECT_EQ(root->partner.lock(), second);
  EXPECT_EQ(second->partner.lock(), owner);
}

// touchUpInside reaches only the owner's buttonTapped:; touchDown and touchUpOutside reach only
// the root's viewAction:, each once.
TEST_F(NibTest, WiresActionsThroughTargetAction) {
  auto root = as<NibTestView>(loadFeatures()[0]);
  auto button = as<UIButton>(root->subviews()[2]);

  button->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_EQ(owner->taps.size(), 1u);
  EXPECT_EQ(owner->taps[0], button);
  EXPECT_TRUE(root->actions.empty());

  button->sendActionsForControlEvents(UIControlEventTouchDown);
  button->sendActionsForControlEvents(UIControlEventTouchUpOutside);
  EXPECT_EQ(root->actions.size(), 2u);
  EXPECT_EQ(owner->taps.size(), 1u);
}

// A1 before A, and A and B before Root, show depth-first waking with children first; Second, the
// later top-level object, wakes last.
TEST_F(NibTest, AwakesChildrenBeforeParentsAfterEverythingIsConnected) {
  auto root = as<NibTestView>(loadFeatures()[0]);
  EXPECT_EQ(awakeLog(), (std::vector<std::string>{"A1", "A", "B", "Root", "Second"}));
  EXPECT_TRUE(root->buttonConnectedAtAwake);
}

// The second load reassigns the shared owner's outlets to its own objects, while the first tree's
// own outlets still point into the first tree.
TEST_F(NibTest, EachInstantiationMakesFreshObjects) {
  auto nib = UINib::nibWithNibName("NibFeatures", testBundle());
  auto first = nib->instantiateWithOwner(owner);
  auto second = nib->instantiateWithOwner(owner);
  EXPECT_NE(first[0], second[0]);
  EXPECT_EQ(owner->rootView.lock(), second[0]);
  EXPECT_EQ(as<NibTestView>(first[0])->button.lock(), first[0]->sharedAs<UIView>()->subviews()[2]);
}

// The map given to instantiateWithOwner lets a nib name objects it does not create by id; a null
// owner is accepted because this nib names no owner outlet.
TEST_F(NibTest, ExternalObjectsCanBeNamedByTheirIds) {
  TempDir dir;
  dir.write("External.nib.json", R"({
    "objects": [{"class": "NibTestView", "id": "view"}],
    "outlets": [{"source": "view", "name": "partner", "destination": "shared"}]
  })");
  auto shared = std::make_shared<NSObject>();
  auto objects = UINib::nibWithNibName("External", Bundle(dir.path()))
                     ->instantiateWithOwner(nullptr, {{"shared", shared}});
  EXPECT_EQ(as<NibTestView>(objects[0])->partner.lock(), shared);
}

// Every fault of a nib stops the process with a message naming the nib and the culprit.
struct BrokenNib {
  // name is the readable case name and becomes the test's suffix; text is the nib's JSON; message
  // is a regular expression fragment, so parentheses in it are escaped.
  const char* name;
  const char* text;
  const char* message;
};

// Derives from NibTest so the test classes are registered before each broken nib is loaded.
class NibErrorTest : public NibTest, public ::testing::WithParamInterface<BrokenNib> {};

// The regular expression requires the nib's name first and the fault's fragment after it, with
// anything in between.
TEST_P(NibErrorTest, StopsTheProcessNamingTheNibAndTheName) {
  const BrokenNib& broken = GetParam();
  TempDir dir;
  dir.write("Broken.nib.json", broken.text);
  Bundle bundle(dir.path());
  auto owner = std::make_shared<NibTestOwner>();
  EXPECT_DEATH(UINib::nibWithNibName("Broken", bundle)->instantiateWithOwner(owner),
               std::string("nib 'Broken'.*") + broken.message);
}

constexpr const char* kView = R"({"class": "NibTestView", "id": "view"})";

// Wraps a one-view objects array around rest, e.g. rest ", \"outlets\": []" gives {"objects":
// [kView], "outlets": []}.
std::string withView(const std::string& rest) {
  return std::string(R"({"objects": [)") + kView + "]" + rest + "}";
}

// Each nib below is otherwise valid and carries exactly one fault: an unknown or mistyped outlet,
// selector, event, constraint field, or an id used twice or reserved.
const std::string kUnknownOutlet =
    withView(R"(, "outlets": [{"source": "view", "name": "noSuchOutlet", "destination": "view"}])");
const std::string kUnknownOwnerOutlet =
    withView(R"(, "outlets": [{"source": "owner", "name": "ghostOutlet", "destination": "view"}])");
const std::string kWrongOutletKind =
    withView(R"(, "outlets": [{"source": "view", "name": "button", "destination": "view"}])");
const std::string kUnknownDestination =
    withView(R"(, "outlets": [{"source": "view", "name": "partner", "destination": "ghost"}])");
const std::string kUnknownSelector = R"({"objects": [{"class": "UIButton", "id": "b"}],
  "actions": [{"control": "b", "event": "touchUpInside", "target": "owner",
               "selector": "noSuchAction:"}]})";
const std::string kUnknownEvent = R"({"objects": [{"class": "UIButton", "id": "b"}],
  "actions": [{"control": "b", "event": "touchSideways", "target": "owner",
               "selector": "buttonTapped:"}]})";
const std::string kActionOnView =
    withView(R"(, "actions": [{"control": "view", "event": "touchUpInside", "target": "owner",
               "selector": "buttonTapped:"}])");
const std::string kUnknownConstraintItem =
    withView(R"(, "constraints": [{"item": "ghost", "attribute": "width", "constant": 1}])");
const std::string kUnknownAttribute =
    withView(R"(, "constraints": [{"item": "view", "attribute": "girth", "constant": 1}])");
const std::string kUnknownRelation =
    withView(R"(, "constraints": [{"item": "view", "attribute": "width", "relation": "about"}])");
const std::string kRelatedAttributeAlone = withView(
    R"(, "constraints": [{"item": "view", "attribute": "width", "relatedAttribute": "height"}])");
const std::string kDuplicateId =
    R"({"objects": [{"class": "UIView", "id": "twin"}, {"class": "UIView", "id": "twin"}]})";
const std::string kReservedId = R"({"objects": [{"class": "UIView", "id": "owner"}]})";

// Builds depth views, each the sole subview of the one before, around a final leaf: depth 2 gives
// a root, a child and a grandchild, so walking first subviews from the root takes depth steps.
std::string nestedSubviews(int depth) {
  std::string text = R"({"objects": [)";
  for (int i = 0; i < depth; ++i) text += R"({"class": "UIView", "subviews": [)";
  text += R"({"class": "UIView"})";
  for (int i = 0; i < depth; ++i) text += "]}";
  return text + "]}";
}
// 60 levels is refused with the same message that 20000 gets, while 45 levels loads in the test
// below, so the bound is met somewhere between those two depths.
const std::string kDeepTree = nestedSubviews(60);
const std::string kVeryDeepTree = nestedSubviews(20000);
// A property value of 5000 nested arrays hits the same depth limit even though no view is nested.
const std::string kDeepProperty = R"({"objects": [{"class": "UIView", "properties": {"tag": )" +
                                  std::string(5000, '[') + std::string(5000, ']') + "}}]}";

const BrokenNib kBrokenNibs[] = {
    {"nested too deeply", kDeepTree.c_str(), "nested deeper than 100 levels"},
    {"twenty thousand nested subviews", kVeryDeepTree.c_str(), "nested deeper than 100 levels"},
    {"deeply nested property value", kDeepProperty.c_str(), "nested deeper than 100 levels"},
    {"unknown class", R"({"objects": [{"class": "NoSuchView"}]})", "unknown class 'NoSuchView'"},
    {"class that cannot be made", R"({"objects": [{"class": "NibAbstractThing"}]})",
     "class 'NibAbstractThing' cannot be created by a nib"},
    {"unknown property", R"({"objects": [{"class": "UIView", "properties": {"girth": 3}}]})",
     "no property 'girth'"},
    {"property of the wrong kind",
     R"({"objects": [{"class": "UIView", "id": "v", "properties": {"hidden": "perhaps"}}]})",
     "object 'v'.*property 'hidden'"},
    {"unknown outlet", kUnknownOutlet.c_str(), "no outlet 'noSuchOutlet'"},
    {"unknown outlet of the owner", kUnknownOwnerOutlet.c_str(), "no outlet 'ghostOutlet'"},
    {"outlet of the wrong kind", kWrongOutletKind.c_str(), "outlet 'button' cannot hold"},
    {"unknown outlet destination", kUnknownDestination.c_str(), "unknown id 'ghost'"},
    {"unknown selector", kUnknownSelector.c_str(), "does not respond to 'noSuchAction:'"},
    {"unknown event", kUnknownEvent.c_str(), "unknown event \"touchSideways\""},
    {"action on a non-control", kActionOnView.c_str(), "'view', which is not a control"},
    {"unknown constraint item", kUnknownConstraintItem.c_str(), "unknown id 'ghost'"},
    {"unknown attribute", kUnknownAttribute.c_str(), "unknown attribute 'girth'"},
    {"unknown relation", kUnknownRelation.c_str(), "unknown relation 'about'"},
    {"related attribute alone", kRelatedAttributeAlone.c_str(),
     "relatedAttribute but no relatedTo"},
    {"duplicate id", kDuplicateId.c_str(), "id 'twin' is used twice"},
    {"reserved id", kReservedId.c_str(), "id 'owner' is reserved"},
    {"malformed JSON", R"({"objects": [)", "not valid JSON"},
    {"not an object", R"([1, 2])", "not a JSON object"},
    {"no objects", R"({"outlets": []})", "has no 'objects'"},
    {"unknown top-level key", R"({"objects": [], "outlet": []})", "unknown top-level key 'outlet'"},
    {"unknown object key", R"({"objects": [{"class": "UIView", "subview": []}]})",
     "unknown key 'subview'"},
    {"no class", R"({"objects": [{"id": "x"}]})", "object 'x' has no 'class'"},
    {"subviews of a non-view",
     R"({"objects": [{"class": "NSObject", "id": "o", "subviews": [{"class": "UIView"}]}]})",
     "'o' \\(NSObject\\) has subviews but is not a view"},
    {"arranged subviews of a non-stack",
     R"({"objects": [{"class": "UIView", "id": "v", "arrangedSubviews": []}]})",
     "has arrangedSubviews but is not a stack view"},
    {"subview that is not a view",
     R"({"objects": [{"class": "UIView", "subviews": [{"class": "NSObject", "id": "n"}]}]})",
     "'n' \\(NSObject\\) in .* is not a view"},
};

// Test names may hold only letters, digits and underscores, so every other character of the
// readable name becomes '_', e.g. "unknown class" becomes unknown_class.
INSTANTIATE_TEST_SUITE_P(Faults, NibErrorTest, ::testing::ValuesIn(kBrokenNibs),
                         [](const ::testing::TestParamInfo<BrokenNib>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// 45 nested levels lie inside the bound, and every level arrives as a subview: the walk from the
// root counts exactly 45.
TEST_F(NibTest, ATreeNestedWithinTheBoundLoads) {
  TempDir dir;
  dir.write("Nested.nib.json", nestedSubviews(45));
  auto objects = UINib::nibWithNibName("Nested", Bundle(dir.path()))->instantiateWithOwner(nullptr);
  ASSERT_EQ(objects.size(), 1u);
  int depth = 0;
  for (auto view = as<UIView>(objects[0]); !view->subviews().empty(); view = view->subviews()[0])
    ++depth;
  EXPECT_EQ(depth, 45);
}

// NibFeatures connects outlets on the owner; with a null owner the load stops at the first of
// them, rootView.
TEST_F(NibTest, OwnerOutletsWithoutAnOwnerStopTheProcess) {
  Bundle bundle = testBundle();
  EXPECT_DEATH(UINib::nibWithNibName("NibFeatures", bundle)->instantiateWithOwner(nullptr),
               "nib 'NibFeatures': outlet 'rootView' names the owner, but the nib was "
               "instantiated without one");
}

// Making the UINib does not read the file; the missing file is found only when the nib is
// instantiated.
TEST_F(NibTest, AMissingNibStopsTheProcessWhenInstantiated) {
  TempDir dir;
  auto nib = UINib::nibWithNibName("Missing", Bundle(dir.path()));
  EXPECT_EQ(nib->name(), "Missing");
  EXPECT_DEATH(nib->instantiateWithOwner(nullptr), "nib 'Missing' not found");
}

}  // namespace
