// How much work the real keyboard's layout does, counted rather than timed: once the host has
// laid the window out after something happened, another layout pass finds nothing to do.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/uikit/UIWindow.h"
#include "tests/views/KeyboardHostTestSupport.h"

namespace {

class KeyboardLayoutWorkTest : public KeyboardHostTest {
 protected:
  // layoutSubviews run by one more pass over the window.
  std::uint64_t layoutsOfASecondPass() {
    auto before = UIView::layoutSubviewsCount();
    host().window()->layoutIfNeeded();
    return UIView::layoutSubviewsCount() - before;
  }
};

TEST_F(KeyboardLayoutWorkTest, ASecondPassAfterAnyStepLaysNothingOut) {
  start("Hello|");
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"start", [] {}},
      {"a letter", [&] { tap("a"); }},
      {"the same letter again", [&] { tap("a"); }},
      {"shift", [&] { tap("shift"); }},
      {"a capital", [&] { tap("B"); }},
      {"space", [&] { tap("space"); }},
      {"delete", [&] { tap("delete"); }},
      {"the numbers layout", [&] { tap("123"); }},
      {"a digit", [&] { tap("1"); }},
      {"back to letters", [&] { tap("ABC"); }},
      {"a touch held down", [&] { host().touchDown(host().visibleFrame(*key("q"))->center()); }},
      {"the touch lifted", [&] { host().touchUp(host().visibleFrame(*key("q"))->center()); }},
      {"time passing", [&] { host().runFor(1); }},
      {"the host's text changing", [&] { host().setDocument("Another text|"); }},
  };
  for (const auto& step : steps) {
    step.run();
    EXPECT_EQ(layoutsOfASecondPass(), 0u) << "after " << step.what;
  }
}

TEST_F(KeyboardLayoutWorkTest, ATouchThatChangesNothingLaysNothingOutBeyondTheKey) {
  start("Hello|");
  tap("a");
  // A key press highlights and restyles one key: only a few views are laid out, not the tree.
  auto before = UIView::layoutSubviewsCount();
  tap("a");
  EXPECT_LT(UIView::layoutSubviewsCount() - before, 10u);
}

}  // namespace
