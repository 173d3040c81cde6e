// Every option of the accessory bar, end to end: taps on the laid-out cells and buttons of the
// real keyboard, the prompt the local service received, the answer streamed into its panel and
// what applying it does to the host's document.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "keyboard/TextCase.h"

#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UIPickerView.h"
#include "tests/views/OptionsTestSupport.h"

namespace {

using namespace options_test;

const std::string kTail =
    " and only return the correct text with out adding any adittional text or \".";
const std::string kReplyTail =
    " and only return the correct response text with out adding any adittional text or \".";

const std::vector<std::string> kAccessoryTitles = {
    "Improve", "Write", "Reply", "Continue", "Translate", "Spell check", "Paraphrase"};

class AssistantOptionsTest : public KeyboardWithAssistantTest {
 protected:
  void SetUp() override {
    KeyboardWithAssistantTest::SetUp();
    // Small pieces a little apart, so that an answer is seen growing.
    service().setPacing(6, 40ms);
  }

  bool overlayShows(const std::string& title) {
    return visible(*view().generatingTextView) && textOf(view().lblTitle.get()) == title &&
           view().activityIndicator->isAnimating();
  }
  bool overlayGone() {
    return !visible(*view().generatingTextView) && !view().activityIndicator->isAnimating();
  }

  // Right after an option starts: the overlay with its title over an empty answer, or, when the
  // first pieces came before the tap was over (a slow build), the overlay gone and the answer
  // begun. `shown` is what the panel shows of the answer.
  ::testing::AssertionResult waitingFor(const std::string& title, const std::string& shown,
                                        const std::string& answer) {
    if (overlayShows(title)) {
      if (shown.empty()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "the overlay shows over '" << shown << "'";
    }
    if (!shown.empty() && answer.compare(0, shown.size(), shown) == 0 && overlayGone()) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no overlay '" << title << "', and '" << shown
                                         << "' does not begin '" << answer << "'";
  }
  std::string improveResultShown() {
    return view().checkGrammerResultView->isHidden() ? "" : textOf(view().resultTextView.get());
  }

  // Picks a row of a language picker the way a person does: turns the wheel until the row is in
  // view, then taps it.
  void pickRow(UIPickerView& picker, long row) {
    for (int attempt = 0; attempt < 400 && picker.selectedRowInComponent(0) != row; ++attempt) {
      host().layout();
      CGRect target = picker.rectForRow(row, 0);
      CGRect bounds = picker.bounds();
      CGPoint centre = target.center();
      if (centre.y > bounds.minY() + 1 && centre.y < bounds.maxY() - 1) {
        host().tap(picker.convertPointToView(centre, nullptr));
        continue;
      }
      // Drag the wheel a few rows towards the row.
      CGFloat step = (centre.y < bounds.minY() ? 1 : -1) * bounds.height() / 3;
      CGPoint from = picker.convertPointToView(bounds.center(), nullptr);
      host().touchDown(from);
      host().touchMove({from.x, from.y + step / 2});
      host().touchMove({from.x, from.y + step});
      host().touchUp({from.x, from.y + step});
    }
    ASSERT_EQ(picker.selectedRowInComponent(0), row);
  }
};

// --- Improve, spell check, paraphrase, continue ---

struct ResultPanelCase {
  const char* option;
  std::string document;
  std::string prompt;
  Outlet<UIView> KeyboardView::*panel;
  Outlet<UITextView> KeyboardView::*result;
  Outlet<UIButton> KeyboardView::*apply;
  std::string documentAfterApply;
};

void PrintTo(const ResultPanelCase& c, std::ostream* out) {
  *out << c.option;
}

class ResultPanelTest : public AssistantOptionsTest,
                        public ::testing::WithParamInterface<ResultPanelCase> {};

TEST_P(ResultPanelTest, SendsItsPromptStreamsTheAnswerAndAppliesIt) {
  const ResultPanelCase& c = GetParam();
  startKeyboard(c.document);
  ASSERT_TRUE(tapOption(c.option));

  const std::string shown = (view().*c.panel).get() == view().checkGrammerView.get()
                                ? improveResultShown()
                                : textOf((view().*c.result).get());
  EXPECT_TRUE(waitingFor(c.option, shown, answerTo(c.prompt)));
  EXPECT_TRUE(visible(*(view().*c.panel)));

  auto prompt = awaitPrompt();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(*prompt, c.prompt);
  EXPECT_EQ(sent(), 1u);

  const std::string answer = answerTo(c.prompt);
  std::vector<std::string> seen;
  auto result = (view().*c.result).get();
  ASSERT_TRUE(awaitText([&] { return textOf(result); }, answer, &seen));
  EXPECT_TRUE(grewPieceByPiece(seen, answer));
  EXPECT_TRUE(overlayGone());
  EXPECT_TRUE(visible(*result));

  ASSERT_TRUE(awaitApplyOffered(*(view().*c.apply).get()));
  ASSERT_TRUE(tap(*(view().*c.apply).get()));
  EXPECT_EQ(host().documentText(), c.documentAfterApply);
  EXPECT_FALSE(visible(*(view().*c.panel)));
  EXPECT_TRUE(visible(*view().keyboardView));
}

INSTANTIATE_TEST_SUITE_P(
    Options, ResultPanelTest,
    ::testing::Values(
        ResultPanelCase{"Improve", "this is  a test. it works|",
                        "Improve text in \"this is  a test. it works\"" + kTail,
                        &KeyboardView::checkGrammerView, &KeyboardView::resultTextView,
                        &KeyboardView::btnApplyResult, "This is a test. It works|"},
        ResultPanelCase{"Spell check", "helo  wrld. thsi is fine|, more",
                        "Spell check in \"helo  wrld. thsi is fine\"" + kTail,
                        &KeyboardView::spellCheckView, &KeyboardView::spellCheckResultTextView,
                        &KeyboardView::btnApplySpellCheck, "Helo wrld. Thsi is fine|, more"},
        ResultPanelCase{"Paraphrase", "see you soon|", "Paraphrase \"see you soon\"" + kTail,
                        &KeyboardView::paraphraseView, &KeyboardView::phraseResultTextView,
                        &KeyboardView::btnApplyPhraseResult,
                        // One straight quote at each end of the answer goes.
                        "[dev-assistant paraphrase] In other words: \"see you soon|"},
        ResultPanelCase{"Continue", "Once upon a time|, there",
                        "Continue writing text from \"Once upon a time, there\"" + kTail,
                        &KeyboardView::continueTextView, &KeyboardView::continueResultTextView,
                        &KeyboardView::btnApplyContinueText,
                        // After the text it continues, which stays once.
                        "Once upon a time, there[dev-assistant continue] \"Once upon a time, "
                        "there\" ... and so the text goes on.|"}),
    [](const auto& info) {
      std::string name = info.param.option;
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      return name;
    });

TEST_F(AssistantOptionsTest, TheBarShowsTheSevenOptions) {
  startKeyboard("|");
  EXPECT_EQ(cellTitles(*view().accessoryCollectionView), kAccessoryTitles);
}

TEST_F(AssistantOptionsTest, ImproveRefreshAsksAgainUnderTheOptionsTitle) {
  startKeyboard("hello  there. how are you today|");
  ASSERT_TRUE(tapOption("Improve"));
  const std::string prompt = "Improve text in \"hello  there. how are you today\"" + kTail;
  ASSERT_EQ(awaitPrompt(), prompt);
  ASSERT_TRUE(awaitText([&] { return textOf(view().resultTextView.get()); }, answerTo(prompt)));

  ASSERT_TRUE(tap(*view().btnRefreshResult));
  EXPECT_TRUE(waitingFor("Improve", improveResultShown(), answerTo(prompt)));
  ASSERT_EQ(awaitPrompt(2), prompt);
  // The new answer replaces the old one (the same text): the first piece empties the result
  // first, so the text only ever grows towards one answer.
  ASSERT_TRUE(loop().runUntil([&] { return !view().checkGrammerResultView->isHidden(); }));
  std::vector<std::string> seen;
  ASSERT_TRUE(
      awaitText([&] { return textOf(view().resultTextView.get()); }, answerTo(prompt), &seen));
  EXPECT_TRUE(visible(*view().checkGrammerResultView));
  EXPECT_TRUE(grewPieceByPiece(seen, answerTo(prompt)));
}

TEST_F(AssistantOptionsTest, ClosingAPanelKeepsTheDocument) {
  struct Close {
    const char* option;
    Outlet<UIButton> KeyboardView::*close;
    Outlet<UIView> KeyboardView::*panel;
  };
  for (const Close& c :
       {Close{"Improve", &KeyboardView::btnHideCheckGrammerView, &KeyboardView::checkGrammerView},
        Close{"Spell check", &KeyboardView::btnHideSpellCheck, &KeyboardView::spellCheckView},
        Close{"Paraphrase", &KeyboardView::btnClosePhraseView, &KeyboardView::paraphraseView},
        Close{"Continue", &KeyboardView::btnHideContinueView, &KeyboardView::continueTextView}}) {
    SCOPED_TRACE(c.option);
    startKeyboard("keep me|");
    const std::size_t before = received();
    ASSERT_TRUE(tapOption(c.option));
    ASSERT_TRUE(awaitPrompt(before + 1));
    ASSERT_TRUE(loop().runUntil([&] { return view().generatingTextView->isHidden(); }));
    ASSERT_TRUE(tap(*(view().*c.close).get()));
    EXPECT_FALSE(visible(*(view().*c.panel)));
    EXPECT_EQ(host().documentText(), "keep me|");
  }
}

// --- No text before the cursor ---

struct NoTextCase {
  const char* name;
  std::string document;
  // Selects this many characters from the cursor on.
  int select = 0;
  std::function<void(AssistantOptionsTest&)> open;
  std::string title;
};

void PrintTo(const NoTextCase& c, std::ostream* out) {
  *out << c.name;
}

class NoTextTest : public AssistantOptionsTest, public ::testing::WithParamInterface<NoTextCase> {};

TEST_P(NoTextTest, SendsNothingAndShowsTheTitleAfterADelay) {
  const NoTextCase& c = GetParam();
  startKeyboard(c.document);
  if (c.select > 0) {
    host().changeDocument([&](HostDocument& d) { d.select(d.cursor(), c.select); });
  }
  c.open(*this);
  EXPECT_EQ(sent(), 0u);

  host().runFor(1.45);
  EXPECT_FALSE(visible(*view().noTextView));
  host().runFor(0.1);
  EXPECT_TRUE(visible(*view().noTextView));
  EXPECT_EQ(textOf(view().lblTitleNoTextView.get()), c.title);
  EXPECT_EQ(sent(), 0u);

  // Either button of the panel brings back the keys.
  ASSERT_TRUE(tap(*view().btnCloseNoTextView));
  EXPECT_FALSE(visible(*view().noTextView));
  EXPECT_FALSE(visible(*view().generatingTextView));
  EXPECT_TRUE(visible(*view().keyboardView));
  EXPECT_EQ(received(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Options, NoTextTest,
    ::testing::Values(
        NoTextCase{"Improve", "", 0, [](auto& t) { t.tapOption("Improve"); }, "Improve"},
        NoTextCase{"SpellCheck", "", 0, [](auto& t) { t.tapOption("Spell check"); }, "Spell check"},
        NoTextCase{"Paraphrase", "|after", 0, [](auto& t) { t.tapOption("Paraphrase"); },
                   "Paraphrase"},
        // The text around the cursor does not count: only the text before it does.
        NoTextCase{"ContinueWithASelectionOnly", "|picked", 6,
                   [](auto& t) { t.tapOption("Continue"); }, "Continue"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssistantOptionsTest, AnEmptyTextBeforeTheCursorIsStillSent) {
  startKeyboard("|", /*emptyContextIsAbsent=*/false);
  ASSERT_TRUE(tapOption("Improve"));
  EXPECT_EQ(awaitPrompt(), "Improve text in \"\"" + kTail);
}

TEST_F(AssistantOptionsTest, TranslatingAnEmptyFieldShowsTheNoTextPanelAtOnce) {
  startKeyboard("Hi|");
  ASSERT_TRUE(tapOption("Translate"));
  // An empty field, as left behind by a closed panel.
  view().translateTextField->setText(std::string());
  ASSERT_TRUE(tap(*view().btnTranslateOrApply));
  EXPECT_TRUE(visible(*view().noTextView));
  EXPECT_EQ(textOf(view().lblTitleNoTextView.get()), "Translate");
  EXPECT_EQ(textOf(view().translateTextField.get()), "");
  EXPECT_FALSE(view().btnTranslateOrApply->isSelected());
  EXPECT_EQ(sent(), 0u);
}

// --- Write ---

TEST_F(AssistantOptionsTest, WriteSuggestionSendsItsTitleAndAppliesTheText) {
  startKeyboard("Dear HR,|");
  ASSERT_TRUE(tapOption("Write"));
  EXPECT_TRUE(visible(*view().writeMainView));
  EXPECT_EQ(cellTitles(*view().writeSuggestionsCollectionView),
            (std::vector<std::string>{"Write a refusal for date", "Converstion starter",
                                      "Write Email to HR for resignation"}));
  EXPECT_EQ(sent(), 0u);

  ASSERT_TRUE(tapCell(*view().writeSuggestionsCollectionView, "Converstion starter"));
  const std::string prompt = "write about \"Converstion starter\" in detail" + kReplyTail;
  EXPECT_TRUE(waitingFor("Write", textOf(view().writeTextView.get()), answerTo(prompt)));
  EXPECT_TRUE(visible(*view().writeMainView));
  ASSERT_EQ(awaitPrompt(), prompt);

  std::vector<std::string> seen;
  ASSERT_TRUE(
      awaitText([&] { return textOf(view().writeTextView.get()); }, answerTo(prompt), &seen));
  EXPECT_TRUE(grewPieceByPiece(seen, answerTo(prompt)));
  EXPECT_TRUE(overlayGone());
  EXPECT_TRUE(visible(*view().writeResultView));

  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyWriteResult));
  ASSERT_TRUE(tap(*view().btnApplyWriteResult));
  // At the cursor: the document's own text stays.
  EXPECT_EQ(host().documentText(), "Dear HR," + answerTo(prompt) + "|");
  EXPECT_FALSE(visible(*view().writeResultView));
  EXPECT_EQ(textOf(view().writeTextView.get()), "");
}

TEST_F(AssistantOptionsTest, WriteSendsTheTypedSubject) {
  // No text before the cursor: the subject is the field's, so nothing is missing.
  startKeyboard("|world");
  ASSERT_TRUE(tapOption("Write"));
  ASSERT_TRUE(tap(*view().writeTextField));
  typeKeys("a poem");
  const std::string subject = textOf(view().writeTextField.get());
  ASSERT_EQ(lowercased(subject), "a poem");
  EXPECT_EQ(view().btnApplyWriteWidthConstraint->constant(), 50);

  ASSERT_TRUE(tap(*view().btnApplyWrite));
  // As a suggestion does: the overlay "Write" over the open panel. The subject stays in the
  // field until its answer is whole.
  const std::string prompt = "write about \"" + subject + "\" in detail" + kReplyTail;
  EXPECT_TRUE(waitingFor("Write", textOf(view().writeTextView.get()), answerTo(prompt)));
  EXPECT_TRUE(visible(*view().writeMainView));
  EXPECT_FALSE(view().isWriteTextFieldActive);

  ASSERT_EQ(awaitPrompt(), prompt);
  ASSERT_TRUE(awaitText([&] { return textOf(view().writeTextView.get()); }, answerTo(prompt)));
  EXPECT_TRUE(visible(*view().writeResultView));
  EXPECT_TRUE(overlayGone());
  host().runFor(2);
  EXPECT_FALSE(visible(*view().noTextView));
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyWriteResult));
  EXPECT_EQ(textOf(view().writeTextField.get()), "");
  EXPECT_EQ(view().btnApplyWriteWidthConstraint->constant(), 0);
  // Keys type into the document again.
  ASSERT_TRUE(tap(*view().btnApplyWriteResult));
  EXPECT_EQ(host().documentText(), answerTo(prompt) + "|world");
}

// --- Reply ---

TEST_F(AssistantOptionsTest, ReplyWithNothingCopiedOnlyAddsTheHint) {
  startKeyboard("|");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(tapOption("Reply"));
    auto titles = cellTitles(*view().accessoryCollectionView);
    ASSERT_EQ(titles.size(), 8u);
    EXPECT_EQ(titles[2], "Copy text first");
    EXPECT_EQ(titles[3], "Reply");
    auto hint = cellWithTitle(*view().accessoryCollectionView, "Copy text first");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->frame().width(), 125);
    EXPECT_FALSE(visible(*view().replyView));
    EXPECT_FALSE(visible(*view().generatingTextView));
  }
  // The hint itself does nothing.
  ASSERT_TRUE(tapOption("Copy text first"));
  EXPECT_EQ(cellTitles(*view().accessoryCollectionView).size(), 8u);
  EXPECT_FALSE(visible(*view().replyView));
  EXPECT_EQ(sent(), 0u);
  // Reply is what was tapped last, though the hint took its row.
  ASSERT_TRUE(view().viewModel->selectedCellType);
  EXPECT_EQ(*view().viewModel->selectedCellType, AccessoryOptionsCellType::reply);
}

TEST_F(AssistantOptionsTest, ReplyAnswersTheCopiedTextInTheChosenTone) {
  startKeyboard("Sure|");
  ASSERT_TRUE(tapOption("Reply"));  // nothing copied yet: the hint comes
  const std::string message = "Are we still meeting tomorrow?";
  UIPasteboard::generalPasteboard()->setString(message);
  ASSERT_TRUE(tapOption("Reply"));

  std::string prompt = "Write reply for \"" + message + "\" in Normal tone" + kReplyTail;
  EXPECT_TRUE(waitingFor("Reply", textOf(view().replyResultTextView.get()), answerTo(prompt)));
  EXPECT_TRUE(visible(*view().replyView));
  EXPECT_EQ(textOf(view().lblreplyText.get()), message);
  EXPECT_EQ(*view().viewModel->selectedCellType, AccessoryOptionsCellType::reply);

  ASSERT_EQ(awaitPrompt(), prompt);
  std::vector<std::string> seen;
  ASSERT_TRUE(
      awaitText([&] { return textOf(view().replyResultTextView.get()); }, answerTo(prompt), &seen));
  EXPECT_TRUE(grewPieceByPiece(seen, answerTo(prompt)));
  EXPECT_TRUE(overlayGone());
  // The hint has gone from the bar.
  EXPECT_EQ(cellTitles(*view().accessoryCollectionView), kAccessoryTitles);

  // The compact tone list: one row 40 high.
  auto& tones = *view().replyCollectionView;
  EXPECT_EQ(cellTitles(tones),
            (std::vector<std::string>{"Default", "Formal", "Informal", "Friendly", "Humorous",
                                      "Motivational", "View all"}));

  // "View all" expands the list over the panel and asks for nothing.
  ASSERT_TRUE(tapCell(tones, "View all"));
  host().runFor(0.3);
  EXPECT_EQ(tones.numberOfItemsInSection(0), 22);
  EXPECT_EQ(view().replyCollectionViewheightConstraint->constant(), view().frame().height() - 50);
  EXPECT_EQ(tones.frame().height(), view().frame().height() - 50);
  EXPECT_EQ(tones.flowLayout()->scrollDirection(), UICollectionViewScrollDirection::vertical);
  EXPECT_TRUE(visible(*view().lblTonesReply));
  EXPECT_FALSE(visible(*view().replyTextView));
  EXPECT_FALSE(visible(*view().generatingTextView));
  EXPECT_EQ(sent(), 1u);

  // A tone from the expanded list asks again in that tone and moves it to second place.
  ASSERT_TRUE(tapCell(tones, "Curious"));
  prompt = "Write reply for \"" + message + "\" in Curious tone" + kReplyTail;
  const std::string answer = answerTo(prompt);
  EXPECT_TRUE(waitingFor("Reply", textOf(view().replyResultTextView.get()), answer));
  host().runFor(0.3);
  EXPECT_EQ(cellTitles(tones), (std::vector<std::string>{"Default", "Curious", "Formal", "Informal",
                                                         "Friendly", "Humorous", "View all"}));
  EXPECT_EQ(view().replyCollectionViewheightConstraint->constant(), 40);
  EXPECT_EQ(tones.frame().height(), 40);
  EXPECT_EQ(tones.flowLayout()->scrollDirection(), UICollectionViewScrollDirection::horizontal);
  EXPECT_FALSE(visible(*view().lblTonesReply));
  EXPECT_TRUE(visible(*view().replyTextView));
  ASSERT_EQ(awaitPrompt(2), prompt);
  ASSERT_TRUE(awaitText([&] { return textOf(view().replyResultTextView.get()); }, answer));

  // Copy: the answer on the pasteboard, the notice for 1.5 s after the first of two copies.
  // Like Apply, Copy is offered once the answer is whole.
  ASSERT_TRUE(awaitApplyOffered(*view().btnCopyToReplyResult));
  ASSERT_TRUE(tap(*view().btnCopyToReplyResult));
  const ClockTime copied = now();
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), answer);
  EXPECT_TRUE(visible(*view().replyCopiedView));
  host().runFor(1.0);
  ASSERT_TRUE(tap(*view().btnCopyToReplyResult));
  host().runFor(toSeconds(copied + toDuration(1.45) - now()));
  EXPECT_TRUE(visible(*view().replyCopiedView));
  host().runFor(0.1);
  EXPECT_FALSE(visible(*view().replyCopiedView));

  // Ask again: the text the panel shows, although the pasteboard holds the answer now.
  ASSERT_TRUE(tap(*view().btnReloadReplyResult));
  EXPECT_TRUE(waitingFor("Reply", textOf(view().replyResultTextView.get()), answer));
  ASSERT_EQ(awaitPrompt(3), prompt);
  ASSERT_TRUE(awaitText([&] { return textOf(view().replyResultTextView.get()); }, answer));

  // Apply: the answer goes in at the cursor, the panel closes, the tone resets.
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyReplyResult));
  ASSERT_TRUE(tap(*view().btnApplyReplyResult));
  EXPECT_EQ(host().documentText(), "Sure" + answer + "|");
  EXPECT_FALSE(visible(*view().replyView));
  EXPECT_EQ(view().viewModel->selectedReplyType, ReplyCollectionType::default_);
}

TEST_F(AssistantOptionsTest, CopyingBeforeAnyPieceDoesNothing) {
  service().setSilent();
  startKeyboard("|");
  UIPasteboard::generalPasteboard()->setString("ping");
  ASSERT_TRUE(tapOption("Reply"));
  ASSERT_TRUE(awaitPrompt());
  ASSERT_TRUE(tap(*view().btnCopyToReplyResult));
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "ping");
  EXPECT_FALSE(visible(*view().replyCopiedView));
}

// --- Translate ---

TEST_F(AssistantOptionsTest, TranslateTranslatesTheFieldAndInsertsAtTheCursor) {
  startKeyboard("Say |now");
  ASSERT_TRUE(tapOption("Translate"));
  EXPECT_TRUE(visible(*view().tranaslateView));
  EXPECT_TRUE(visible(*view().btnTranslateOrApply));
  EXPECT_FALSE(view().translateActivityIndicator->isAnimating());
  EXPECT_EQ(textOf(view().lblSelectedLanguages.get()), "en > es");
  EXPECT_EQ(sent(), 0u);

  ASSERT_TRUE(tap(*view().translateTextField));
  typeKeys("hello");
  const std::string typed = textOf(view().translateTextField.get());
  ASSERT_EQ(lowercased(typed), "hello");
  EXPECT_EQ(host().documentText(), "Say |now");

  ASSERT_TRUE(tap(*view().btnTranslateOrApply));
  const std::string prompt = "Translate \"" + typed + "\" from English to Spanish" + kTail;
  const std::string translation = answerTo(prompt);
  EXPECT_TRUE(view().btnTranslateOrApply->isSelected());
  if (view().translateActivityIndicator->isAnimating()) {
    EXPECT_TRUE(visible(*view().translateActivityIndicator));
    EXPECT_FALSE(visible(*view().btnTranslateOrApply));
  } else {
    // A slow build: the first pieces came before the tap was over.
    EXPECT_EQ(translation.rfind(textOf(view().translateResultTextView.get()), 0), 0u);
  }
  ASSERT_EQ(awaitPrompt(), prompt);

  // The translation streams under the field, which keeps the text it is made from.
  std::vector<std::string> seen;
  ASSERT_TRUE(
      awaitText([&] { return textOf(view().translateResultTextView.get()); }, translation, &seen));
  EXPECT_TRUE(grewPieceByPiece(seen, translation));
  EXPECT_EQ(textOf(view().translateTextField.get()), typed);
  EXPECT_TRUE(visible(*view().translateResultTextView));
  ASSERT_TRUE(awaitTranslationEnded());
  EXPECT_TRUE(visible(*view().btnTranslateOrApply));
  EXPECT_TRUE(view().btnTranslateOrApply->isSelected());
  EXPECT_FALSE(view().translateActivityIndicator->isAnimating());

  // Apply inserts the translation at the cursor, leaving the text before it in place.
  ASSERT_TRUE(tap(*view().btnTranslateOrApply));
  EXPECT_EQ(host().documentText(), "Say " + translation + "|now");
  EXPECT_EQ(textOf(view().translateTextField.get()), "");
  EXPECT_FALSE(visible(*view().translateResultTextView));
  EXPECT_FALSE(view().btnTranslateOrApply->isSelected());
  EXPECT_FALSE(view().isTranslateTextFieldActive);
  EXPECT_TRUE(visible(*view().tranaslateView));
}

TEST_F(AssistantOptionsTest, TranslateBackAndClose) {
  startKeyboard("|");
  ASSERT_TRUE(tapOption("Translate"));
  ASSERT_TRUE(tap(*view().translateTextField));
  typeKeys("ok");
  ASSERT_TRUE(tap(*view().btnTranslateOrApply));
  auto prompt = awaitPrompt();
  ASSERT_TRUE(prompt);
  ASSERT_TRUE(
      awaitText([&] { return textOf(view().translateResultTextView.get()); }, answerTo(*prompt)));
  ASSERT_TRUE(awaitTranslationEnded());

  // Back after a translation: empty, still open, ready to translate.
  ASSERT_TRUE(tap(*view().btnCloseOrBackTranslateView));
  EXPECT_TRUE(visible(*view().tranaslateView));
  EXPECT_EQ(textOf(view().translateTextField.get()), "");
  EXPECT_FALSE(visible(*view().translateResultTextView));
  EXPECT_FALSE(view().btnTranslateOrApply->isSelected());
  EXPECT_TRUE(visible(*view().btnTranslateOrApply));

  // Close before translating: the panel goes, and comes back empty.
  ASSERT_TRUE(tap(*view().translateTextField));
  typeKeys("no");
  ASSERT_TRUE(tap(*view().btnCloseOrBackTranslateView));
  EXPECT_FALSE(visible(*view().tranaslateView));
  ASSERT_TRUE(tapOption("Translate"));
  EXPECT_EQ(textOf(view().translateTextField.get()), "");
  EXPECT_EQ(host().documentText(), "|");
  EXPECT_EQ(sent(), 1u);
}

TEST_F(AssistantOptionsTest, AutoDetectIsStoredAndNamedInThePrompt) {
  startKeyboard("|");
  ASSERT_TRUE(tapOption("Translate"));
  ASSERT_TRUE(tap(*view().btnSelectLanguages));
  EXPECT_TRUE(visible(*view().languagesSelectionView));
  auto& from = *view().fromLanguagesPickerView;
  auto& to = *view().toLanguagesPickerView;
  EXPECT_EQ(from.selectedRowInComponent(0), 21);  // English
  EXPECT_EQ(to.selectedRowInComponent(0), 75);    // Spanish
  EXPECT_EQ(from.numberOfRowsInComponent(0), 95);
  EXPECT_EQ(to.numberOfRowsInComponent(0), 94);

  pickRow(from, 0);
  EXPECT_EQ(textOf(view().lblSelectedLanguages.get()), "AD > es");
  EXPECT_EQ(view().viewModel->selectedFromLanguage().name, "Auto Detect");
  ASSERT_TRUE(tap(*view().btnApplyLanguagesSelection));
  EXPECT_FALSE(visible(*view().languagesSelectionView));

  ASSERT_TRUE(tap(*view().translateTextField));
  typeKeys("merci");
  const std::string typed = textOf(view().translateTextField.get());
  ASSERT_TRUE(tap(*view().btnTranslateOrApply));
  EXPECT_EQ(awaitPrompt(), "Translate \"" + typed + "\" from Auto Detect to Spanish" + kTail);
}

TEST_F(AssistantOptionsTest, AFewFlicksOfTheLanguageWheelReachFrenchFromSpanish) {
  startKeyboard("|");
  ASSERT_TRUE(tapOption("Translate"));
  ASSERT_TRUE(tap(*view().btnSelectLanguages));
  auto& to = *view().toLanguagesPickerView;
  ASSERT_EQ(to.selectedRowInComponent(0), 75);  // Spanish
  long french = -1;
  for (long row = 0; row < to.numberOfRowsInComponent(0); ++row) {
    if (to.delegate()->pickerViewTitleForRow(to, row, 0) == std::optional<std::string>("French"))
      french = row;
  }
  ASSERT_GE(french, 0);
  ASSERT_LT(french, 75 - 20) << "far enough up the wheel to need flicks";

  // Flicks of a third of the wheel, as a thumb does (quick moves, a lift, the wheel spins
  // on), until French is a few rows off; then the usual drags and a tap.
  int flicks = 0;
  auto rowsAway = [&] {
    host().layout();
    return (to.rectForRow(french, 0).midY() - to.bounds().midY()) / to.rowHeight();
  };
  while (std::fabs(rowsAway()) > 12 && flicks < 17) {
    ++flicks;
    CGPoint from = to.convertPointToView(to.bounds().center(), nullptr);
    CGFloat step = (rowsAway() < 0 ? 1 : -1) * to.bounds().height() / 3;
    host().touchDown(from);
    for (int i = 1; i <= 3; ++i) {
      host().runFor(0.016);
      host().touchMove({from.x, from.y + step * i / 3});
    }
    host().touchUp({from.x, from.y + step});
    host().runFor(4);
    EXPECT_FALSE(to.isSpinning());
  }
  EXPECT_LE(flicks, 4) << "a drag of a third of the wheel moves only a few rows";
  pickRow(to, french);
  EXPECT_EQ(view().viewModel->selectedToLanguage().name, "French");
}

TEST_F(AssistantOptionsTest, TheMouseWheelScrollsTheListAndTurnsTheWheelUnderThePointer) {
  startKeyboard("|");
  auto& bar = *view().accessoryCollectionView;
  ASSERT_TRUE(bar.canScrollHorizontally());
  CGPoint overBar = bar.convertPointToView(bar.bounds().center(), nullptr);
  EXPECT_TRUE(host().scrollWheel(overBar, {0, 40}));
  EXPECT_DOUBLE_EQ(bar.contentOffset().x, 40) << "a sideways list takes the wheel sideways";
  EXPECT_TRUE(host().scrollWheel(overBar, {0, -100}));
  EXPECT_DOUBLE_EQ(bar.contentOffset().x, 0) << "clamped at the start";
  EXPECT_FALSE(host().scrollWheel(overBar, {0, -40})) << "nothing left to scroll";

  ASSERT_TRUE(tapOption("Translate"));
  ASSERT_TRUE(tap(*view().btnSelectLanguages));
  auto& to = *view().toLanguagesPickerView;
  ASSERT_EQ(to.selectedRowInComponent(0), 75);
  CGPoint overWheel = to.convertPointToView(to.bounds().center(), nullptr);
  EXPECT_TRUE(host().scrollWheel(overWheel, {0, -to.rowHeight() * 3}));
  EXPECT_EQ(to.selectedRowInComponent(0), 72);
  EXPECT_EQ(view().viewModel->selectedToLanguage().name,
            *to.delegate()->pickerViewTitleForRow(to, 72, 0))
      << "the keyboard hears of the new row";
  EXPECT_TRUE(host().scrollWheel(overWheel, {0, 1}));
  EXPECT_EQ(to.selectedRowInComponent(0), 73) << "a small turn still moves a row";
}

// --- A second option while the first answer streams ---

TEST_F(AssistantOptionsTest, ASecondOptionShowsOnlyItsOwnAnswer) {
  // Slow enough that the first answer would still be streaming when the second one ends.
  service().setPacing(3, 60ms);
  startKeyboard("one two three four five six|");
  ASSERT_TRUE(tapOption("Improve"));
  const std::string first = "Improve text in \"one two three four five six\"" + kTail;
  ASSERT_EQ(awaitPrompt(), first);
  ASSERT_TRUE(loop().runUntil([&] { return !textOf(view().resultTextView.get()).empty(); }));

  ASSERT_TRUE(tapOption("Paraphrase"));
  const std::string improvedSoFar = textOf(view().resultTextView.get());
  const std::string second = "Paraphrase \"one two three four five six\"" + kTail;
  ASSERT_EQ(awaitPrompt(2), second);
  ASSERT_TRUE(
      awaitText([&] { return textOf(view().phraseResultTextView.get()); }, answerTo(second)));

  // By now the whole first answer would have arrived; none of it came through.
  EXPECT_LT(improvedSoFar.size(), answerTo(first).size());
  EXPECT_EQ(textOf(view().resultTextView.get()), improvedSoFar);
  EXPECT_EQ(textOf(view().phraseResultTextView.get()), answerTo(second));
}

// --- Pieces without content ---

TEST_F(AssistantOptionsTest, APieceWithoutContentOpensTheResultButAddsNothing) {
  startKeyboard("x|");
  view().showImprovePanel();
  view().showGeneratingView("Improve");
  view().appendImproveText(Message("assistant", std::nullopt));
  runUntilIdle();
  EXPECT_TRUE(visible(*view().checkGrammerResultView));
  EXPECT_TRUE(overlayGone());
  EXPECT_EQ(textOf(view().resultTextView.get()), "");

  view().showGeneratingView("Continue");
  view().continueResultTextView->setText(std::string("so far"));
  view().appendContinueText(std::nullopt);
  EXPECT_EQ(textOf(view().continueResultTextView.get()), "so far");
  EXPECT_TRUE(overlayGone());
}

}  // namespace
