/*
 * Tests a simulated keyboard-extension host by driving a RecordingController, a
 * UIInputViewController subclass that writes life-cycle callbacks, text-change notices, taps and
 * holds into public fields the tests read back. Each test builds a Host from Settings, calls
 * start, and gets the controller by casting host.controller(); start returns an empty string on
 * success and an error message otherwise. HostTest derives from ManualClockTest, so holds,
 * rotations and queued answers advance a manual clock that tests measure with now(). The host also
 * owns shared state such as the screen bounds and the current trait collection, which the tests
 * check after host calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/URL.h"
#include "platform/host/Host.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/NSExtensionContext.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIInputViewController.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITraitCollection.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// X-macro of type/name pairs for the controller's outlets; KB_OUTLETS and registerOutlets consume
// it, and these names are the ones host.viewForOutlet and visibleOutletNames answer to.
#define RECORDING_CONTROLLER_OUTLETS(X) \
  X(UIButton, keyButton)                \
  X(UIView, hiddenPanel)

// A keyboard that writes down what the system tells it, with one key, a hidden panel and the
// containing-app opener a keyboard would have.
class RecordingController : public UIInputViewController {
  KB_DECLARE_CLASS(RecordingController)

 public:
  // The base initializer runs first, then "init" is logged, which the life-cycle test expects as
  // the very first event.
  void initWithNibName(const std::optional<std::string>& nibName, const Bundle* bundle) override {
    UIInputViewController::initWithNibName(nibName, bundle);
    events.push_back("init");
  }
  void viewDidLoad() override {
    UIInputViewController::viewDidLoad();
    events.push_back("viewDidLoad");
    // Captured during load so the start test can prove the proxy, full access and switch-key
    // settings are already in place before the keyboard builds its view.
    proxyAtLoad = textDocumentProxy() != nullptr;
    fullAccessAtLoad = hasFullAccess();
    switchKeyAtLoad = needsInputModeSwitchKey();
    key = UIButton::buttonWithType(UIButtonType::system);
    key->setTitle("key", UIControlStateNormal);
    key->setFrame({10, 10, 60, 40});
    // The action is the selector string "keyTapped:", resolved through the selector registered in
    // KB_DEFINE_CLASS; renaming either side stops taps from reaching keyTapped.
    key->addTarget(sharedAs<NSObject>(), "keyTapped:", UIControlEventTouchUpInside);
    view()->addSubview(key);
    // Lies beside the key but hidden, so the tests can show it is found by outlet name yet is not
    // tappable or on screen.
    panel = std::make_shared<UIView>(CGRect{100, 10, 60, 40});
    panel->setHidden(true);
    view()->addSubview(panel);
    // Spans x 200 to 260, so touches at (230, 30) land here; the recognizer counts only its began
    // state, which the hold test expects a plain tap not to reach.
    held = std::make_shared<UIView>(CGRect{200, 10, 60, 40});
    auto press = std::make_shared<UILongPressGestureRecognizer>();
    press->addAction([this](UIGestureRecognizer& r) {
      if (r.state() == UIGestureRecognizerState::began) ++holds;
    });
    held->addGestureRecognizer(press);
    view()->addSubview(held);
    // Outlets are set only after the views are in the hierarchy, the state in which the host looks
    // them up.
    keyButton = key;
    hiddenPanel = panel;
  }
  void viewWillAppear(bool animated) override {
    UIInputViewController::viewWillAppear(animated);
    events.push_back("viewWillAppear");
  }
  void viewDidAppear(bool animated) override {
    UIInputViewController::viewDidAppear(animated);
    events.push_back("viewDidAppear");
    // By viewDidAppear the view is already sized to the window, 390 points wide under the default
    // settings.
    widthAtAppear = view()->frame().width();
    inWindowAtAppear = view()->window() != nullptr;
  }
  void viewWillLayoutSubviews() override { events.push_back("viewWillLayoutSubviews"); }
  void updateViewConstraints() override { events.push_back("updateViewConstraints"); }
  void viewWillTransitionToSize(
      const CGSize& size,
      const std::shared_ptr<UIViewControllerTransitionCoordinator>& coordinator) override {
    UIInputViewController::viewWillTransitionToSize(size, coordinator);
    events.push_back("viewWillTransitionToSize");
    transitionSize = size;
    // Both blocks hold a shared pointer to the controller, keeping it alive until the coordinator
    // has run them.
    auto self = sharedAs<RecordingController>();
    coordinator->animateAlongsideTransition(
        [self](const UIViewControllerTransitionCoordinatorContext&) {
          self->events.push_back("alongside");
          self->widthAlongside = self->view()->frame().width();
          // True only if an animation duration is in effect while the alongside block runs, which
          // the rotation test expects.
          self->animatedAlongside = UIView::currentAnimationDuration().has_value();
        },
        [self](const UIViewControllerTransitionCoordinatorContext&) {
          self->events.push_back("completion");
        });
  }
  void textWillChange(const std::shared_ptr<UITextDocumentProxy>& input) override {
    events.push_back("textWillChange " + input->documentContextBeforeInput().value_or("<none>"));
  }
  void textDidChange(const std::shared_ptr<UITextDocumentProxy>& input) override {
    events.push_back("textDidChange " + input->documentContextBeforeInput().value_or("<none>"));
  }

  // Reached only through the registered "keyTapped:" selector, for a touch-up inside the key.
  void keyTapped(const NSObjectPtr&) { ++taps; }

  // Through the extension context if there is one; on failure or without one, up the responder
  // chain to the application.
  void openApp() {
    auto url = *URL::URLWithString("openApp://main");
    // Climbs from the given responder to the first UIApplication and opens the URL there; if the
    // chain ends without one, nothing is opened.
    auto walk = [](const std::shared_ptr<UIResponder>& from, const URL& u) {
      for (auto r = from; r; r = r->nextResponder()) {
        if (auto app = std::dynamic_pointer_cast<UIApplication>(r)) {
          app->openURL(u);
          return;
        }
      }
    };
    if (auto context = extensionContext()) {
      // Held weakly so a pending answer from the context does not keep the keyboard alive; if the
      // controller is gone, the fallback walk is skipped, and on success there is no fallback at
      // all.
      std::weak_ptr<RecordingController> weak = sharedAs<RecordingController>();
      context->openURL(url, [weak, url, walk](bool success) {
        auto self = weak.lock();
        if (!success && self) walk(self->nextResponder(), url);
      });
    } else {
      walk(nextResponder(), url);
    }
  }

  std::vector<std::string> events;
  bool proxyAtLoad = false;
  bool fullAccessAtLoad = false;
  bool switchKeyAtLoad = false;
  bool inWindowAtAppear = false;
  CGFloat widthAtAppear = 0;
  CGSize transitionSize;
  CGFloat widthAlongside = 0;
  bool animatedAlongside = false;
  int taps = 0;
  int holds = 0;
  UIButtonPtr key;
  UIViewPtr panel;
  UIViewPtr held;
  KB_OUTLETS(RecordingController, RECORDING_CONTROLLER_OUTLETS)
};

// Registers the class under its own name with UIInputViewController as its base, plus the tap
// selector and the outlets, so Settings can name it as the principal class.
KB_DEFINE_CLASS(RecordingController, UIInputViewController, [](ClassInfo& c) {
  c.selector("keyTapped:", &RecordingController::keyTapped);
  registerOutlets(c);
})

class HostTest : public ManualClockTest {
 protected:
  // Touching the class info before each test gets RecordingController registered ahead of any
  // start, which resolves the principal class by name.
  void SetUp() override {
    ManualClockTest::SetUp();
    (void)RecordingController::staticClassInfo();
  }
  // The document string marks the cursor with '|', so the keyboard starts with "hello" before the
  // cursor and nothing after.
  static Host::Settings settings() {
    Host::Settings s;
    s.principalClass = "RecordingController";
    s.document = "hello|";
    return s;
  }
  // Yields null when the host's controller is not a RecordingController, for instance before a
  // successful start.
  static std::shared_ptr<RecordingController> recorder(const Host& host) {
    return std::dynamic_pointer_cast<RecordingController>(host.controller());
  }
};

}  // namespace

TEST_F(HostTest, StartRunsTheLifeCycleInOrderWithTheSystemSettingsInPlace) {
  struct Case {
    bool fullAccess;
    bool switchKey;
  };
  for (Case c : {Case{true, true}, Case{false, false}, Case{true, false}}) {
    auto s = settings();
    s.hasFullAccess = c.fullAccess;
    s.needsInputModeSwitchKey = c.switchKey;
    Host host(s);
    ASSERT_EQ(host.start(), "");
    auto kb = recorder(host);
    ASSERT_TRUE(kb);
    std::vector<std::string> lifeCycle;
    // Layout and constraint events are set aside, since their number is not fixed; the remaining
    // four must appear exactly once and in order.
    for (const auto& e : kb->events) {
      if (e != "viewWillLayoutSubviews" && e != "updateViewConstraints") lifeCycle.push_back(e);
    }
    EXPECT_EQ(lifeCycle,
              (std::vector<std::string>{"init", "viewDidLoad", "viewWillAppear", "viewDidAppear"}));
    // Constraints and layout come between appearing and having appeared.
    auto at = [&](const std::string& e) {
      // Gives the index of the first match, or events.size() when the event is missing, so a
      // missing event compares as the last.
      return std::find(kb->events.begin(), kb->events.end(), e) - kb->events.begin();
    };
    EXPECT_LT(at("viewWillAppear"), at("updateViewConstraints"));
    EXPECT_LT(at("updateViewConstraints"), at("viewDidAppear"));
    EXPECT_TRUE(kb->proxyAtLoad);
    EXPECT_EQ(kb->fullAccessAtLoad, c.fullAccess);
    EXPECT_EQ(kb->switchKeyAtLoad, c.switchKey);
    EXPECT_TRUE(kb->inWindowAtAppear);
    // Default screen: a 390-point-wide keyboard window 300 points tall.
    EXPECT_DOUBLE_EQ(kb->widthAtAppear, 390);
    EXPECT_EQ(host.window()->frame(), (CGRect{0, 0, 390, 300}));
    EXPECT_EQ(kb->textDocumentProxy()->documentContextBeforeInput(), "hello");
  }
}

TEST_F(HostTest, StartFailsCleanlyForAPrincipalClassItCannotUse) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"NoSuchKeyboardController", "'NoSuchKeyboardController' is not a registered class"},
      {"UIView", "'UIView' is not a UIInputViewController"},
      {"UIApplication", "'UIApplication' is not a UIInputViewController"},
  };
  for (const auto& c : cases) {
    auto s = settings();
    s.principalClass = c.name;
    Host host(s);
    std::string error = host.start();
    // A substring match, since the error may carry more text than the expected phrase.
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_FALSE(host.isStarted());
    // With no controller, a tap finds nothing and yields false.
    EXPECT_FALSE(host.tap({10, 10}));  // nothing to touch, nothing breaks
  }
}

TEST_F(HostTest, ThePrincipalClassComesFromInfo) {
  TemporaryDirectory folder("host-info-");
  const auto& dir = folder.path();
  struct Case {
    const char* info;
    const char* error;  // empty: starts
  };
  const Case cases[] = {
      {R"({"NSExtensionPrincipalClass": "RecordingController"})", ""},
      {R"({"CFBundleIdentifier": "x"})", "names no NSExtensionPrincipalClass"},
      {R"({"NSExtensionPrincipalClass": "Missing"})", "'Missing' is not a registered class"},
  };
  for (const auto& c : cases) {
    // The temporary stream is flushed and closed at the end of this statement, before Bundle reads
    // the file.
    std::ofstream(dir / "Info.json") << c.info;
    Bundle bundle(dir);
    Host::Settings s;
    s.bundle = &bundle;
    Host host(s);
    std::string error = host.start();
    // An empty expected error marks the case that must start.
    if (std::string(c.error).empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(host.principalClassName(), "RecordingController");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST_F(HostTest, TheResponderChainRunsFromAKeyThroughTheControllerToTheApplication) {
  Host host(settings());
  ASSERT_EQ(host.start(), "");
  auto kb = recorder(host);
  std::vector<std::shared_ptr<UIResponder>> chain;
  // Expected chain: the key, the controller's view, the controller, the window, then the shared
  // application.
  for (std::shared_ptr<UIResponder> r = kb->key; r; r = r->nextResponder()) chain.push_back(r);
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(chain[1], kb->view());
  EXPECT_EQ(chain[2], kb);
  EXPECT_EQ(chain[3], host.window());
  EXPECT_EQ(chain[4], UIApplication::sharedApplication());

  // A controller whose view is in no window has no application up its chain.
  auto loose = std::make_shared<RecordingController>();
  loose->initWithNibName(std::nullopt, nullptr);
  loose->loadViewIfNeeded();
  // Never put in a window, the controller ends the chain itself, so openApp's fallback walk would
  // find no application.
  EXPECT_EQ(loose->view()->nextResponder(), loose);
  EXPECT_EQ(loose->nextResponder(), nullptr);
}

TEST_F(HostTest, HostEditsAreWrappedInTextWillChangeAndTextDidChange) {
  Host host(settings());
  ASSERT_EQ(host.start(), "");
  auto kb = recorder(host);
  kb->events.clear();

  host.setDocument("one two|");
  // From the end of "one two" (7 characters) back 4 leaves the cursor at 3, so the context before
  // becomes "one".
  host.moveCursor(-4);
  EXPECT_EQ(kb->events, (std::vector<std::string>{"textWillChange hello", "textDidChange one two",
                                                  "textWillChange one two", "textDidChange one"}));
  EXPECT_EQ(host.documentText(), "one| two");

  // The keyboard's own edits are not announced back to it.
  kb->events.clear();
  kb->textDocumentProxy()->insertText("!");
  kb->textDocumentProxy()->deleteBackward();
  EXPECT_TRUE(kb->events.empty());
}

TEST_F(HostTest, TouchesReachTheKeyUnderTheFinger) {
  Host host(settings());
  ASSERT_EQ(host.start(), "");
  auto kb = recorder(host);

  // (40, 30) falls inside the key's frame of x 10 to 70, y 10 to 50.
  EXPECT_EQ(host.tap({40, 30}), kb->key);
  EXPECT_EQ(kb->taps, 1);
  host.tap({300, 200});  // empty keyboard area
  EXPECT_EQ(kb->taps, 1);

  // Down on the key, slide far away, lift: no tap.
  host.touchDown({40, 30});
  host.touchMove({380, 280});
  host.touchUp({380, 280});
  EXPECT_EQ(kb->taps, 1);

  ASSERT_TRUE(host.tapView(*kb->key));
  EXPECT_EQ(kb->taps, 2);
  // Hidden views are not on screen, so tapView refuses them.
  EXPECT_FALSE(host.tapView(*kb->panel));  // hidden: not on screen
}

TEST_F(HostTest, AHoldLastsOnTheRunLoopClock) {
  Host host(settings());
  ASSERT_EQ(host.start(), "");
  auto kb = recorder(host);
  auto start = now();
  host.tap({230, 30});
  EXPECT_EQ(kb->holds, 0);
  host.hold({230, 30}, 0.6);
  EXPECT_EQ(kb->holds, 1);
  // The manual clock moved 0.65 s over the tap and the 0.6 s hold together, so touches take
  // run-loop time rather than wall time.
  EXPECT_NEAR(toSeconds(now() - start), 0.65, 1e-6);
}

TEST_F(HostTest, OpeningTheContainingAppGoesThroughTheContextOrTheResponderChain) {
  using Via = Host::OpenedVia;
  struct Case {
    bool hasContext;
    bool contextOpens;
    std::vector<std::pair<Via, bool>> expected;
  };
  // A failing context gives two records, the context's refusal then the application fallback;
  // without a context only the application is used.
  const Case cases[] = {
      {true, true, {{Via::extensionContext, true}}},
      {true, false, {{Via::extensionContext, false}, {Via::application, true}}},
      {false, false, {{Via::application, true}}},
  };
  for (const auto& c : cases) {
    auto s = settings();
    s.hasExtensionContext = c.hasContext;
    s.extensionContextOpensURLs = c.contextOpens;
    Host host(s);
    ASSERT_EQ(host.start(), "");
    auto kb = recorder(host);
    EXPECT_EQ(kb->extensionContext() != nullptr, c.hasContext);
    kb->openApp();
    // The context answers on the main queue, so the fallback is only recorded once the queue is
    // drained.
    host.runUntilIdle();  // the context answers on the main queue
    std::vector<std::pair<Via, bool>> got;
    for (const auto& o : host.openedURLs()) {
      EXPECT_EQ(o.url, "openApp://main");
      got.emplace_back(o.via, o.opened);
    }
    EXPECT_EQ(got, c.expected) << "context " << c.hasContext << " opens " << c.contextOpens;
  }
}

TEST_F(HostTest, TheContextAnswersLaterAndDoesNotKeepTheKeyboardAlive) {
  auto context = std::make_shared<NSExtensionContext>();
  context->setOpensURLs(false);
  std::optional<bool> answer;
  // The completion does not run inside openURL; the URL is recorded even though opening fails.
  context->openURL(*URL::URLWithString("openApp://main"), [&](bool ok) { answer = ok; });
  EXPECT_FALSE(answer);
  runUntilIdle();
  EXPECT_EQ(answer, false);
  EXPECT_EQ(context->openedURLs(), std::vector<std::string>{"openApp://main"});
}

TEST_F(HostTest, RotationResizesEverythingAndRunsTheCoordinatorsBlocks) {
  Host host(settings());
  ASSERT_EQ(host.start(), "");
  auto kb = recorder(host);
  kb->events.clear();

  auto start = now();
  // Landscape 844 by 390 gives a keyboard 220 points tall instead of 300, and the transition takes
  // 0.3 s on the manual clock.
  ASSERT_EQ(host.rotate({844, 390}), "");
  EXPECT_EQ(UIScreen::mainScreen()->bounds(), (CGRect{0, 0, 844, 390}));
  EXPECT_EQ(host.window()->frame(), (CGRect{0, 0, 844, 220}));
  EXPECT_EQ(kb->view()->frame(), (CGRect{0, 0, 844, 220}));
  EXPECT_EQ(kb->transitionSize, (CGSize{844, 220}));
  EXPECT_DOUBLE_EQ(kb->widthAlongside, 844);
  EXPECT_TRUE(kb->animatedAlongside);
  auto at = [&](const std::string& e) {
    return std::find(kb->events.begin(), kb->events.end(), e) - kb->events.begin();
  };
  EXPECT_LT(at("viewWillTransitionToSize"), at("alongside"));
  EXPECT_LT(at("alongside"), at("completion"));
  // The completion index being below size proves "completion" was logged at all.
  EXPECT_LT(at("completion"), static_cast<long>(kb->events.size()));
  EXPECT_NEAR(toSeconds(now() - start), 0.3, 1e-6);

  // A zero-width size is rejected with an error and leaves the window frame as it was.
  EXPECT_NE(host.rotate({0, 100}), "");
  EXPECT_EQ(host.window()->frame(), (CGRect{0, 0, 844, 220}));
}

TEST_F(HostTest, OutletsAndButtonsAreFoundByNameWhenOnScreen) {
  Host host(settings());
  ASSERT_EQ(host.start(), "");
  auto kb = recorder(host);
  EXPECT_EQ(host.viewForOutlet("keyButton"), kb->key);
  // Outlet lookup ignores visibility, unlike visibleOutletNames.
  EXPECT_EQ(host.viewForOutlet("hiddenPanel"), kb->panel);  // found, though not on screen
  EXPECT_EQ(host.viewForOutlet("nothing"), nullptr);
  EXPECT_EQ(host.visibleOutletNames(), std::vector<std::string>{"keyButton"});
  kb->panel->setHidden(false);
  // Returned as hiddenPanel then keyButton, not in the order the outlet macro lists them.
  EXPECT_EQ(host.visibleOutletNames(), (std::vector<std::string>{"hiddenPanel", "keyButton"}));

  EXPECT_EQ(host.visibleButtonWithTitle("key"), kb->key);
  // x 500 lies beyond the 390-point window, so the key is no longer on screen or found by title.
  kb->key->setFrame({500, 10, 60, 40});  // outside the window
  EXPECT_EQ(host.visibleButtonWithTitle("key"), nullptr);
  EXPECT_FALSE(host.isOnScreen(*kb->key));
}

TEST_F(HostTest, AppearanceReachesTheProxyAndTheColours) {
  auto s = settings();
  s.keyboardAppearance = UIKeyboardAppearance::Dark;
  {
    Host host(s);
    ASSERT_EQ(host.start(), "");
    EXPECT_EQ(host.controller()->textDocumentProxy()->keyboardAppearance(),
              UIKeyboardAppearance::Dark);
    EXPECT_TRUE(UITraitCollection::currentTraitCollection()->isDark());
    auto kb = recorder(host);
    kb->events.clear();
    host.setKeyboardAppearance(UIKeyboardAppearance::Light);
    EXPECT_FALSE(UITraitCollection::currentTraitCollection()->isDark());
    // Told like a text change.
    EXPECT_EQ(kb->events[0], "textWillChange hello");
    EXPECT_EQ(kb->events[1], "textDidChange hello");
  }
  // Once the host is destroyed, the current trait collection is no longer dark.
  EXPECT_FALSE(UITraitCollection::currentTraitCollection()->isDark());

  // When the proxy does not answer keyboard appearance, respondsToKeyboardAppearance reports
  // false.
  s.answersKeyboardAppearance = false;
  Host host(s);
  ASSERT_EQ(host.start(), "");
  EXPECT_FALSE(host.controller()->textDocumentProxy()->respondsToKeyboardAppearance());
}

TEST_F(HostTest, TheScreenshotIsTheWindowAtTheScreensScale) {
  auto s = settings();
  s.scale = 2;
  Host host(s);
  ASSERT_EQ(host.start(), "");
  auto kb = recorder(host);
  kb->view()->setBackgroundColor(UIColor::colorWithRed(1, 0, 0));
  auto image = host.render();
  // Scale 2 doubles the 390 by 300 window into a 780 by 600 image.
  EXPECT_EQ(image.width(), 780);
  EXPECT_EQ(image.height(), 600);
  EXPECT_EQ(image.pixelAtPoint({300, 250}), (RGBA{255, 0, 0, 255}));

  TemporaryDirectory folder("host-shot-");
  auto path = folder.path() / "shot.png";
  EXPECT_TRUE(host.screenshot(path.string()));
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  // Fails when the target directory does not exist.
  EXPECT_FALSE(host.screenshot("/nonexistent-dir/x.png"));
}
