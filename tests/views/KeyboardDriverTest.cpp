#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/driver/KeyboardDriver.h"
#include "platform/uikit/UIWindow.h"
#include "tests/views/KeyboardHostTestSupport.h"

namespace {

// A text that changes at given times after the wait begins (seconds on the manual clock).
struct SettleCase {
  const char* name;
  std::vector<std::pair<TimeInterval, std::string>> changes;
  bool settles;
  // When it settles: the last change plus the quiet period, within one poll.
  TimeInterval settledAt;
};

void PrintTo(const SettleCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyboardDriverSettleTest : public KeyboardHostTest,
                                 public ::testing::WithParamInterface<SettleCase> {};

TEST_P(KeyboardDriverSettleTest, WaitsForATextThatHasStoppedChanging) {
  const SettleCase& c = GetParam();
  Host& host = start("|");
  KeyboardDriver driver(host);
  std::string text;
  const ClockTime begin = now();
  for (const auto& [at, value] : c.changes) {
    loop().schedule(begin + toDuration(at), [&text, value = value] { text = value; });
  }
  SettleOptions options;
  options.limit = 10;
  options.quiet = 1;
  const bool settled = driver.awaitSettled(
      [&] { return text; }, [](const std::string& t) { return !t.empty(); }, options);
  EXPECT_EQ(settled, c.settles);
  const TimeInterval took = toSeconds(now() - begin);
  EXPECT_GE(took, c.settledAt);
  EXPECT_LE(took, c.settledAt + 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, KeyboardDriverSettleTest,
    ::testing::Values(SettleCase{"AppearsOnce", {{0.3, "done"}}, true, 1.3},
                      SettleCase{
                          "GrowsThenStops", {{0.2, "a"}, {0.7, "ab"}, {1.5, "abc"}}, true, 2.5},
                      // Empty is no answer however long it lasts.
                      SettleCase{"StaysEmpty", {}, false, 10},
                      SettleCase{"EmptiedAgain", {{0.2, "a"}, {0.5, ""}}, false, 10},
                      // Never quiet for a whole second: the limit ends the wait.
                      SettleCase{"NeverQuiet",
                                 {{0.5, "a"},
                                  {1.4, "b"},
                                  {2.3, "c"},
                                  {3.2, "d"},
                                  {4.1, "e"},
                                  {5.0, "f"},
                                  {5.9, "g"},
                                  {6.8, "h"},
                                  {7.7, "i"},
                                  {8.6, "j"},
                                  {9.5, "k"}},
                                 false,
                                 10}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return info.param.name; });

class KeyboardDriverTapTest : public KeyboardHostTest {};

// Buttons of one title laid over the keyboard, some under a view that takes the touch: a tap
// takes the one a finger reaches, wherever it stands in the view tree, and a covered one only
// when no other is there to reach.
TEST_F(KeyboardDriverTapTest, TapsTheTwinThatAFingerReaches) {
  struct Case {
    const char* name;
    std::vector<bool> covered;  // per twin, in view-tree order
    std::string error;
    int tapped;  // the twin that got the touch, -1 for none
  };
  const std::vector<Case> cases = {
      {"the first reachable", {false, false}, "", 0},
      {"the second under nothing", {true, false}, "", 1},
      {"the last of three", {true, true, false}, "", 2},
      {"all covered", {true, true}, "'Twin' cannot be pressed: it is covered by UIView", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host& host = start("|");
    KeyboardDriver driver(host);
    std::vector<int> taps(c.covered.size(), 0);
    std::vector<std::shared_ptr<UIView>> added;
    for (std::size_t i = 0; i < c.covered.size(); ++i) {
      auto twin = UIButton::buttonWithType(UIButtonType::system);
      twin->setTitle("Twin", UIControlStateNormal);
      twin->setFrame({20.0 + 90.0 * static_cast<double>(i), 120, 80, 40});
      twin->addAction([&taps, i](UIControl&) { ++taps[i]; }, UIControlEventTouchUpInside);
      host.window()->addSubview(twin);
      added.push_back(twin);
      if (c.covered[i]) {
        auto cover = std::make_shared<UIView>();
        cover->setFrame(twin->frame());
        host.window()->addSubview(cover);
        added.push_back(cover);
      }
    }
    host.runUntilIdle();
    EXPECT_EQ(driver.press("Twin"), c.error);
    for (std::size_t i = 0; i < taps.size(); ++i)
      EXPECT_EQ(taps[i], static_cast<int>(i) == c.tapped ? 1 : 0) << "twin " << i;
    for (const auto& v : added) v->removeFromSuperview();
  }
}

// An accessory-bar cell cut to a sliver under the bar's own button is swiped into reach before
// it is tapped, as a person would; one that stays covered is reported, not tapped as if reached.
TEST_F(KeyboardDriverTapTest, AnOptionOutOfReachIsSwipedIntoReachOrReported) {
  struct Case {
    const char* name;
    CGSize screen;
    const char* option;
    Outlet<UIView> KeyboardView::*panel;
    bool barCovered;
  };
  const std::vector<Case> cases = {
      {"Translate at 390", {390, 844}, "Translate", &KeyboardView::tranaslateView, false},
      // At 320 points the Translate cell shows a few points beside the bar's button.
      {"Translate at 320", {320, 568}, "Translate", &KeyboardView::tranaslateView, false},
      {"Write at 320", {320, 568}, "Write", &KeyboardView::writeMainView, false},
      {"the bar covered", {320, 568}, "Write", &KeyboardView::writeMainView, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host::Settings settings;
    settings.document = "Hello|";
    settings.screenSize = c.screen;
    Host& host = start(settings);
    KeyboardDriver driver(host);
    std::shared_ptr<UIView> cover;
    if (c.barCovered) {
      cover = std::make_shared<UIView>();
      cover->setFrame({0, 0, c.screen.width, 44});
      host.window()->addSubview(cover);
    }
    host.runUntilIdle();
    const std::string error = driver.option(c.option);
    if (c.barCovered) {
      EXPECT_EQ(error, std::string("the list cell '") + c.option +
                           "' cannot be tapped: it is covered by UIView");
    } else {
      EXPECT_EQ(error, "");
    }
    host.runUntilIdle();
    EXPECT_EQ(host.isOnScreen(*(view().*c.panel).get()), !c.barCovered);
    if (cover) cover->removeFromSuperview();
  }
}

}  // namespace
