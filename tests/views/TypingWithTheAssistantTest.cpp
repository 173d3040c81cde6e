// Typing and the assistant's answers through the real keyboard in the host: an option sees every
// press made before it, Apply ends a field's editing with its panel, shift after Apply follows
// the text then before the cursor, and a selection is never lost to Apply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/KeyboardViewModelImp.h"
#include "keyboard/TextCase.h"
#include "tests/views/OptionsTestSupport.h"

namespace {

using namespace options_test;

// The fixed ending of every prompt; prompts are compared as whole strings, so this must match what
// the keyboard sends character for character.
const std::string kTail =
    " and only return the correct text with out adding any adittional text or \".";

class TypingWithTheAssistantTest : public KeyboardWithAssistantTest {
 protected:
  KeyboardViewModelImp& viewModel() { return *view().viewModel; }

  CGPoint keyCentre(const std::string& letter) {
    host().layout();
    if (auto key = driver().key(letter)) return host().visibleFrame(*key)->center();
    ADD_FAILURE() << "no key '" << letter << "' on screen";
    return {};
  }

  // Improve's answer to what is before the cursor now, applied.
  void improveAndApply(const std::string& sent) {
    ASSERT_TRUE(tapOption("Improve"));
    ASSERT_EQ(awaitPrompt(), "Improve text in \"" + sent + "\"" + kTail);
    ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));
    ASSERT_TRUE(tap(*view().btnApplyResult));
  }
};

// The text goes in through real touches on key centres, not typeKeys, so the timing of the touches
// is what is tested.
TEST_F(TypingWithTheAssistantTest, AnOptionTouchedRightAfterTheLettersSendsThemAll) {
  startKeyboard("|");
  host().runFor(1);
  const std::string letters = "helloworld";
  std::vector<CGPoint> points;
  for (char c : letters) points.push_back(keyCentre(std::string(1, c)));
  auto improve = cellWithTitle(*view().accessoryCollectionView, "Improve");
  ASSERT_TRUE(improve);
  const CGPoint option = host().visibleFrame(*improve)->center();
  // Ten letters 10 ms apart, then the option 1 ms after the last finger lifted.
  for (const CGPoint& p : points) {
    host().touchDown(p);
    host().runFor(0.005);
    host().touchUp(p);
    host().runFor(0.005);
  }
  host().runFor(0.001);
  host().touchDown(option);
  host().runFor(0.005);
  host().touchUp(option);
  // The first letter arrives in the document as a capital H.
  const std::string prompt = "Improve text in \"Helloworld\"" + kTail;
  ASSERT_EQ(awaitPrompt(), prompt);
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));
  ASSERT_TRUE(tap(*view().btnApplyResult));
  EXPECT_EQ(host().documentText(), answerTo(prompt) + "|");
  // The local service's Improve answer is the sent text itself here, so the document holds exactly
  // the ten typed letters.
  EXPECT_EQ(host().documentText(), "Helloworld|") << "no letter lost to Apply";
}

TEST_F(TypingWithTheAssistantTest, AfterApplyTheKeysTypeIntoTheDocumentNotTheHiddenField) {
  for (const char* option : {"Write", "Translate"}) {
    SCOPED_TRACE(option);
    startKeyboard("hello|");
    ASSERT_TRUE(tapOption(option));
    // Each option opens a panel with its own field, which takes the typed keys until Apply.
    auto field = std::string(option) == "Write" ? view().writeTextField.get()
                                                : view().translateTextField.get();
    ASSERT_TRUE(tap(*field));
    ASSERT_TRUE(field->isFirstResponder());
    typeKeys("ab");
    const std::string typed = textOf(field);
    // Compared lower-cased because shift may capitalise the first letter typed into the field.
    ASSERT_EQ(lowercased(typed), "ab");
    // Improve works on the document's text before the cursor, not on the field's, and its answer
    // capitalises hello.
    improveAndApply("hello");
    ASSERT_EQ(host().documentText(), "Hello|");
    typeKeys("cd");
    EXPECT_EQ(host().documentText(), "Hellocd|");
    EXPECT_EQ(textOf(field), typed);
    EXPECT_FALSE(field->isFirstResponder());
    // Brings receivedBefore_ up to the server's request count before the next pass starts a new
    // keyboard.
    receivedBefore_ = server().requestCount();
  }
}

TEST_F(TypingWithTheAssistantTest, ShiftAfterApplyFollowsTheTextBeforeTheCursor) {
  struct Case {
    std::string document, sent, typed;
    bool shift;
    std::string after;
  };
  // In the first case the applied text ends mid-sentence, so shift stays off and " now" joins in
  // lower case; in the second it ends with ". ", so shift is on and "now" comes out as "Now".
  const Case cases[] = {
      {"apply this sentence|", "apply this sentence", " now", false, "Apply this sentence now|"},
      {"end here. |", "end here. ", "now", true, "End here. Now|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    startKeyboard(c.document);
    improveAndApply(c.sent);
    EXPECT_EQ(viewModel().isShiftKeyEnabled, c.shift);
    typeKeys(c.typed);
    EXPECT_EQ(host().documentText(), c.after);
    receivedBefore_ = server().requestCount();
  }
}

TEST_F(TypingWithTheAssistantTest, ApplyWithASelectionReplacesWhatWasSentAndKeepsTheSelection) {
  startKeyboard("abc def|");
  // select(4, 3) covers "def", offset 4 and length 3, so Improve is sent only the "abc " before
  // it.
  host().changeDocument([](HostDocument& document) { document.select(4, 3); });
  ASSERT_EQ(host().document().marked(), "abc [def]");
  improveAndApply("abc ");
  // Only the sent part is replaced, "abc " by "Abc ", and "def" stays in the document after it.
  EXPECT_EQ(host().document().marked(), "Abc def|");
}

}  // namespace
