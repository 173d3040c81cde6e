// The controller's assistant requests: the prompt each one sends, built from the host's
// document or its argument, as the local service receives it; when nothing is sent; and where
// the pieces of the answer go.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keyboard/LanguageModel.h"
#include "tests/views/OptionsTestSupport.h"

namespace {

using namespace options_test;

// Fixed ending of every prompt that asks for corrected text; prompts are compared whole, so any
// change to this wording fails the cases.
const std::string kTail =
    " and only return the correct text with out adding any adittional text or \".";
// Fixed ending of the write and reply prompts, which ask for response text instead.
const std::string kReplyTail =
    " and only return the correct response text with out adding any adittional text or \".";

// Finds a language by name in the shared list; Auto Detect is built here with the ad code instead
// of being looked up. An unknown name fails the test but returns the first language, so the case
// can still run.
LanguageModel::Language language(const std::string& name) {
  if (name == "Auto Detect") return {"Auto Detect", LanguageModel::LanguageCode::ad};
  for (const auto& l : LanguageModel::shared().languages) {
    if (l.name == name) return l;
  }
  ADD_FAILURE() << "no language " << name;
  return LanguageModel::shared().languages.front();
}

struct PromptCase {
  const char* name;
  // "before|after"; a "[...]" right after the cursor is selected.
  std::string document;
  // The call made on the controller once the keyboard shows the document.
  std::function<void(KeyboardViewController&)> request;
  // The exact text the service must receive as its one user message.
  std::string prompt;
};

// Prints a case as its name alone in gtest messages.
void PrintTo(const PromptCase& c, std::ostream* out) {
  *out << c.name;
}

class PromptTest : public KeyboardWithAssistantTest,
                   public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptTest, SendsExactlyTheTemplateAsTheOneUserMessage) {
  const PromptCase& c = GetParam();
  std::string document = c.document;
  std::size_t selected = 0;
  // Strips the brackets and keeps the length between them; e.g. "ab|[X]cd" becomes "ab|Xcd" with
  // one character to select.
  if (auto open = document.find('['); open != std::string::npos) {
    auto close = document.find(']', open);
    selected = close - open - 1;
    // The closing bracket is erased first, so open still indexes the opening one.
    document.erase(close, 1);
    document.erase(open, 1);
  }
  startKeyboard(document);
  if (selected > 0) {
    // Selects forward from the cursor, matching the format where the bracketed text comes right
    // after it.
    host().changeDocument([&](HostDocument& d) { d.select(d.cursor(), selected); });
  }
  c.request(controller());
  EXPECT_EQ(sent(), 1u);
  EXPECT_EQ(awaitPrompt(), c.prompt);
  // No no-text panel was shown in place of the request (an empty answer, as to an empty
  // prompt, shows the failure there).
  host().runFor(2);
  // Passes when the panel is hidden, or when it shows the request-failed message that an empty
  // answer brings.
  EXPECT_TRUE(!visible(*view().noTextView) ||
              textOf(view().lblNoTextMessage.get()).rfind(KeyboardView::kRequestFailedMessage, 0) ==
                  0);
}

// The last argument names each test after its case. Improve, Spell check and Paraphrase send the
// text before the cursor. Continue and Write from the document join before, selection and after.
// Ask AI sends the text bare, with no template or ending.
INSTANTIATE_TEST_SUITE_P(
    Requests, PromptTest,
    ::testing::Values(
        PromptCase{"Improve", "ab|cd", [](auto& c) { c.requestImprove(); },
                   "Improve text in \"ab\"" + kTail},
        PromptCase{"SpellCheck", "teh cat|", [](auto& c) { c.requestSpellCheck(); },
                   "Spell check in \"teh cat\"" + kTail},
        PromptCase{"Paraphrase", "it is late|", [](auto& c) { c.requestParaphrase(); },
                   "Paraphrase \"it is late\"" + kTail},
        // Before, selection and after, joined with nothing between them.
        PromptCase{"ContinueAroundTheCursor", "ab|[X]cd", [](auto& c) { c.requestContinue(); },
                   "Continue writing text from \"abXcd\"" + kTail},
        PromptCase{"WriteFromTheDocument", "ab|[X]cd",
                   [](auto& c) { c.requestWriteFromDocument(); },
                   "write about \"abXcd\" in detail" + kReplyTail},
        PromptCase{"WriteAbout", "|", [](auto& c) { c.requestWriteAbout("a haiku"); },
                   "write about \"a haiku\" in detail" + kReplyTail},
        PromptCase{"ReplyInTheDefaultTone", "|",
                   [](auto& c) { c.requestReply("See you?", ReplyCollectionType::default_); },
                   "Write reply for \"See you?\" in Normal tone" + kReplyTail},
        PromptCase{"ReplyFormal", "|",
                   [](auto& c) { c.requestReply("Hi", ReplyCollectionType::formal); },
                   "Write reply for \"Hi\" in Formal tone" + kReplyTail},
        PromptCase{"ReplyToNothing", "|",
                   [](auto& c) { c.requestReply("", ReplyCollectionType::default_); },
                   "Write reply for \"\" in Normal tone" + kReplyTail},
        PromptCase{"Translate", "|",
                   [](auto& c) {
                     // Both languages go into the prompt by their names.
                     c.requestTranslation("hello", language("English"), language("Spanish"));
                   },
                   "Translate \"hello\" from English to Spanish" + kTail},
        PromptCase{"TranslateFromAutoDetect", "|",
                   [](auto& c) {
                     // Auto Detect as the source is sent under that name.
                     c.requestTranslation("bonjour", language("Auto Detect"), language("German"));
                   },
                   "Translate \"bonjour\" from Auto Detect to German" + kTail},
        // The text goes in as it stands: quotes, line breaks and backslashes included.
        PromptCase{"TextIsNotEscaped", "say \"hi\"\nback\\slash|",
                   [](auto& c) { c.requestImprove(); },
                   "Improve text in \"say \"hi\"\nback\\slash\"" + kTail},
        PromptCase{"AskAI", "What is 2+2?|", [](auto& c) { c.requestAskAI(); }, "What is 2+2?"},
        // Ask AI has no no-text rule: an absent text is sent as an empty one.
        PromptCase{"AskAIWithoutText", "|after", [](auto& c) { c.requestAskAI(); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoTextCase {
  const char* name;
  std::string document;
  std::function<void(KeyboardViewController&)> request;
  // Title the no-text panel must show; Continue and Write from the document share the title
  // "Continue".
  std::string title;
};

void PrintTo(const NoTextCase& c, std::ostream* out) {
  *out << c.name;
}

class NoTextRequestTest : public KeyboardWithAssistantTest,
                          public ::testing::WithParamInterface<NoTextCase> {};

// With no text before the cursor nothing is sent. The no-text panel appears exactly 1.5 s later,
// hidden at 1.49 and shown at 1.50, while the generating view stays hidden and nothing is
// received.
TEST_P(NoTextRequestTest, WithoutTextBeforeTheCursorSendsNothing) {
  const NoTextCase& c = GetParam();
  startKeyboard(c.document);
  c.request(controller());
  EXPECT_EQ(sent(), 0u);
  // Only the panel and its title change, and only 1.5 s later.
  host().runFor(1.49);
  EXPECT_TRUE(view().noTextView->isHidden());
  host().runFor(0.01);
  EXPECT_FALSE(view().noTextView->isHidden());
  EXPECT_EQ(textOf(view().lblTitleNoTextView.get()), c.title);
  EXPECT_TRUE(view().generatingTextView->isHidden());
  EXPECT_EQ(sent(), 0u);
  EXPECT_EQ(received(), 0u);
}

// For Continue and Write from the document, text only after the cursor still counts as no text.
INSTANTIATE_TEST_SUITE_P(
    Requests, NoTextRequestTest,
    ::testing::Values(
        NoTextCase{"Improve", "|", [](auto& c) { c.requestImprove(); }, "Improve"},
        NoTextCase{"SpellCheck", "|", [](auto& c) { c.requestSpellCheck(); }, "Spell check"},
        NoTextCase{"Paraphrase", "|", [](auto& c) { c.requestParaphrase(); }, "Paraphrase"},
        NoTextCase{"ContinueWithTextAfterOnly", "|more", [](auto& c) { c.requestContinue(); },
                   "Continue"},
        NoTextCase{"WriteFromTheDocument", "|more", [](auto& c) { c.requestWriteFromDocument(); },
                   "Continue"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardWithAssistantTest, ThePanelsClosingOrAnotherRequestCancelTheDelayedNoTextPanel) {
  startKeyboard("|");
  // The keyboard returns to its base state in between: the panel does not come.
  controller().requestImprove();
  host().runFor(1.0);
  view().resetPanels();
  host().runFor(2.0);
  EXPECT_TRUE(view().noTextView->isHidden());

  // Another request in between: only its own outcome shows.
  controller().requestSpellCheck();
  host().runFor(1.0);
  controller().requestReply("See you?", ReplyCollectionType::default_);
  // The reply has text, so it is sent, and the spell check's pending panel must still not appear.
  ASSERT_TRUE(awaitPrompt());
  host().runFor(2.0);
  EXPECT_TRUE(view().noTextView->isHidden());

  // A later no-text request replaces the pending panel: its title shows, once.
  controller().requestImprove();
  host().runFor(1.0);
  controller().requestParaphrase();
  host().runFor(0.6);
  EXPECT_TRUE(view().noTextView->isHidden());
  host().runFor(1.0);
  EXPECT_FALSE(view().noTextView->isHidden());
  EXPECT_EQ(textOf(view().lblTitleNoTextView.get()), "Paraphrase");
}

TEST_F(KeyboardWithAssistantTest, AnEmptyTextToTranslateShowsTheNoTextPanelAtOnce) {
  startKeyboard("|");
  // Left-over state that the empty request must reset.
  view().translateTextField->setText(std::string("left over"));
  view().btnTranslateOrApply->setSelected(true);
  controller().requestTranslation("", language("English"), language("Spanish"));
  EXPECT_FALSE(view().noTextView->isHidden());
  EXPECT_EQ(textOf(view().lblTitleNoTextView.get()), "Translate");
  EXPECT_EQ(textOf(view().translateTextField.get()), "");
  EXPECT_FALSE(view().btnTranslateOrApply->isSelected());
  EXPECT_EQ(sent(), 0u);
}

// --- Routing of the pieces ---

TEST_F(KeyboardWithAssistantTest, AnAbsentMessageTouchesNoView) {
  startKeyboard("|");
  view().continueResultTextView->setText(std::string("kept"));
  view().generatingTextView->setHidden(false);
  view().translateTextField->setText(std::string("source"));
  // A message that is absent (nullopt) is dropped for each option: no result text, hidden state or
  // translation field changes.
  for (AnswerOption option :
       {AnswerOption::continueText, AnswerOption::improve, AnswerOption::translate}) {
    controller().forwardPiece(option, std::nullopt);
  }
  // Runs any main-queue work the calls might have posted before checking.
  runUntilIdle();
  EXPECT_EQ(textOf(view().continueResultTextView.get()), "kept");
  EXPECT_FALSE(view().generatingTextView->isHidden());
  EXPECT_EQ(textOf(view().translateTextField.get()), "source");
  EXPECT_TRUE(view().translateResultTextView->isHidden());
}

TEST_F(KeyboardWithAssistantTest, TheTranslationStreamsUnderTheTextItWasMadeFrom) {
  startKeyboard("|");
  view().translateTextField->setText(std::string("hola"));
  controller().forwardPiece(AnswerOption::translate, Message("assistant", "hel"));
  // The piece follows one main-queue turn later; the field keeps the text to translate.
  EXPECT_EQ(textOf(view().translateResultTextView.get()), "");
  controller().forwardPiece(AnswerOption::translate, Message("assistant", "lo"));
  // Runs both queued pieces in order, so "hel" and "lo" append to "hello".
  runUntilIdle();
  EXPECT_EQ(textOf(view().translateResultTextView.get()), "hello");
  EXPECT_FALSE(view().translateResultTextView->isHidden());
  EXPECT_EQ(textOf(view().translateTextField.get()), "hola");
}

// For each answer option a piece is queued per call and appended in call order. A message without
// content adds nothing, and no text shows until the main queue runs.
TEST_F(KeyboardWithAssistantTest, MessageAppendersQueueOneBlockPerPieceInOrder) {
  struct Appender {
    const char* name;
    AnswerOption option;
    // Member pointer to the option's result outlet, read through view() for each case.
    Outlet<UITextView> KeyboardView::*result;
  };
  startKeyboard("|");
  for (const Appender& a :
       {Appender{"improve", AnswerOption::improve, &KeyboardView::resultTextView},
        Appender{"spell check", AnswerOption::spellCheck, &KeyboardView::spellCheckResultTextView},
        Appender{"paraphrase", AnswerOption::paraphrase, &KeyboardView::phraseResultTextView},
        Appender{"ask AI", AnswerOption::askAI, &KeyboardView::askAITextView},
        Appender{"translate", AnswerOption::translate, &KeyboardView::translateResultTextView}}) {
    SCOPED_TRACE(a.name);
    auto result = (view().*a.result).get();
    // Starts from empty, so "ab" is the whole expected text.
    result->setText(std::string());
    controller().forwardPiece(a.option, Message("assistant", "a"));
    controller().forwardPiece(a.option, Message("assistant", std::nullopt));
    controller().forwardPiece(a.option, Message("assistant", "b"));
    EXPECT_EQ(textOf(result), "");
    runUntilIdle();
    EXPECT_EQ(textOf(result), "ab");
    // Resets the panels, so one option's panel state does not carry into the next.
    view().resetPanels();
  }
}

}  // namespace
