/*
 * Checks UIControl's target-action dispatch and state flags, and UIButton's per-state titles,
 * colours and images, its content layout and its nib key-value setting. Targets are added with
 * selector strings per event mask. registerRecordingTarget and registerChainTarget bind those
 * strings to member functions through the class registry, so the control can call them by name.
 * Each test sends events with sendActionsForControlEvents and reads back the calls a
 * RecordingTarget logs, a closure count or a responder's counter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIKitClasses.h"
#include "tests/uikit/UIKitTestSupport.h"

namespace {
// Maps each selector name to a RecordingTarget member, so actions named by string resolve when
// they are sent.
void registerRecordingTarget(ClassInfo& c) {
  c.selector("tapped:", &RecordingTarget::tapped);
  c.selector("pressed:", &RecordingTarget::pressed);
  c.selector("held:", &RecordingTarget::held);
}
}  // namespace

KB_DEFINE_CLASS(RecordingTarget, NSObject, registerRecordingTarget)

// A responder (a view controller, say) that knows an action.
class ChainTarget : public UIResponder {
  KB_DECLARE_CLASS(ChainTarget)

 public:
  // Only tapped: is registered for ChainTarget.
  void tapped(const NSObjectPtr&) { ++calls; }
  int calls = 0;
};

namespace {
void registerChainTarget(ClassInfo& c) {
  c.selector("tapped:", &ChainTarget::tapped);
}
}  // namespace

KB_DEFINE_CLASS(ChainTarget, UIResponder, registerChainTarget)

TEST(ControlTest, ActionsGoToTheTargetsOfTheEventsSent) {
  auto control = std::make_shared<UIControl>();
  auto target = std::make_shared<RecordingTarget>();
  int closureCalls = 0;
  // The same target under three selectors; UIControlEventAllTouchEvents includes TouchDown, so a
  // touch down calls both pressed: and held:.
  control->addTarget(target, "pressed:", UIControlEventTouchDown);
  control->addTarget(target, "tapped:", UIControlEventTouchUpInside);
  control->addTarget(target, "held:", UIControlEventAllTouchEvents);
  // A closure action receives the control as sender and does not count as a target.
  control->addAction(
      [&](UIControl& sender) {
        EXPECT_EQ(&sender, control.get());
        ++closureCalls;
      },
      UIControlEventValueChanged);

  struct Case {
    UIControlEvents events;
    std::vector<std::string> calls;
    int closures;
  };
  // Each case lists the selectors called, in registration order; EditingChanged is in no mask that
  // was added, so nothing runs.
  const Case cases[] = {
      {UIControlEventTouchDown, {"pressed:", "held:"}, 0},
      {UIControlEventTouchUpInside, {"tapped:", "held:"}, 0},
      {UIControlEventTouchCancel, {"held:"}, 0},
      {UIControlEventValueChanged, {}, 1},
      {UIControlEventEditingChanged, {}, 0},
  };
  for (const auto& c : cases) {
    target->calls.clear();
    closureCalls = 0;
    control->sendActionsForControlEvents(c.events);
    EXPECT_EQ(target->calls, c.calls) << c.events;
    EXPECT_EQ(closureCalls, c.closures) << c.events;
  }
  // One target object added three times counts once; actionsForTarget gives nullopt for an event
  // with no action on that target.
  EXPECT_EQ(target->senders.back(), control);
  EXPECT_EQ(control->allTargets().size(), 1u);
  EXPECT_EQ(control->actionsForTarget(target, UIControlEventTouchDown),
            (std::vector<std::string>{"pressed:", "held:"}));
  EXPECT_FALSE(control->actionsForTarget(target, UIControlEventValueChanged).has_value());

  // Removing with UIControlEventAllEvents strips held: from every event, while pressed: stays.
  control->removeTarget(target, "held:", UIControlEventAllEvents);
  target->calls.clear();
  control->sendActionsForControlEvents(UIControlEventTouchDown);
  EXPECT_EQ(target->calls, (std::vector<std::string>{"pressed:"}));
}

TEST(ControlTest, TargetsAreHeldWeakly) {
  auto control = std::make_shared<UIControl>();
  std::weak_ptr<RecordingTarget> weak;
  {
    auto target = std::make_shared<RecordingTarget>();
    weak = target;
    control->addTarget(target, "tapped:", UIControlEventTouchUpInside);
  }
  // Once the only strong owner is gone, sending skips the entry and allTargets no longer lists it.
  EXPECT_TRUE(weak.expired());
  control->sendActionsForControlEvents(UIControlEventTouchUpInside);  // nothing to call
  EXPECT_TRUE(control->allTargets().empty());
}

TEST(ControlTest, ANullTargetSearchesTheResponderChain) {
  auto outer = std::make_shared<UIView>();
  auto control = std::make_shared<UIControl>();
  outer->addSubview(control);
  // Nothing up the chain knows the action: it goes nowhere.
  control->addTarget(nullptr, "tapped:", UIControlEventTouchUpInside);
  control->sendActionsForControlEvents(UIControlEventTouchUpInside);
  auto controller = std::make_shared<ChainTarget>();
  // Making the controller the outer view's next responder puts it on the chain, so the second send
  // reaches it once.
  outer->setNextResponderOverride(controller);
  control->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(controller->calls, 1);
}

TEST(ControlDeathTest, ATargetWithoutTheSelectorIsAProgrammingError) {
  auto control = std::make_shared<UIControl>();
  auto target = std::make_shared<RecordingTarget>();
  control->addTarget(target, "noSuchAction:", UIControlEventTouchDown);
  // Sending to a target whose class lacks the selector stops the process with the selector name in
  // the message.
  EXPECT_DEATH(control->sendActionsForControlEvents(UIControlEventTouchDown), "noSuchAction:");
}

TEST(ControlTest, StateFlags) {
  auto control = std::make_shared<UIControl>();
  EXPECT_EQ(control->state(), UIControlStateNormal);
  control->setSelected(true);
  control->setHighlighted(true);
  EXPECT_EQ(control->state(), UIControlStateSelected | UIControlStateHighlighted);
  control->setEnabled(false);
  // Once disabled, the state no longer reports Highlighted, while Selected stays.
  EXPECT_EQ(control->state(), UIControlStateSelected | UIControlStateDisabled);
}

TEST(ButtonTest, TitlesPerStateKeepAbsentAndEmptyApart) {
  auto button = UIButton::buttonWithType(UIButtonType::system);
  EXPECT_EQ(button->buttonType(), UIButtonType::system);
  // A fresh button has no title for any state, which differs from an empty title.
  EXPECT_FALSE(button->titleForState(UIControlStateNormal).has_value());
  EXPECT_FALSE(button->currentTitle().has_value());

  button->setTitle("", UIControlStateNormal);
  ASSERT_TRUE(button->titleForState(UIControlStateNormal).has_value());
  EXPECT_EQ(*button->titleForState(UIControlStateNormal), "");

  button->setTitle("q", UIControlStateNormal);
  button->setTitle("Q", UIControlStateSelected);
  // States without their own title fall back to the normal one. Selecting switches currentTitle
  // and the label to the selected title, and nullopt removes it so the fallback returns.
  EXPECT_EQ(button->titleForState(UIControlStateHighlighted), "q");  // falls back to normal
  EXPECT_EQ(button->currentTitle(), "q");
  button->setSelected(true);
  EXPECT_EQ(button->currentTitle(), "Q");
  EXPECT_EQ(button->titleLabel()->text(), "Q");
  button->setTitle(std::nullopt, UIControlStateSelected);
  EXPECT_EQ(button->currentTitle(), "q");

  // The emoji key: no title at all, even when the label is told to show nothing.
  auto emoji = UIButton::buttonWithType(UIButtonType::system);
  // Setting the label's text directly creates no title for any state.
  emoji->titleLabel()->setText("");
  EXPECT_FALSE(emoji->titleForState(UIControlStateNormal).has_value());
  EXPECT_FALSE(emoji->currentTitle().has_value());
}

TEST(ButtonTest, TitleLabelShowsTheTitleInItsColourAndFont) {
  auto button = UIButton::buttonWithType(UIButtonType::system);
  button->setTitle("return", UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
  EXPECT_EQ(button->titleLabel()->font()->pointSize(), 16);
  auto content = button->titleLabel()->layer()->textContent();
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->text, "return");
  EXPECT_EQ(content->font.pointSize, 16);
  // A system button's title follows its tint until a colour is set.
  button->setTintColor(UIColor::redColor());
  EXPECT_TRUE(button->titleLabel()->layer()->textContent()->color.isEqual(CGColor::rgba(1, 0, 0)));
  button->setTitleColor(UIColor::labelColor(), UIControlStateNormal);
  EXPECT_TRUE(button->titleLabel()->layer()->textContent()->color.isEqual(CGColor::black()));
  EXPECT_TRUE(
      UIColorEqual(button->titleColorForState(UIControlStateNormal), UIColor::labelColor()));
}

TEST(ButtonTest, ContentIsCentredAndSizedToFit) {
  auto image = UIImage::systemImageNamed(
      "globe", UIImageSymbolConfiguration::configurationWithPointSize(20));
  ASSERT_TRUE(image);
  auto button = UIButton::buttonWithType(UIButtonType::system);
  button->setImage(image, UIControlStateNormal);
  // The selected state has no image of its own, so it falls back to the normal image.
  EXPECT_EQ(button->imageForState(UIControlStateSelected), image);
  EXPECT_EQ(button->currentImage(), image);
  button->setFrame({0, 0, 100, 50});
  button->layoutIfNeeded();
  CGRect imageFrame = button->imageView()->frame();
  // The image is centred in the 100 x 50 frame.
  EXPECT_NEAR(imageFrame.midX(), 50, 1e-6);
  EXPECT_NEAR(imageFrame.midY(), 25, 1e-6);
  // Symbols are tinted with the button's tint.
  button->setTintColor(UIColor::greenColor());
  const auto& content = button->imageView()->layer()->imageContent();
  ASSERT_TRUE(content.has_value());
  // Symbol images are drawn as templates carrying the button's green tint.
  EXPECT_TRUE(content->isTemplate);
  EXPECT_TRUE(content->tintColor->isEqual(CGColor::rgba(0, 1, 0)));

  button->setTitle("Next Keyboard", UIControlStateNormal);
  button->sizeToFit();
  CGSize fit = button->frame().size;
  // sizeToFit makes room for both image and title; after layout the image's right edge meets the
  // title's left edge with no gap.
  EXPECT_GT(fit.width, image->size().width + 50);
  EXPECT_GE(fit.height, image->size().height);
  button->layoutIfNeeded();
  EXPECT_NEAR(button->imageView()->frame().maxX(), button->titleLabel()->frame().minX(), 1e-6);
}

TEST(ButtonTest, NibPropertiesByName) {
  // Registers the UIKit classes so the registry can create a UIButton by name, as nib loading
  // does.
  registerUIKitClasses();
  auto object = ClassRegistry::shared().create("UIButton");
  auto button = std::dynamic_pointer_cast<UIButton>(object);
  ASSERT_TRUE(button);
  // setValueForKey returns an empty string on success and an error message otherwise; a title
  // given as an object sets it for the named state.
  EXPECT_EQ(button->setValueForKey("buttonType", "system"), "");
  EXPECT_EQ(button->setValueForKey("title", "Apply"), "");
  EXPECT_EQ(button->setValueForKey("title", {{"selected", "Applied"}}), "");
  EXPECT_EQ(button->setValueForKey("titleColor", "#FF0000"), "");
  EXPECT_EQ(button->setValueForKey("font", {{"size", 20}, {"weight", "medium"}}), "");
  EXPECT_EQ(button->setValueForKey("backgroundColor", {{"r", 0}, {"g", 0}, {"b", 1}}), "");
  EXPECT_EQ(button->setValueForKey("tag", 7), "");
  EXPECT_EQ(button->setValueForKey("hidden", false), "");
  // The failed font update leaves the earlier 20-point medium font in place, as the checks below
  // show.
  EXPECT_NE(button->setValueForKey("font", {{"weight", "enormous"}}), "");
  EXPECT_NE(button->setValueForKey("noSuchProperty", 1), "");

  EXPECT_EQ(button->buttonType(), UIButtonType::system);
  EXPECT_EQ(button->titleForState(UIControlStateNormal), "Apply");
  EXPECT_EQ(button->titleForState(UIControlStateSelected), "Applied");
  EXPECT_TRUE(
      button->titleColorForState(UIControlStateNormal)->cgColor().isEqual(CGColor::rgba(1, 0, 0)));
  EXPECT_EQ(button->titleLabel()->font()->pointSize(), 20);
  EXPECT_EQ(button->titleLabel()->font()->weight(), UIFontWeightMedium);
  EXPECT_TRUE(button->layer()->backgroundColor()->isEqual(CGColor::rgba(0, 0, 1)));
  EXPECT_EQ(button->tag(), 7);
  EXPECT_EQ(*button->valueForKey("tag"), 7);
}
