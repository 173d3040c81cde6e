/*
 * Runs the keyboard view's set-up and base state. It registers the outlets and tap actions with
 * the class runtime, wires the view when the nib wakes, fills the key rows through the view model,
 * resets every panel, and keeps the system's keyboard height in step with the visible column
 * through one constraint on the holding view. The steps that need the view model (key rows, key
 * pop-up, language pair) are skipped while `viewModel` is unset. So `setupKeyboard` has to run
 * again once the model is set before any keys appear.
 */
#include "views/KeyboardView.h"

#include "keyboard/KeyboardTables.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UINib.h"
#include "views/KeyAreaView.h"

namespace {

// Registers the selector "name:" for the member of the same name; the colon stands for the one
// sender argument. It relies on the `c` of the enclosing class lambda.
#define KB_KEYBOARD_VIEW_ACTION(name) c.selector(#name ":", &KeyboardView::name)

// The row of a layout table that each stack view shows: the first row goes to the top.
constexpr int kRowOfStackRow0 = 3;
constexpr int kRowOfStackRow1 = 2;
constexpr int kRowOfStackRow2 = 1;
constexpr int kRowOfStackRow3 = 0;

// Seconds the accessory options take to appear after the show button is tapped.
constexpr TimeInterval kShowOptionsDuration = 1.75;

}  // namespace

// The macro stringizes each member name, so every selector registered here carries that name
// exactly as written, including its irregular capitals.
KB_DEFINE_CLASS(KeyboardView, UIView, [](ClassInfo& c) {
  registerOutlets(c);

  KB_KEYBOARD_VIEW_ACTION(btnShowOptionsTapped);
  KB_KEYBOARD_VIEW_ACTION(btnHideOptionstapped);
  KB_KEYBOARD_VIEW_ACTION(btnApplyResultTapped);
  KB_KEYBOARD_VIEW_ACTION(btnApplySpellCheckTapped);
  KB_KEYBOARD_VIEW_ACTION(btnHideSpellCheckTapped);
  KB_KEYBOARD_VIEW_ACTION(btnRefreshResultTapped);
  KB_KEYBOARD_VIEW_ACTION(BtnHideCheckGrammerViewTapped);
  KB_KEYBOARD_VIEW_ACTION(btnApplyphraseResultTapped);
  KB_KEYBOARD_VIEW_ACTION(BtnClosePhraseViewTapped);
  KB_KEYBOARD_VIEW_ACTION(btnApplyAskAITapped);
  KB_KEYBOARD_VIEW_ACTION(btnRefreshAskAIResultTapped);
  KB_KEYBOARD_VIEW_ACTION(btnApllyContinueTextTapped);
  KB_KEYBOARD_VIEW_ACTION(btnHideContinueTextTapped);
  KB_KEYBOARD_VIEW_ACTION(btnOpenKeyboardTapped);
  KB_KEYBOARD_VIEW_ACTION(btnCloseNoTextViewTapped);
  KB_KEYBOARD_VIEW_ACTION(btnCancelGeneratingTapped);
  KB_KEYBOARD_VIEW_ACTION(btnTryAgainTapped);
  KB_KEYBOARD_VIEW_ACTION(btnCopyAnswerTapped);
  KB_KEYBOARD_VIEW_ACTION(btnTranslateOrApplyTapped);
  KB_KEYBOARD_VIEW_ACTION(btnCloseOrBackTranslateTapped);
  KB_KEYBOARD_VIEW_ACTION(btnSelectLanguagesTapped);
  KB_KEYBOARD_VIEW_ACTION(btnApplyLanguagesSelectionTapped);
  KB_KEYBOARD_VIEW_ACTION(btnHideLanguagesSelectionTapped);
  KB_KEYBOARD_VIEW_ACTION(btnApplyWriteTapped);
  KB_KEYBOARD_VIEW_ACTION(btnCloseWriteViewTapped);
  KB_KEYBOARD_VIEW_ACTION(btnApplyWriteResultTapped);
  KB_KEYBOARD_VIEW_ACTION(btnCloseWriteResultTapped);
  KB_KEYBOARD_VIEW_ACTION(btnCloseReplyTapped);
  KB_KEYBOARD_VIEW_ACTION(btnCopyReplyResultTapped);
  KB_KEYBOARD_VIEW_ACTION(btnApplyReplyResultTapped);
  KB_KEYBOARD_VIEW_ACTION(btnReloadReplyResultTapped);
})

#undef KB_KEYBOARD_VIEW_ACTION

KeyboardView::KeyboardView() = default;

KeyboardView::KeyboardView(const CGRect& frame) : UIView(frame) {}

std::shared_ptr<KeyboardView> KeyboardView::self() {
  // Downcasts this view's own shared pointer, so it can be handed out as a delegate. The view must
  // already be held by a shared_ptr when this is called.
  return std::static_pointer_cast<KeyboardView>(shared_from_this());
}

std::shared_ptr<KeyboardViewDelegate> KeyboardView::editingDelegate() const {
  // Both links are weak: lock gives null once the controller is gone, just as a missing view model
  // does.
  return viewModel ? viewModel->delegate.lock() : nullptr;
}

std::shared_ptr<AIOptionsDelegate> KeyboardView::optionsDelegate() const {
  return viewModel ? viewModel->aiOptionsDelegate.lock() : nullptr;
}

std::string KeyboardView::selectedLanguagesText() const {
  if (!viewModel) return {};
  // With codes "en" and "fr" the label reads "en > fr".
  return viewModel->selectedFromLanguage().code.rawValue() + " > " +
         viewModel->selectedToLanguage().code.rawValue();
}

void KeyboardView::awakeFromNib() {
  // The base class runs first; commonSetup then uses outlets the nib has connected.
  UIView::awakeFromNib();
  commonSetup();
}

namespace {
// A view's own constant height, else its laid-out height.
CGFloat fixedHeightOf(const UIView& view) {
  // The first constant height constraint on the view alone wins. A bar constrained to 44 counts as
  // 44 even while its frame is still zero before layout, which lets the height be computed ahead
  // of a layout pass.
  for (const auto& c : view.affectingConstraints()) {
    if (c->firstItem().get() == &view && !c->hasSecondItem() &&
        c->firstAttribute() == NSLayoutAttribute::height &&
        c->relation() == NSLayoutRelation::equal)
      return c->constant();
  }
  // With no such constraint, the size from the last layout is used.
  return view.frame().height();
}
}  // namespace

void KeyboardView::layoutSubviews() {
  // Setting the constraint can bring on another layout pass, but that pass finds the same height
  // and changes nothing, so the two do not loop.
  UIView::layoutSubviews();
  updateKeyboardHeight();
}

void KeyboardView::updateKeyboardHeight() {
  auto holder = superview();
  // Only the keyboard's own root asks the system for a height; a view placed by constraints
  // elsewhere keeps the height it is given.
  if (!holder || !holder->translatesAutoresizingMaskIntoConstraints()) return;
  const std::optional<CGFloat> height = preferredKeyboardHeight();
  if (!height) return;
  // A new constraint is made when there is none, or when the view now sits in a different holder.
  // The old one is deactivated first so that two heights never compete. Priority 999 lets any
  // required constraint win instead of raising a conflict.
  if (!keyboardHeightConstraint_ || keyboardHeightConstraint_->firstItem() != holder) {
    if (keyboardHeightConstraint_) keyboardHeightConstraint_->setActive(false);
    keyboardHeightConstraint_ = holder->heightAnchor().constraintEqualToConstant(*height);
    keyboardHeightConstraint_->setPriority(999);
    keyboardHeightConstraint_->setActive(true);
  } else if (keyboardHeightConstraint_->constant() != *height) {
    keyboardHeightConstraint_->setConstant(*height);
  }
}

std::optional<CGFloat> KeyboardView::preferredKeyboardHeight() const {
  // Passing null leaves no part out.
  return columnHeight(nullptr);
}

std::optional<CGFloat> KeyboardView::columnHeight(const UIView* leftOut) const {
  // The outlet is weak; the result is null if the view is gone or is not a KeyAreaView.
  auto keys = std::dynamic_pointer_cast<KeyAreaView>(keyboardView.lock());
  // While the emoji view stands in for the keys, the keyboard keeps its height.
  if (!keys || keys->isHidden()) return std::nullopt;
  // The key area must sit directly in a stack view column, whose arranged parts are summed.
  auto column = std::dynamic_pointer_cast<UIStackView>(keys->superview());
  if (!column) return std::nullopt;
  CGFloat height = 0;
  for (const auto& part : column->arrangedSubviews()) {
    // A hidden arranged part takes no room in a stack view, so it adds nothing here.
    if (part->isHidden() || part.get() == leftOut) continue;
    if (part == keys) {
      const std::optional<CGFloat> keysHeight = keys->requiredHeight();
      // If the rows are not yet in place, the whole height is unknown, rather than a partial sum.
      if (!keysHeight) return std::nullopt;
      height += *keysHeight;
    } else {
      height += fixedHeightOf(*part);
    }
  }
  // A bar of 44 plus keys needing 216 gives 260. If every part is hidden the sum is 0, and no
  // height is asked for rather than zero.
  return height > 0 ? std::optional<CGFloat>(height) : std::nullopt;
}

void KeyboardView::commonSetup() {
  setupKeyboard();
  setCollectionViewDelegates();
  registerCellNibs();
  setupAccessoryBar();
  registerListCellNibs();
  setupLanguagePickers();
  // Needs the view to be owned by a shared_ptr already, since self() is used.
  writeTextField->setDelegate(self());
  writeTextView->setDelegate(self());
  emojiView->setDelegate(self());
  emojiView->setTranslatesAutoresizingMaskIntoConstraints(false);
}

void KeyboardView::setupKeyboard() {
  // mainView alone may be unset here: the view model then draws no key pop-up.
  if (viewModel) viewModel->mainViewRef = mainView.lock();
  // Every set-up starts again from the letter keys.
  if (viewModel) reloadKeys(KeyboardState::letters);
  if (viewModel) viewModel->specialKeysDelegate = self();
  setCollectionViewDelegates();
  registerCellNibs();
  resetPanels();
  if (viewModel) {
    // Without a view model the language label is emptied.
    lblSelectedLanguages->setText(selectedLanguagesText());
  } else {
    lblSelectedLanguages->setText(std::nullopt);
  }
}

void KeyboardView::reloadKeys(KeyboardState state) {
  if (!viewModel) return;
  // The constants reverse the order: stackRow0 takes table row 3, and stackRow3 takes table row 0.
  viewModel->addKeyButtons(stackRow0.get(), kRowOfStackRow0, state);
  viewModel->addKeyButtons(stackRow1.get(), kRowOfStackRow1, state);
  viewModel->addKeyButtons(stackRow2.get(), kRowOfStackRow2, state);
  viewModel->addKeyButtons(stackRow3.get(), kRowOfStackRow3, state);
}

void KeyboardView::updateKeyRows() {
  if (!viewModel) return;
  // Existing buttons are redrawn for the shift state, not rebuilt.
  viewModel->refreshKeysForShift(stackRow0.get());
  viewModel->refreshKeysForShift(stackRow1.get());
  viewModel->refreshKeysForShift(stackRow2.get());
  viewModel->refreshKeysForShift(stackRow3.get());
}

void KeyboardView::showNumericKeys() {
  reloadKeys(KeyboardState::numeric);
}

void KeyboardView::showSymbolsKeys() {
  reloadKeys(KeyboardState::symbols);
}

void KeyboardView::showLetterKeys() {
  reloadKeys(KeyboardState::letters);
}

void KeyboardView::showEmojiView() {
  // The keys are hidden, so columnHeight yields none and the keyboard keeps its present height
  // while emoji show.
  emojiView->setHidden(false);
  keyboardView->setHidden(true);
  accessoryView->setHidden(true);
}

void KeyboardView::setCollectionViewDelegates() {
  auto me = self();
  // All three collection views share this view as delegate and data source. The data source
  // methods must tell them apart by the view they are given.
  for (const auto* outlet :
       {&accessoryCollectionView, &writeSuggestionsCollectionView, &replyCollectionView}) {
    auto collectionView = outlet->get();
    collectionView->setDelegate(me);
    collectionView->setDataSource(me);
  }
}

void KeyboardView::registerCellNibs() {
  // Each nib is registered under its own name as reuse identifier, so cells must be dequeued by
  // these same strings.
  for (const char* name : {"AccessoryOptionsCollectionViewCell", "AccessoryCollectionViewCell"}) {
    accessoryCollectionView->registerNib(UINib::nibWithNibName(name), name);
  }
  replyCollectionView->registerNib(UINib::nibWithNibName("ReplyCollectionViewCell"),
                                   "ReplyCollectionViewCell");
}

void KeyboardView::registerListCellNibs() {
  toneChangerOptionsTableView->registerNib(UINib::nibWithNibName("ToneChangerTableViewCell"),
                                           "ToneChangerTableViewCell");
  writeSuggestionsCollectionView->registerNib(
      UINib::nibWithNibName("WriteSuggestionsCollectionViewCell"),
      "WriteSuggestionsCollectionViewCell");
}

void KeyboardView::setupAccessoryBar() {
  // The bar starts with its options shown and the show button hidden.
  btnShowOptions->setHidden(true);
  btnHideOptions->setHidden(false);
  accessoryCollectionView->setHidden(false);
  hideOptionsView->setHidden(true);
}

void KeyboardView::setupLanguagePickers() {
  auto me = self();
  translateTextField->setDelegate(me);
  for (const auto* outlet : {&fromLanguagesPickerView, &toLanguagesPickerView}) {
    auto picker = outlet->get();
    picker->setDelegate(me);
    picker->setDataSource(me);
  }
  fromLanguagesPickerView->reloadAllComponents();
  toLanguagesPickerView->reloadAllComponents();
  if (viewModel) {
    // Rows are selected only after the reload, so they exist. `true` asks for the "from" index and
    // `false` for the "to" index.
    fromLanguagesPickerView->selectRow(static_cast<long>(viewModel->selectedLanguageIndex(true)), 0,
                                       false);
  }
  if (viewModel) {
    toLanguagesPickerView->selectRow(static_cast<long>(viewModel->selectedLanguageIndex(false)), 0,
                                     false);
  }
}

void KeyboardView::resetPanels() {
  // The panels close, and a request under way ends with them.
  if (auto options = optionsDelegate()) options->cancelRequest();
  keyboardView->setHidden(false);
  accessoryCollectionView->reloadData();
  accessoryView->setHidden(false);
  // This also forgets the request the overlay stood over.
  closeGeneratingView();
  generatingTextView->setHidden(true);
  activityIndicator->setHidden(true);
  activityIndicator->stopAnimating();
  checkGrammerView->setHidden(true);
  checkGrammerView->setBackgroundColor(UIColor::clearColor());
  toneChangerView->setHidden(true);
  toneChangerView->setBackgroundColor(UIColor::clearColor());
  askAIView->setHidden(true);
  askAIResultView->setHidden(true);
  spellCheckView->setHidden(true);
  paraphraseView->setHidden(true);
  phraseResultTextView->setText("");
  noTextView->setHidden(true);
  tranaslateView->setHidden(true);
  btnTranslateOrApply->setHidden(false);
  translateActivityIndicator->stopAnimating();
  languagesSelectionView->setHidden(true);
  continueTextView->setHidden(true);
  writeMainView->setHidden(true);
  // Width 0 takes the write panel's apply button out of view.
  btnApplyWriteWidthConstraint->setConstant(0);
  writeTextView->setText("");
  writeResultView->setHidden(true);
  // Besides hiding the panel, this returns the reply tone to its default.
  closeReply();
  emojiView->setHidden(true);
  // A field whose panel has just closed stops taking the keys.
  endEditingOfHiddenFields();
}

void KeyboardView::closeReply() {
  replyView->setHidden(true);
  lblreplyText->setText("");
  lblTonesReply->setHidden(true);
  if (viewModel) {
    // The tone is reset before the reply models are rebuilt, and the collection view is reloaded
    // last so that it shows them.
    viewModel->selectedReplyType = ReplyCollectionType::default_;
    viewModel->setupReplyViewModels();
  }
  replyCollectionView->reloadData();
}

void KeyboardView::showApplyWriteButton() {
  // Width 50 brings the button back into view.
  btnApplyWriteWidthConstraint->setConstant(kApplyWriteButtonWidth);
}

void KeyboardView::hideApplyWriteButton() {
  btnApplyWriteWidthConstraint->setConstant(0);
}

void KeyboardView::btnShowOptionsTapped(const NSObjectPtr& sender) {
  (void)sender;
  // The show button hides at once and the options fade in. The hide button and hideOptionsView
  // appear only in the completion, whether or not the animation finished.
  btnShowOptions->setHidden(true);
  auto me = self();
  UIView::animateWithDuration(
      kShowOptionsDuration, [me] { me->accessoryCollectionView->setHidden(false); },
      [me](bool finished) {
        (void)finished;
        me->btnHideOptions->setHidden(false);
        me->hideOptionsView->setHidden(false);
      });
}

void KeyboardView::btnHideOptionstapped(const NSObjectPtr& sender) {
  (void)sender;
  // Asks the options delegate to open the containing app; with no delegate the tap does nothing.
  if (auto delegate = optionsDelegate()) delegate->openContainingApp();
}
