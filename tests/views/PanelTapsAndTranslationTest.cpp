// The real keyboard in the host with the local assistant service: a panel's button acts once
// however quickly it is tapped again, an answer keeps its quotes unless a pair wraps it whole,
// and the translate panel never inserts a translation of a text the field no longer holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/TextCase.h"
#include "platform/uikit/UIWindow.h"
#include "tests/views/OptionsTestSupport.h"

namespace {

using namespace options_test;

const std::string kTail =
    " and only return the correct text with out adding any adittional text or \".";

class PanelTapsAndTranslationTest : public KeyboardWithAssistantTest {
 protected:
  CGPoint centreOf(const UIView& view) {
    host().layout();
    auto frame = host().visibleFrame(view);
    if (!frame) ADD_FAILURE() << view.classInfo().name() << " is not on screen";
    return frame ? frame->center() : CGPoint{};
  }
  CGPoint keyCentre(const std::string& key) {
    host().layout();
    if (auto button = driver().key(key)) return centreOf(*button);
    ADD_FAILURE() << "no key '" << key << "' on screen";
    return {};
  }
  // A finger's tap as a person makes it: down, 50 ms, up.
  void tapAt(const CGPoint& point) {
    host().touchDown(point);
    host().runFor(0.05);
    host().touchUp(point);
  }

  // Opens the translate panel, types `text` into its field and asks for the translation.
  // Gives the prompt sent.
  std::string translate(const std::string& text) {
    EXPECT_TRUE(tapOption("Translate"));
    EXPECT_TRUE(tap(*view().translateTextField));
    typeKeys(text);
    const std::string typed = textOf(view().translateTextField.get());
    EXPECT_TRUE(tap(*view().btnTranslateOrApply));
    return "Translate \"" + typed + "\" from English to Spanish" + kTail;
  }
  std::string buttonTitle() { return view().btnTranslateOrApply->currentTitle().value_or(""); }
};

// --- One tap, one action ---

TEST_F(PanelTapsAndTranslationTest, ASecondQuickTapWhereAPanelClosedTypesNothing) {
  struct Case {
    const char* what;
    // The button that closes the panel, tapped first.
    Outlet<UIButton> KeyboardView::*button;
    // The second tap: none for the same point, else the key tapped.
    std::string secondKey;
    // From the first touch-down to the second.
    TimeInterval apart;
    // The document after both taps; ANSWER stands for the improved text.
    std::string after;
  };
  const Case cases[] = {
      {"a double tap on Apply", &KeyboardView::btnApplyResult, "", 0.12, "ANSWER|"},
      {"a double tap on the close button", &KeyboardView::btnHideCheckGrammerView, "", 0.12,
       "some text|"},
      {"the next key of a fast typist", &KeyboardView::btnApplyResult, "q", 0.12, "ANSWERq|"},
      {"the same point after the double-tap time", &KeyboardView::btnApplyResult, "", 0.40,
       "ANSWER\n|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startKeyboard("some text|");
    ASSERT_TRUE(tapOption("Improve"));
    const auto prompt = awaitPrompt();
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));
    UIButton& button = *(view().*c.button);
    const CGPoint first = centreOf(button);
    tapAt(first);
    ASSERT_FALSE(visible(*view().checkGrammerView)) << "the panel closed";
    // What the closing uncovered under Apply.
    if (c.button == &KeyboardView::btnApplyResult) {
      ASSERT_EQ(std::static_pointer_cast<UIView>(driver().key("return")),
                host().window()->hitTest(first, nullptr));
    }
    host().runFor(c.apart - 0.05);
    tapAt(c.secondKey.empty() ? first : keyCentre(c.secondKey));
    host().runFor(0.5);
    std::string after = c.after;
    if (auto at = after.find("ANSWER"); at != std::string::npos)
      after.replace(at, 6, answerTo(*prompt));
    EXPECT_EQ(host().documentText(), after);
    EXPECT_EQ(received(), 1u) << "the second tap asked for nothing";
    receivedBefore_ = server().requestCount();
  }
}

// --- Quotes ---

TEST_F(PanelTapsAndTranslationTest, OnlyAPairOfQuotesAroundTheWholeAnswerIsRemoved) {
  struct Case {
    const char* what;
    std::string document;
    // Paraphrase's answer quotes the text at its end; ask AI's echoes the text.
    bool paraphrase;
    std::string after;
  };
  const Case cases[] = {
      {"a closing quote without an opening one", "see you soon|", true,
       "[dev-assistant paraphrase] In other words: \"see you soon\"|"},
      {"quotes inside the answer", "He said \"hi\"|", false, "He said \"hi\"|"},
      {"an opening quote alone", "\"hi there|", false, "\"hi there|"},
      {"a pair around the whole answer", "\"hi\"|", false, "hi|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startKeyboard(c.document);
    UIButton* apply = nullptr;
    if (c.paraphrase) {
      ASSERT_TRUE(tapOption("Paraphrase"));
      apply = view().btnApplyPhraseResult.get().get();
    } else {
      // No option opens the ask-AI panel; shown by hand, its own button asks.
      view().askAIView->setHidden(false);
      view().askAIResultView->setHidden(false);
      ASSERT_TRUE(tap(*view().btnRefreshAskAI));
      apply = view().btnApplyAskAI.get().get();
    }
    ASSERT_TRUE(awaitPrompt());
    ASSERT_TRUE(awaitApplyOffered(*apply));
    ASSERT_TRUE(tap(*apply));
    EXPECT_EQ(host().documentText(), c.after);
    receivedBefore_ = server().requestCount();
  }
}

// --- Translate ---

TEST_F(PanelTapsAndTranslationTest, EditingTheFieldAfterTheTranslationDropsIt) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "after the translation is whole" : "while it streams");
    startKeyboard("x|");
    // Slow enough for a key to come while the answer streams.
    if (!whole) service().setPacing(2, 200ms);
    const std::string first = translate("good");
    ASSERT_EQ(awaitPrompt(), first);
    if (whole) {
      ASSERT_TRUE(awaitTranslationEnded());
      ASSERT_EQ(textOf(view().translateResultTextView.get()), answerTo(first));
    } else {
      ASSERT_TRUE(loop().runUntil(
          [&] { return !textOf(view().translateResultTextView.get()).empty(); }, 10s));
      ASSERT_TRUE(view().answerPanel(AnswerOption::translate).isBusy());
    }
    ASSERT_EQ(buttonTitle(), "Apply");
    typeKeys(" night");
    EXPECT_EQ(buttonTitle(), "Translate");
    EXPECT_FALSE(visible(*view().translateResultTextView));
    EXPECT_FALSE(view().translateActivityIndicator->isAnimating());
    if (!whole) {
      EXPECT_EQ(view().answerPanel(AnswerOption::translate).state(), AnswerState::cancelled);
      // Nothing of the dropped stream comes in later.
      host().runFor(1);
      loop().runUntil([] { return false; }, 1s);
      EXPECT_EQ(textOf(view().translateResultTextView.get()), "");
    }
    service().resetOptions();

    // The button translates what the field holds now, and that goes in.
    const std::string typed = textOf(view().translateTextField.get());
    ASSERT_EQ(lowercased(typed), "good night");
    ASSERT_TRUE(tap(*view().btnTranslateOrApply));
    const std::string second = "Translate \"" + typed + "\" from English to Spanish" + kTail;
    ASSERT_EQ(awaitPrompt(2), second);
    ASSERT_TRUE(awaitTranslationEnded());
    ASSERT_EQ(buttonTitle(), "Apply");
    ASSERT_TRUE(tap(*view().btnTranslateOrApply));
    EXPECT_EQ(host().documentText(), "x " + answerTo(second) + "|");
    receivedBefore_ = server().requestCount();
  }
}

TEST_F(PanelTapsAndTranslationTest, TheTranslationIsSetApartFromAWordBeforeTheCursor) {
  struct Case {
    std::string document;
    // What goes between the text before the cursor and the translation.
    std::string between;
  };
  const Case cases[] = {
      {"Hi|", " "}, {"3|", " "}, {"Hi |", ""},      {"Hi\n|", ""},
      {"(|", ""},   {"|", ""},   {"Hi|there", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    startKeyboard(c.document);
    const std::string prompt = translate("ok");
    ASSERT_EQ(awaitPrompt(), prompt);
    ASSERT_TRUE(awaitTranslationEnded());
    ASSERT_TRUE(tap(*view().btnTranslateOrApply));
    const std::size_t cursor = c.document.find('|');
    EXPECT_EQ(host().documentText(), c.document.substr(0, cursor) + c.between + answerTo(prompt) +
                                         c.document.substr(cursor));
    receivedBefore_ = server().requestCount();
  }
}

}  // namespace
