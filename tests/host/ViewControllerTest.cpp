/*
 * Tests the view controller layer: lazy view loading through loadView and viewDidLoad, views taken
 * from nib JSON files in a temporary bundle, and the responder links between views, controllers
 * and parent controllers. They also cover the transition coordinator's queue of alongside
 * animations and completions, size transitions reaching children, and the input-mode-list action
 * of an input view controller. Every test runs on the manual-clock fixture, whose SetUp registers
 * the UIKit classes before any controller or nib is used. CountingController counts its load hooks
 * and can be told to make no view, or to ask for its view while loading, which drives the death
 * tests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/UILabel.h"

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIInputViewController.h"
#include "platform/uikit/UIKitClasses.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIViewControllerTransitionCoordinator.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Counts loadView and viewDidLoad calls so the tests can prove the view is loaded exactly once.
class CountingController : public UIViewController {
 public:
  // With makesView false no view is made; with asksForViewWhileLoading, view() is called again
  // before loading has finished; both must abort the process.
  void loadView() override {
    ++loads;
    if (makesView) UIViewController::loadView();
    if (asksForViewWhileLoading) (void)view();
  }
  void viewDidLoad() override {
    ++didLoads;
    // Records whether the view is already set by the time viewDidLoad runs; the first test expects
    // true.
    viewWasThere = isViewLoaded();
  }
  int loads = 0;
  int didLoads = 0;
  bool viewWasThere = false;
  bool makesView = true;
  bool asksForViewWhileLoading = false;
};

using Context = UIViewControllerTransitionCoordinatorContext;

class ViewControllerTest : public ManualClockTest {
 protected:
  // The base SetUp runs first so the clock is in place before classes are registered.
  void SetUp() override {
    ManualClockTest::SetUp();
    registerUIKitClasses();
    (void)UIViewController::staticClassInfo();
  }
};

TEST_F(ViewControllerTest, TheViewLoadsOnceOnFirstUse) {
  auto vc = std::make_shared<CountingController>();
  EXPECT_FALSE(vc->isViewLoaded());
  EXPECT_EQ(vc->viewIfLoaded(), nullptr);
  // The first view() call runs loadView and then viewDidLoad; the second call below returns the
  // same object and loads stays at 1.
  auto view = vc->view();
  ASSERT_TRUE(view);
  EXPECT_EQ(vc->view(), view);
  EXPECT_EQ(vc->loads, 1);
  EXPECT_EQ(vc->didLoads, 1);
  EXPECT_TRUE(vc->viewWasThere);
  // A loaded view answers its controller as next responder.
  EXPECT_EQ(view->nextResponder(), vc);

  // A replaced view no longer answers with the controller.
  auto other = std::make_shared<UIView>();
  // setView moves the link, so the old view's next responder becomes null and the new view's
  // becomes the controller.
  vc->setView(other);
  EXPECT_EQ(view->nextResponder(), nullptr);
  EXPECT_EQ(other->nextResponder(), vc);
}

// Both cases die with a message rather than returning null or recursing: one loadView makes
// nothing, and the other asks for the view from inside loadView.
TEST_F(ViewControllerTest, ALoadViewWithoutAViewStopsTheProcess) {
  auto none = std::make_shared<CountingController>();
  none->makesView = false;
  EXPECT_DEATH((void)none->view(), "loadView made no view");
  auto loop = std::make_shared<CountingController>();
  loop->makesView = false;
  loop->asksForViewWhileLoading = true;
  EXPECT_DEATH((void)loop->view(), "asked for while loadView was making it");
}

TEST_F(ViewControllerTest, ANamedNibGivesTheView) {
  TemporaryDirectory folder("vc-nib-");
  const auto& dir = folder.path();
  // The owner's "view" outlet wins over the first top-level view.
  std::ofstream(dir / "Owned.nib.json") << R"({"objects": [
      {"class": "UILabel", "id": "first", "properties": {"text": "not me"}},
      {"class": "UIView", "id": "root", "properties": {"tag": 7}}],
    "outlets": [{"source": "owner", "name": "view", "destination": "root"}]})";
  // Plain has no outlets, so the first top-level view, the label, becomes the view.
  std::ofstream(dir / "Plain.nib.json") << R"({"objects": [
      {"class": "UILabel", "id": "first", "properties": {"text": "me"}}]})";
  // Empty has no objects, so asking for its view ends the process.
  std::ofstream(dir / "Empty.nib.json") << R"({"objects": []})";
  // The bundle is rooted at the temporary folder, so the name "Owned" is found as Owned.nib.json
  // there.
  Bundle bundle(dir);

  auto owned = std::make_shared<UIViewController>();
  owned->initWithNibName("Owned", &bundle);
  // Tag 7 shows that the outlet's target "root" was chosen over the label listed first.
  EXPECT_EQ(owned->view()->tag(), 7);
  EXPECT_EQ(owned->view()->nextResponder(), owned);

  auto plain = std::make_shared<UIViewController>();
  plain->initWithNibName("Plain", &bundle);
  // The cast succeeds only if the controller's view is the nib's UILabel object itself.
  auto label = std::dynamic_pointer_cast<UILabel>(plain->view());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "me");

  auto empty = std::make_shared<UIViewController>();
  empty->initWithNibName("Empty", &bundle);
  EXPECT_DEATH((void)empty->view(), "the nib Empty has no view");
}

// Until the child's view is placed, its next responder is the parent controller; once it sits in
// the parent's view, it is that view.
TEST_F(ViewControllerTest, AChildsNextResponderIsWhereItsViewSitsElseItsParent) {
  auto parent = std::make_shared<CountingController>();
  auto child = std::make_shared<CountingController>();
  parent->addChildViewController(child);
  EXPECT_EQ(child->parentViewController(), parent);
  EXPECT_EQ(child->nextResponder(), parent);
  parent->view()->addSubview(child->view());
  EXPECT_EQ(child->nextResponder(), parent->view());

  auto other = std::make_shared<CountingController>();
  // Adding the child to a second parent takes it out of the first parent's list.
  other->addChildViewController(child);
  EXPECT_TRUE(parent->childViewControllers().empty());
  // Removal clears both the child's parent and the second parent's list.
  child->removeFromParentViewController();
  EXPECT_EQ(child->parentViewController(), nullptr);
  EXPECT_TRUE(other->childViewControllers().empty());
}

TEST_F(ViewControllerTest, TheCoordinatorRunsAnimationsThenCompletionsEachOnce) {
  // Duration 0.25 and animated true are handed to every block through the context.
  auto coordinator = std::make_shared<UIViewControllerTransitionCoordinator>(0.25, true);
  std::vector<std::string> log;
  // held is copied into the first animation block; watch shows when that block is released.
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  coordinator->animateAlongsideTransition(
      [&, held](const Context& c) {
        log.push_back("a1");
        EXPECT_DOUBLE_EQ(c.transitionDuration, 0.25);
        EXPECT_TRUE(c.isAnimated);
        // Added while the animations run: runs in this pass too.
        coordinator->animateAlongsideTransition([&](const Context&) { log.push_back("a3"); },
                                                nullptr);
      },
      [&](const Context&) { log.push_back("c1"); });
  // A block pair may lack its completion or its animation; the missing half is simply skipped.
  coordinator->animateAlongsideTransition([&](const Context&) { log.push_back("a2"); }, nullptr);
  coordinator->animateAlongsideTransition(nullptr, [&](const Context&) { log.push_back("c2"); });
  held.reset();
  EXPECT_FALSE(watch.expired());  // the block keeps what it holds until it ran
  EXPECT_TRUE(log.empty());

  // Animations run in the order they were added, and a3, added by a1 during this pass, still runs
  // before the pass ends.
  coordinator->runAlongsideAnimations();
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "a3"}));
  // Once run, the animation blocks are dropped, which releases the last reference to held.
  EXPECT_TRUE(watch.expired());
  // A second pass runs nothing again, so each animation runs once.
  coordinator->runAlongsideAnimations();
  EXPECT_EQ(log.size(), 3u);

  // Late: the animation runs at once, the completion waits for the end.
  coordinator->animateAlongsideTransition([&](const Context&) { log.push_back("late a"); },
                                          [&](const Context&) { log.push_back("late c"); });
  // After the animation pass, a new animation runs at once inside animateAlongsideTransition.
  EXPECT_EQ(log.back(), "late a");
  // Completions run in the order added: c1, c2, then late c.
  coordinator->runCompletions();
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "a3", "late a", "c1", "c2", "late c"}));
  // After the completions have run, a new completion also runs at once.
  coordinator->animateAlongsideTransition(nullptr, [&](const Context&) { log.push_back("after"); });
  EXPECT_EQ(log.back(), "after");
}

TEST_F(ViewControllerTest, ACompletionWithoutAnimationStillRunsTheAnimationsFirst) {
  // Built with the default arguments.
  auto coordinator = std::make_shared<UIViewControllerTransitionCoordinator>();
  std::vector<std::string> log;
  coordinator->animateAlongsideTransition([&](const Context&) { log.push_back("a"); },
                                          [&](const Context&) { log.push_back("c"); });
  // runCompletions first runs the animations still pending, so "a" comes before "c".
  coordinator->runCompletions();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

TEST_F(ViewControllerTest, ChildrenHearOfTransitions) {
  class Child : public UIViewController {
   public:
    // Calls the base first, then records the size it was given.
    void viewWillTransitionToSize(
        const CGSize& size,
        const std::shared_ptr<UIViewControllerTransitionCoordinator>& coordinator) override {
      UIViewController::viewWillTransitionToSize(size, coordinator);
      told = size;
    }
    CGSize told;
  };
  auto parent = std::make_shared<UIViewController>();
  auto child = std::make_shared<Child>();
  parent->addChildViewController(child);
  parent->viewWillTransitionToSize({500, 200},
                                   std::make_shared<UIViewControllerTransitionCoordinator>());
  // The parent passed the size down to its child unchanged.
  EXPECT_EQ(child->told, (CGSize{500, 200}));
}

TEST_F(ViewControllerTest, TheInputModeListIsAnActionAButtonCanSend) {
  auto vc = std::make_shared<UIInputViewController>();
  // No nib name and no bundle, so the view comes from the default loadView.
  vc->initWithNibName(std::nullopt, nullptr);
  auto window = std::make_shared<UIWindow>(CGRect{0, 0, 200, 100});
  window->addSubview(vc->view());
  vc->view()->setFrame(window->bounds());
  auto globe = UIButton::buttonWithType(UIButtonType::system);
  globe->setFrame({0, 0, 50, 50});
  // The action is named by selector string; the all-touch-events mask makes both touch-down and
  // touch-up fire it.
  globe->addTarget(vc, "handleInputModeListFromView:withEvent:", UIControlEventAllTouchEvents);
  vc->view()->addSubview(globe);

  // (25, 25) lies inside the button's 50 by 50 frame.
  window->tap({25, 25});
  // Touch-down and touch-up-inside are both touch events.
  EXPECT_EQ(vc->inputModeListRequestCount(), 2u);
  // The view passed to the action is the button that sent it.
  EXPECT_EQ(vc->lastInputModeListView(), globe);
  EXPECT_TRUE(vc->respondsToSelector("handleInputModeListFromView:withEvent:"));
}

}  // namespace
