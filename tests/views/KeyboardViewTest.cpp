/*
 * Tests the keyboard view itself. They check that its nib connects every listed outlet and button
 * action, that each key layout puts its first row in the top stack, and that the base state hides
 * every panel. They also check that resetPanels and closeReply clear only what they own, that the
 * options bar appears on a timer, and that the emoji view takes the keys' place and gives them
 * back. Fixed tables of outlet names, button selectors and base-state panels drive loops. The
 * fixture's helpers check the base state, open everything and compare the key rows. Most tests
 * call start() first; one wakes the view straight from the nib without a view model, and one
 * builds a bare view.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "keyboard/KeyboardTables.h"
#include "keyboard/ReplyCollectionType.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPasteboard.h"
#include "tests/views/KeyboardHostTestSupport.h"
#include "views/KeyboardView.h"

namespace {

// Takes its vector by value and returns an upper-cased copy. Each byte is cast to unsigned char
// before std::toupper, because passing a negative char value to std::toupper is undefined.
std::vector<std::string> upper(std::vector<std::string> titles) {
  for (auto& t : titles) {
    for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return titles;
}

// The titles a layout row shows as keys (special keys by tag, as titles() reports them).
std::vector<std::string> expectedTitles(const std::vector<std::string>& row, bool upperCase) {
  // A character key such as "q" becomes "Q" when upperCase is set, and any other kind of key keeps
  // its name. This matches how titles() reports special keys by tag.
  std::vector<std::string> out;
  for (const auto& name : row) {
    KeyType kind = KeyType::fromTitle(name);
    if (kind == KeyType::character) {
      out.push_back(upperCase ? upper({name})[0] : name);
    } else {
      out.push_back(name);
    }
  }
  return out;
}

const std::vector<std::string>& outletNames() {
  // Every outlet the tests expect on the view. The nib test asserts that there are 91 of them. The
  // function-local static is built once, on first use.
  static const std::vector<std::string> names = {"mainView",
                                                 "keyboardView",
                                                 "stackRow0",
                                                 "stackRow1",
                                                 "stackRow2",
                                                 "stackRow3",
                                                 "accessoryView",
                                                 "accessoryCollectionView",
                                                 "btnShowOptions",
                                                 "btnHideOptions",
                                                 "hideOptionsView",
                                                 "checkGrammerView",
                                                 "lblResult",
                                                 "resultTextView",
                                                 "btnApplyResult",
                                                 "btnRefreshResult",
                                                 "checkGrammerResultView",
                                                 "btnHideCheckGrammerView",
                                                 "toneChangerView",
                                                 "lblChangeToneTo",
                                                 "toneChangerOptionsTableView",
                                                 "askAIView",
                                                 "askAIResultView",
                                                 "lblResultAskAI",
                                                 "askAITextView",
                                                 "askAIResultZBottomView",
                                                 "btnApplyAskAI",
                                                 "btnRefreshAskAI",
                                                 "generatingTextViewAskAI",
                                                 "askAIActivityIndicator",
                                                 "spellCheckView",
                                                 "spellCheckResultTextView",
                                                 "btnApplySpellCheck",
                                                 "btnHideSpellCheck",
                                                 "paraphraseView",
                                                 "lblPhraseTitle",
                                                 "phraseResultTextView",
                                                 "btnApplyPhraseResult",
                                                 "btnClosePhraseView",
                                                 "tranaslateView",
                                                 "translateTextField",
                                                 "lblSelectedLanguages",
                                                 "btnSelectLanguages",
                                                 "translateActivityIndicator",
                                                 "btnTranslateOrApply",
                                                 "btnCloseOrBackTranslateView",
                                                 "languagesSelectionView",
                                                 "fromLanguagesPickerView",
                                                 "toLanguagesPickerView",
                                                 "btnHideLanguagesSelectionView",
                                                 "btnApplyLanguagesSelection",
                                                 "continueTextView",
                                                 "lblTitleContinueView",
                                                 "btnHideContinueView",
                                                 "btnApplyContinueText",
                                                 "continueResultTextView",
                                                 "writeMainView",
                                                 "writeSuggestionsCollectionView",
                                                 "writeTextField",
                                                 "btnCloseWriteView",
                                                 "btnApplyWrite",
                                                 "btnApplyWriteWidthConstraint",
                                                 "writeResultView",
                                                 "btnCloseWriteResultView",
                                                 "btnApplyWriteResult",
                                                 "lblWriteTitle",
                                                 "writeTextView",
                                                 "replyView",
                                                 "btnCloseReplyView",
                                                 "replyPencilImageView",
                                                 "lblreplyText",
                                                 "replyResultTextView",
                                                 "replyBottomView",
                                                 "btnCopyToReplyResult",
                                                 "btnApplyReplyResult",
                                                 "btnReloadReplyResult",
                                                 "replyCollectionView",
                                                 "lblTonesReply",
                                                 "replyCollectionViewheightConstraint",
                                                 "replyTextView",
                                                 "replyCopiedView",
                                                 "generatingTextView",
                                                 "lblTitle",
                                                 "lblGeneratingText",
                                                 "activityIndicator",
                                                 "lblWaitDescription",
                                                 "noTextView",
                                                 "lblTitleNoTextView",
                                                 "btnOpenKeyboard",
                                                 "btnCloseNoTextView",
                                                 "emojiView"};
  return names;
}

// Button outlet -> the selector the nib connects for its touch-up-inside.
const std::vector<std::pair<std::string, std::string>>& buttonActions() {
  // Each selector string is compared exactly, both by respondsToSelector and against the button's
  // registered actions, so it must be written exactly as the view registers it. The list holds 28
  // pairs.
  static const std::vector<std::pair<std::string, std::string>> actions = {
      {"btnShowOptions", "btnShowOptionsTapped:"},
      {"btnHideOptions", "btnHideOptionstapped:"},
      {"btnApplyResult", "btnApplyResultTapped:"},
      {"btnRefreshResult", "btnRefreshResultTapped:"},
      {"btnHideCheckGrammerView", "BtnHideCheckGrammerViewTapped:"},
      {"btnApplySpellCheck", "btnApplySpellCheckTapped:"},
      {"btnHideSpellCheck", "btnHideSpellCheckTapped:"},
      {"btnApplyPhraseResult", "btnApplyphraseResultTapped:"},
      {"btnClosePhraseView", "BtnClosePhraseViewTapped:"},
      {"btnApplyAskAI", "btnApplyAskAITapped:"},
      {"btnRefreshAskAI", "btnRefreshAskAIResultTapped:"},
      {"btnTranslateOrApply", "btnTranslateOrApplyTapped:"},
      {"btnCloseOrBackTranslateView", "btnCloseOrBackTranslateTapped:"},
      {"btnSelectLanguages", "btnSelectLanguagesTapped:"},
      {"btnApplyLanguagesSelection", "btnApplyLanguagesSelectionTapped:"},
      {"btnHideLanguagesSelectionView", "btnHideLanguagesSelectionTapped:"},
      {"btnApplyContinueText", "btnApllyContinueTextTapped:"},
      {"btnHideContinueView", "btnHideContinueTextTapped:"},
      {"btnApplyWrite", "btnApplyWriteTapped:"},
      {"btnCloseWriteView", "btnCloseWriteViewTapped:"},
      {"btnApplyWriteResult", "btnApplyWriteResultTapped:"},
      {"btnCloseWriteResultView", "btnCloseWriteResultTapped:"},
      {"btnCloseReplyView", "btnCloseReplyTapped:"},
      {"btnCopyToReplyResult", "btnCopyReplyResultTapped:"},
      {"btnApplyReplyResult", "btnApplyReplyResultTapped:"},
      {"btnReloadReplyResult", "btnReloadReplyResultTapped:"},
      {"btnOpenKeyboard", "btnOpenKeyboardTapped:"},
      {"btnCloseNoTextView", "btnCloseNoTextViewTapped:"},
  };
  return actions;
}

// The panels and overlays that the base state hides.
const std::vector<std::string>& closedInTheBaseState() {
  // Besides the panels, this list holds the activityIndicator and lblTonesReply overlays, which
  // the base state also hides.
  static const std::vector<std::string> names = {"generatingTextView",
                                                 "activityIndicator",
                                                 "checkGrammerView",
                                                 "toneChangerView",
                                                 "askAIView",
                                                 "askAIResultView",
                                                 "spellCheckView",
                                                 "paraphraseView",
                                                 "noTextView",
                                                 "tranaslateView",
                                                 "languagesSelectionView",
                                                 "continueTextView",
                                                 "writeMainView",
                                                 "writeResultView",
                                                 "replyView",
                                                 "lblTonesReply",
                                                 "emojiView"};
  return names;
}

class KeyboardViewTest : public KeyboardHostTest {
 protected:
  // Returns null for an outlet that is not a view, such as a layout constraint, and for a name
  // that is not connected.
  std::shared_ptr<UIView> outletView(const std::string& name) {
    return std::dynamic_pointer_cast<UIView>(view().outletValue(name));
  }
  // If an ASSERT fails inside this helper, it returns from the helper only, and the calling test
  // goes on.
  void expectBaseState() {
    for (const auto& name : closedInTheBaseState()) {
      // Five views must be shown in the base state, and the write apply button's width must be 0.
      auto v = outletView(name);
      ASSERT_TRUE(v) << name;
      EXPECT_TRUE(v->isHidden()) << name << " is open";
    }
    for (const char* name : {"keyboardView", "accessoryView", "accessoryCollectionView",
                             "btnHideOptions", "btnTranslateOrApply"}) {
      EXPECT_FALSE(outletView(name)->isHidden()) << name << " is hidden";
    }
    EXPECT_EQ(view().btnApplyWriteWidthConstraint->constant(), 0);
  }
  // Flips every value that expectBaseState checks, so that a reset that leaves out any one of them
  // fails.
  void openEverything() {
    for (const auto& name : closedInTheBaseState()) outletView(name)->setHidden(false);
    view().keyboardView->setHidden(true);
    view().accessoryView->setHidden(true);
    view().btnTranslateOrApply->setHidden(true);
    view().btnApplyWriteWidthConstraint->setConstant(50);
  }
  // Every row as the layout `state` has it, stackRow3 showing the table's first row.
  void expectLayout(const KeyLayout& layout, bool upperCase) {
    // stackRow0 is compared with layout[3] and stackRow3 with layout[0]. So the layout's first row
    // always lands in stackRow3, which is the top row on screen.
    const std::vector<const Outlet<UIStackView>*> rows = {&view().stackRow0, &view().stackRow1,
                                                          &view().stackRow2, &view().stackRow3};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(rows[static_cast<size_t>(i)]->name());
      auto expected = expectedTitles(layout[static_cast<size_t>(3 - i)], upperCase);
      auto shown = titles(*rows[static_cast<size_t>(i)]->get());
      // Special keys show images; compare the characters only, and the count.
      ASSERT_EQ(shown.size(), expected.size());
      for (size_t k = 0; k < shown.size(); ++k) {
        // Only character keys are compared, because special keys show images rather than titles.
        // The count is still checked for every key.
        if (KeyType::fromTitle(expected[k]) == KeyType::character) {
          EXPECT_EQ(shown[k], expected[k]);
        }
      }
    }
  }
};

// --- The nib ---

TEST_F(KeyboardViewTest, NibConnectsAllOutletsByNameAndKind) {
  start();
  ASSERT_EQ(outletNames().size(), 91u);
  std::set<std::string> declared(outletNames().begin(), outletNames().end());
  std::set<std::string> registered;
  // Only declared names are taken from the class info, so extra outlets on the class do not fail
  // the test. The equality checks that every declared name is registered.
  for (const auto& name : KeyboardView::staticClassInfo().outletNames()) {
    if (declared.count(name)) registered.insert(name);
  }
  EXPECT_EQ(registered, declared);
  for (const auto& name : outletNames()) {
    // Each outlet must be connected, not just declared, after start().
    EXPECT_TRUE(view().outletValue(name)) << name << " is not connected";
  }
  // A few kinds the code relies on.
  EXPECT_TRUE(std::dynamic_pointer_cast<SpinnerCircleActivityIndicator>(
      view().outletValue("activityIndicator")));
  EXPECT_TRUE(std::dynamic_pointer_cast<SpinnerCircleActivityIndicator>(
      view().outletValue("translateActivityIndicator")));
  EXPECT_TRUE(std::dynamic_pointer_cast<NSLayoutConstraint>(
      view().outletValue("btnApplyWriteWidthConstraint")));
  EXPECT_TRUE(std::dynamic_pointer_cast<NSLayoutConstraint>(
      view().outletValue("replyCollectionViewheightConstraint")));
  EXPECT_TRUE(std::dynamic_pointer_cast<EmojiView>(view().outletValue("emojiView")));
}

TEST_F(KeyboardViewTest, NibConnectsTheButtonActionsToTheView) {
  start();
  // Each button must have the view as a target for touch-up-inside with exactly this selector, and
  // the view must respond to that selector.
  ASSERT_EQ(buttonActions().size(), 28u);
  for (const auto& [outlet, selector] : buttonActions()) {
    SCOPED_TRACE(outlet);
    EXPECT_TRUE(view().respondsToSelector(selector));
    auto button = std::dynamic_pointer_cast<UIButton>(view().outletValue(outlet));
    ASSERT_TRUE(button);
    auto actions = button->actionsForTarget(view().shared_from_this(), UIControlEventTouchUpInside);
    ASSERT_TRUE(actions);
    EXPECT_NE(std::find(actions->begin(), actions->end(), selector), actions->end());
  }
}

TEST_F(KeyboardViewTest, WakingFromTheNibWithoutAViewModelWiresButBuildsNoRows) {
  // A null owner means that no view model or controller is wired, and the view is the nib's first
  // top-level object.
  auto objects = UINib::nibWithNibName("KeyboardView")->instantiateWithOwner(nullptr);
  ASSERT_FALSE(objects.empty());
  auto v = std::dynamic_pointer_cast<KeyboardView>(objects.front());
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->viewModel);
  // With no view model there is no layout to build the rows from, so all four rows stay empty.
  for (auto* row : {&v->stackRow0, &v->stackRow1, &v->stackRow2, &v->stackRow3}) {
    EXPECT_TRUE((*row)->arrangedSubviews().empty()) << row->name();
  }
  // The language label stays without text, unlike after start(), where it reads "en > es".
  EXPECT_FALSE(v->lblSelectedLanguages->text());
  for (auto* cv :
       {&v->accessoryCollectionView, &v->writeSuggestionsCollectionView, &v->replyCollectionView}) {
    // Every collection view and picker view, and the emoji view, has the view itself as both data
    // source and delegate.
    EXPECT_EQ((*cv)->dataSource().get(), static_cast<UICollectionViewDataSource*>(v.get()));
    EXPECT_EQ((*cv)->delegate().get(), static_cast<UICollectionViewDelegate*>(v.get()));
  }
  for (auto* picker : {&v->fromLanguagesPickerView, &v->toLanguagesPickerView}) {
    EXPECT_EQ((*picker)->dataSource().get(), static_cast<UIPickerViewDataSource*>(v.get()));
    EXPECT_EQ((*picker)->delegate().get(), static_cast<UIPickerViewDelegate*>(v.get()));
  }
  EXPECT_EQ(v->emojiView->delegate().get(), static_cast<EmojiViewDelegate*>(v.get()));
  // The emoji view is placed with constraints, not with autoresizing.
  EXPECT_FALSE(v->emojiView->translatesAutoresizingMaskIntoConstraints());
  EXPECT_TRUE(v->btnShowOptions->isHidden());
  EXPECT_FALSE(v->btnHideOptions->isHidden());
  EXPECT_TRUE(v->hideOptionsView->isHidden());

  // Nothing of the view model is needed for the view's own operations.
  v->setupKeyboard();
  v->updateKeyRows();
  v->showNumericKeys();
  v->showSymbolsKeys();
  v->showLetterKeys();
  EXPECT_TRUE(v->stackRow0->arrangedSubviews().empty());
  EXPECT_FALSE(v->lblSelectedLanguages->text());
}

TEST(KeyboardViewOutlets, ActingOnAnUnconnectedOutletStopsNamingIt) {
  // A view built in code, with nothing from the nib connected.
  auto bare = std::make_shared<KeyboardView>();
  // Acting on an unconnected outlet aborts the process with a message that names the outlet.
  EXPECT_DEATH(bare->hideEmojiView(), "outlet 'emojiView' is not connected");
  EXPECT_DEATH(bare->showApplyWriteButton(), "outlet 'btnApplyWriteWidthConstraint'");
  // Identity tests and mainView need no connection.
  EXPECT_FALSE(bare->translateTextField.is(bare.get()));
  EXPECT_FALSE(bare->mainView.lock());
}

// --- Key rows and layouts ---

TEST_F(KeyboardViewTest, EveryLayoutPutsItsFirstRowOnTop) {
  start();
  // The keyboard starts with letters in upper case because the shift is on at start.
  expectLayout(lettersKeys(), true);
  tap("123");
  expectLayout(numericKeys(), false);
  tap("#+=");
  expectLayout(symbolsKeys(), false);
  tap("ABC");
  // ABC brings the letters back in whatever case the current shift state gives.
  expectLayout(lettersKeys(), viewModel().isShiftKeyEnabled);
  // stackRow3 is the top row on screen.
  EXPECT_LT(view().stackRow3->convertRectToView(view().stackRow3->bounds(), nullptr).origin.y,
            view().stackRow0->convertRectToView(view().stackRow0->bounds(), nullptr).origin.y);
}

TEST_F(KeyboardViewTest, SetupKeyboardBringsBackTheLetters) {
  for (const char* layoutKey : {"123", "#+="}) {
    SCOPED_TRACE(layoutKey);
    // Each case starts afresh, so the numeric layout is left behind from a clean state.
    start();
    tap("123");
    if (std::string(layoutKey) == "#+=") tap("#+=");
    // setupKeyboard brings back the upper-case letters and also returns every panel to the base
    // state.
    view().setupKeyboard();
    expectLayout(lettersKeys(), true);
    expectBaseState();
  }
}

TEST_F(KeyboardViewTest, UpdateKeyRowsFollowsTheShift) {
  start();
  viewModel().isShiftKeyEnabled = false;
  // updateKeyRows rebuilds the letter rows from the view model's shift flag alone.
  view().updateKeyRows();
  expectLayout(lettersKeys(), false);
  viewModel().isShiftKeyEnabled = true;
  view().updateKeyRows();
  expectLayout(lettersKeys(), true);
}

// --- Base state ---

TEST_F(KeyboardViewTest, StartsInTheBaseStateWithTheLanguagePair) {
  start();
  expectBaseState();
  // After start(), the label shows the language pair.
  EXPECT_EQ(view().lblSelectedLanguages->text(), std::optional<std::string>("en > es"));
  EXPECT_TRUE(view().btnShowOptions->isHidden());
  EXPECT_TRUE(view().hideOptionsView->isHidden());
}

TEST_F(KeyboardViewTest, ResetPanelsClearsWhatItOwnsKeepsTheResultsAndEndsFieldEditing) {
  start();
  KeyboardView& v = view();
  // The five result text views keep their text through the reset. Phrase, write and reply text,
  // checked below, are emptied instead.
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"resultTextView", "improved"},     {"spellCheckResultTextView", "spelled"},
      {"askAITextView", "asked"},         {"continueResultTextView", "continued"},
      {"replyResultTextView", "replied"},
  };
  for (const auto& [name, text] : kept) {
    std::dynamic_pointer_cast<UITextView>(v.outletValue(name))->setText(text);
  }
  v.translateTextField->setText("to translate");
  v.writeTextField->setText("to write");
  v.phraseResultTextView->setText("paraphrased");
  v.writeTextView->setText("written");
  v.lblreplyText->setText("replied to");
  v.checkGrammerResultView->setHidden(false);
  v.btnTranslateOrApply->setSelected(true);
  // The write field being edited: its panel closes, so its editing ends with it.
  ASSERT_TRUE(v.writeTextField->becomeFirstResponder());
  ASSERT_TRUE(v.isWriteTextFieldActive);
  // A reply tone and an accessory option are chosen so the test can check that the reset puts the
  // tone back to default_ and leaves the chosen option as it was.
  viewModel().selectedReplyType = ReplyCollectionType::formal;
  viewModel().setupReplyViewModels();
  viewModel().didSelectAccessoryOption(NSIndexPath(1, 0));
  auto selected = viewModel().selectedCellType;
  // Switching to numbers shows that the reset leaves the key rows alone.
  tap("123");
  openEverything();
  // A white background is set so that the reset's return to a clear background can be seen.
  v.checkGrammerView->setBackgroundColor(UIColor::whiteColor());

  v.resetPanels();

  expectBaseState();
  for (const auto& [name, text] : kept) {
    EXPECT_EQ(std::dynamic_pointer_cast<UITextView>(v.outletValue(name))->text(),
              std::optional<std::string>(text))
        << name;
  }
  EXPECT_EQ(v.translateTextField->text(), std::optional<std::string>("to translate"));
  EXPECT_EQ(v.writeTextField->text(), std::optional<std::string>("to write"));
  EXPECT_EQ(v.phraseResultTextView->text(), std::optional<std::string>(""));
  EXPECT_EQ(v.writeTextView->text(), std::optional<std::string>(""));
  EXPECT_EQ(v.lblreplyText->text(), std::optional<std::string>(""));
  EXPECT_FALSE(v.checkGrammerResultView->isHidden());
  EXPECT_TRUE(v.btnTranslateOrApply->isSelected());
  // Closing the write panel ends the field's editing, which clears both flags.
  EXPECT_FALSE(v.writeTextField->isFirstResponder());
  EXPECT_FALSE(v.isTranslateTextFieldActive);
  EXPECT_FALSE(v.isWriteTextFieldActive);
  EXPECT_EQ(v.checkGrammerView->backgroundColor()->cgColor(), UIColor::clearColor()->cgColor());
  EXPECT_EQ(viewModel().selectedReplyType, ReplyCollectionType::default_);
  EXPECT_EQ(viewModel().selectedCellType, selected);
  // The key rows are not the base state's business.
  expectLayout(numericKeys(), false);
}

TEST_F(KeyboardViewTest, CloseReplyReturnsTheToneToDefault) {
  start();
  viewModel().selectedReplyType = ReplyCollectionType::humorous;
  viewModel().setupReplyViewModels();
  view().replyView->setHidden(false);
  view().lblTonesReply->setHidden(false);
  view().lblreplyText->setText("hello");
  view().replyResultTextView->setText("answer");
  // closeReply hides the reply view and the tones label, and empties the replied-to text. It keeps
  // the result text and puts the tone back to default.
  view().closeReply();
  EXPECT_TRUE(view().replyView->isHidden());
  EXPECT_TRUE(view().lblTonesReply->isHidden());
  EXPECT_EQ(view().lblreplyText->text(), std::optional<std::string>(""));
  EXPECT_EQ(view().replyResultTextView->text(), std::optional<std::string>("answer"));
  EXPECT_EQ(viewModel().selectedReplyType, ReplyCollectionType::default_);
  // The last selected item decides the result, so the check passes only when the selected item is
  // the one titled "Default".
  bool defaultSelected = false;
  for (const auto& item : viewModel().viewModelsForReply) {
    if (item->getIsSelected()) defaultSelected = item->getTitle() == "Default";
  }
  EXPECT_TRUE(defaultSelected);
}

TEST_F(KeyboardViewTest, ShowOptionsRevealsTheBarAndThenItsButtons) {
  start();
  // Both views are hidden first so that the action's effect on each one can be seen.
  view().accessoryCollectionView->setHidden(true);
  view().btnHideOptions->setHidden(true);
  ASSERT_TRUE(view().performAction("btnShowOptionsTapped:", nullptr));
  EXPECT_TRUE(view().btnShowOptions->isHidden());
  EXPECT_FALSE(view().accessoryCollectionView->isHidden());
  EXPECT_TRUE(view().btnHideOptions->isHidden());
  // The hide button stays hidden for at least 1.7 seconds of run time and appears by 1.8 seconds,
  // together with hideOptionsView.
  runFor(1.7);
  EXPECT_TRUE(view().btnHideOptions->isHidden());
  runFor(0.1);
  EXPECT_FALSE(view().btnHideOptions->isHidden());
  EXPECT_FALSE(view().hideOptionsView->isHidden());
}

// --- Emoji view ---

TEST_F(KeyboardViewTest, EmojiKeyOpensTheEmojiViewAndItGivesTheSameKeysBack) {
  start("Hi|");
  // Typing one letter uses up the one-shot shift, so the keys that come back from the emoji view
  // are expected in lower case.
  tap("x");  // shift off, letters in lower case
  tap("emoji");
  EXPECT_FALSE(view().emojiView->isHidden());
  EXPECT_TRUE(view().keyboardView->isHidden());
  EXPECT_TRUE(view().accessoryView->isHidden());
  // The emoji view replaces both the keys and the accessory bar, and it must be fully on screen.
  EXPECT_TRUE(host().isOnScreen(*view().emojiView));

  ASSERT_TRUE(host().tapView(*view().emojiView->keysButton()));
  EXPECT_TRUE(view().emojiView->isHidden());
  EXPECT_FALSE(view().keyboardView->isHidden());
  EXPECT_FALSE(view().accessoryView->isHidden());
  expectLayout(lettersKeys(), false);
}

TEST_F(KeyboardViewTest, EmojiViewTypesAndDeletes) {
  start("Hi|");
  tap("emoji");
  // The shift is turned on after the emoji view opens, to show that picking an emoji does not use
  // it up.
  viewModel().isShiftKeyEnabled = true;
  auto& emoji = *view().emojiView;
  ASSERT_FALSE(emoji.emojiButtons().empty());
  auto first = emoji.emojiButtons().front();
  const std::string chosen = *first->titleForState(UIControlStateNormal);
  ASSERT_TRUE(host().tapView(*first));
  // The chosen emoji is inserted at the cursor.
  EXPECT_EQ(document(), "Hi" + chosen + "|");
  // No key dispatch on this path: a one-shot shift stays on.
  EXPECT_TRUE(viewModel().isShiftKeyEnabled);

  // The emoji view's delete button removes the whole emoji in one tap.
  ASSERT_TRUE(host().tapView(*emoji.deleteButton()));
  EXPECT_EQ(document(), "Hi|");
}

TEST_F(KeyboardViewTest, SetupKeyboardClosesTheEmojiView) {
  start();
  tap("emoji");
  view().setupKeyboard();
  EXPECT_TRUE(view().emojiView->isHidden());
  EXPECT_FALSE(view().keyboardView->isHidden());
  EXPECT_FALSE(view().accessoryView->isHidden());
}

TEST_F(KeyboardViewTest, EmojiWithoutAViewModelDoesNothing) {
  start("Hi|");
  auto keep = view().viewModel;
  // With the view model removed, choosing an emoji and deleting must both leave the document
  // untouched. The view model is put back afterwards.
  view().viewModel = nullptr;
  view().emojiChosen("😀");
  view().emojiDeleteBackward();
  EXPECT_EQ(document(), "Hi|");
  view().viewModel = keep;
}

}  // namespace
