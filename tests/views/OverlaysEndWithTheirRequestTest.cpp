// The generating overlay stands only over a live request, through the real keyboard in the host
// on the manual clock: opening any other panel closes it, and it closes whenever its request
// ends, whatever the end. After any run of option taps, panel buttons, rotations, typing and
// waits, the keys or a panel whose own buttons can be touched are on top.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/uikit/UIWindow.h"
#include "tests/views/OptionsTestSupport.h"

namespace {

using namespace options_test;

class OverlaysTest : public KeyboardWithAssistantTest {
 public:
  bool overlayShown() { return visible(*view().generatingTextView); }

  // The controller's request under way, if any.
  std::optional<std::uint64_t> liveRequest() {
    const AnswerRequest* live = controller().requests().live();
    if (!live) return std::nullopt;
    return live->identifier;
  }

  // The overlay is closed, or stands over the request under way.
  ::testing::AssertionResult noOverlayWithoutALiveRequest() {
    if (!overlayShown()) return ::testing::AssertionSuccess();
    const auto live = liveRequest();
    if (!live) return ::testing::AssertionFailure() << "the overlay stands with no request";
    if (view().generatingRequest() != live) {
      return ::testing::AssertionFailure() << "the overlay stands over another request";
    }
    return ::testing::AssertionSuccess();
  }

  // Whether a touch at the view's centre reaches it.
  bool reachable(const UIView& view) {
    auto frame = host().visibleFrame(view);
    if (!frame) return false;
    auto hit = host().window()->hitTest(frame->center(), nullptr);
    return hit && (hit.get() == &view || hit->isDescendantOfView(&view));
  }

  // What covers the keys' area is the keys themselves (a key can be touched), or something whose
  // own buttons can be touched.
  ::testing::AssertionResult somethingOnTopCanBeTouched() {
    host().layout();
    auto keys = view().keyboardView.get();
    auto area = host().visibleFrame(*keys);
    if (!area) area = host().visibleFrame(view());
    if (!area) return ::testing::AssertionFailure() << "the keyboard is not on screen";
    auto top = host().window()->hitTest(area->center(), nullptr);
    if (!top) return ::testing::AssertionFailure() << "nothing takes a touch over the keys";
    // The layer on top there: a panel or overlay of the main view, or a part of the column of
    // bar, field panels and keys (the emoji picker is a layer of its own).
    const UIView* column = keys->superview().get();
    const UIView* main = view().mainView.get().get();
    auto layer = top;
    while (layer->superview() && layer->superview().get() != column &&
           layer->superview().get() != main && layer->superview().get() != &view()) {
      layer = layer->superview();
    }
    for (const auto& button : host().visibleButtons()) {
      if (reachable(*button) && button->isDescendantOfView(layer.get()))
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << top->className() << " is on top over the keys and none of its buttons can be touched";
  }
};

// --- The reproductions ---

TEST_F(OverlaysTest, AnOptionWithNoTextThenAFieldPanelLeavesNoOverlayOverTheField) {
  struct Field {
    const char* option;
    Outlet<UITextField> KeyboardView::*field;
  };
  for (const char* first : {"Improve", "Spell check", "Paraphrase", "Continue"}) {
    for (const Field& second : {Field{"Translate", &KeyboardView::translateTextField},
                                Field{"Write", &KeyboardView::writeTextField}}) {
      SCOPED_TRACE(std::string(first) + " then " + second.option);
      startKeyboard("|");
      ASSERT_TRUE(tapOption(first));
      ASSERT_TRUE(overlayShown());
      ASSERT_TRUE(tapOption(second.option));
      EXPECT_FALSE(overlayShown());
      EXPECT_EQ(driver().touchView(*(view().*second.field).get()), "");
      host().runFor(65);
      EXPECT_FALSE(overlayShown());
      EXPECT_FALSE(visible(*view().noTextView));
      EXPECT_TRUE(noOverlayWithoutALiveRequest());
    }
  }
}

TEST_F(OverlaysTest, TheNoTextPanelClosesTheOverlayAndTheNextOptionFindsNoneOfIt) {
  struct Case {
    const char* first;
    const char* second;
  };
  for (const Case& c :
       {Case{"Improve", "Translate"}, Case{"Continue", "Reply"}, Case{"Spell check", "Write"}}) {
    SCOPED_TRACE(std::string(c.first) + ", wait 2, " + c.second);
    startKeyboard("|");
    ASSERT_TRUE(tapOption(c.first));
    host().runFor(2);
    EXPECT_TRUE(visible(*view().noTextView));
    EXPECT_FALSE(overlayShown());
    // On an empty pasteboard Reply only gains its hint: the keys come back.
    ASSERT_TRUE(tapOption(c.second));
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(visible(*view().noTextView));
    EXPECT_TRUE(somethingOnTopCanBeTouched());
    if (std::string(c.second) == "Reply") {
      ASSERT_TRUE(tapKey("k"));
      EXPECT_EQ(host().documentText(), "K|");
    }
  }
}

TEST_F(OverlaysTest, TheOverlayClosesWithItsRequestWhateverTheEnd) {
  struct Case {
    const char* name;
    std::function<void(OverlaysTest&)> end;
  };
  const Case cases[] = {
      {"whole",
       [](OverlaysTest& t) {
         t.service().releaseHeldAnswers();
         t.awaitApplyOffered(*t.view().btnApplyResult);
       }},
      {"cancelled",
       [](OverlaysTest& t) { EXPECT_EQ(t.driver().touchView(*t.view().btnCancelGenerating), ""); }},
      {"replaced by another option", [](OverlaysTest& t) { t.tapOption("Paraphrase"); }},
      // The overlay covers the panel until the first piece, which closes it.
      {"its panel closed",
       [](OverlaysTest& t) {
         t.service().releaseHeldAnswers(1);
         EXPECT_TRUE(
             t.loop().runUntil([&] { return !t.view().resultTextView->text().empty(); }, 10s));
         EXPECT_FALSE(t.overlayShown());
         EXPECT_TRUE(t.liveRequest());
         EXPECT_EQ(t.driver().touchView(*t.view().btnHideCheckGrammerView), "");
         EXPECT_FALSE(t.liveRequest());
       }},
      {"another panel opened", [](OverlaysTest& t) { t.tapOption("Translate"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service().setPacing(3, 150ms);
    // No piece comes before the request has ended the case's way.
    service().holdAnswers();
    startKeyboard("one two three|");
    ASSERT_TRUE(tapOption("Improve"));
    ASSERT_TRUE(overlayShown());
    ASSERT_TRUE(liveRequest());
    EXPECT_EQ(view().generatingRequest(), liveRequest());
    c.end(*this);
    service().releaseHeldAnswers();
    host().runFor(0.1);
    EXPECT_TRUE(noOverlayWithoutALiveRequest());
    EXPECT_TRUE(somethingOnTopCanBeTouched());
    // Whatever came after, the request ends and leaves no overlay.
    loop().runUntil([&] { return !liveRequest(); }, 10s);
    host().runFor(0.1);
    EXPECT_FALSE(overlayShown());
    receivedBefore_ = server().requestCount();
  }
}

// --- Random runs ---

// Options, panel buttons, rotations, typing and waits of up to 65 s in a fixed random order; after
// each step the overlay stands over a live request or not at all, and something on top can be
// touched.
TEST_F(OverlaysTest, AfterAnyStepNoOverlayWithoutARequestAndSomethingToTouch) {
  service().setPacing(4, 40ms);
  startKeyboard("some text to work on|");
  UIPasteboard::generalPasteboard()->setString("Are you free tomorrow?");
  std::mt19937 random(27);
  const std::vector<std::string> options = {"Improve", "Spell check", "Paraphrase", "Continue",
                                            "Write",   "Reply",       "Translate"};
  const std::vector<std::string> buttons = {"btnCancelGenerating",
                                            "btnApplyResult",
                                            "btnRefreshResult",
                                            "btnHideCheckGrammerView",
                                            "btnApplySpellCheck",
                                            "btnHideSpellCheck",
                                            "btnApplyPhraseResult",
                                            "btnClosePhraseView",
                                            "btnApplyContinueText",
                                            "btnHideContinueView",
                                            "btnCloseWriteView",
                                            "btnApplyWriteResult",
                                            "btnCloseWriteResultView",
                                            "btnCloseReplyView",
                                            "btnApplyReplyResult",
                                            "btnReloadReplyResult",
                                            "btnCopyToReplyResult",
                                            "btnTranslateOrApply",
                                            "btnCloseOrBackTranslateView",
                                            "btnOpenKeyboard",
                                            "btnCloseNoTextView",
                                            "btnTryAgain",
                                            "btnCopyAnswer",
                                            "translateTextField",
                                            "writeTextField"};
  const std::vector<CGSize> sizes = {{390, 844}, {844, 390}, {320, 568}, {568, 320}};
  std::ostringstream steps;
  for (int step = 0; step < 300; ++step) {
    const int kind = static_cast<int>(random() % 10);
    std::string did;
    if (kind < 3) {
      const std::string& title = options[random() % options.size()];
      did = "option " + title;
      (void)driver().option(title);
    } else if (kind < 6) {
      const std::string& name = buttons[random() % buttons.size()];
      did = "tap " + name;
      if (auto target = host().viewForOutlet(name); target && visible(*target)) {
        (void)driver().touchView(*target);
      }
    } else if (kind == 6) {
      const CGSize size = sizes[random() % sizes.size()];
      did = "rotate " + std::to_string(static_cast<int>(size.width));
      host().rotate(size);
    } else if (kind == 7) {
      did = "type ab";
      (void)driver().type("ab");
    } else if (kind == 8) {
      // Now and then the document is emptied or refilled, so that options find no text.
      const bool empty = random() % 2 == 0;
      did = empty ? "empty the document" : "fill the document";
      host().changeDocument(
          [empty](HostDocument& d) { d.setText(empty ? "" : "words to improve", ""); });
    } else {
      const double seconds = (random() % 4 == 0) ? 65.0 : 0.05 * static_cast<double>(random() % 40);
      did = "wait " + std::to_string(seconds);
      // Answers arrive on other threads: wait on the clock, and for the network a little.
      loop().runUntil([] { return false; }, std::chrono::milliseconds(30));
      host().runFor(seconds);
    }
    host().runFor(0.05);
    steps << step << ": " << did << "\n";
    ASSERT_TRUE(noOverlayWithoutALiveRequest()) << steps.str();
    ASSERT_TRUE(somethingOnTopCanBeTouched()) << steps.str();
  }
}

}  // namespace
