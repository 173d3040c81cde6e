#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assistant/Message.h"
#include "keyboard/KeyboardState.h"
#include "keyboard/KeyboardViewModelImp.h"
#include "keyboard/SpecialKeyPressed.h"
#include "platform/emoji/EmojiView.h"
#include "platform/emoji/EmojiViewDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRange.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UICollectionViewDelegateFlowLayout.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIView.h"
#include "views/AnswerPanel.h"
#include "views/PanelTouchGuard.h"
#include "views/SpinnerCircleActivityIndicator.h"

// The outlets, in declaration order; the nib connects each by its name.
#define KEYBOARD_VIEW_OUTLETS(X)                                                   \
  /* keys */                                                                       \
  X(UIView, mainView)                                                              \
  X(UIView, keyboardView)                                                          \
  X(UIStackView, stackRow0)                                                        \
  X(UIStackView, stackRow1)                                                        \
  X(UIStackView, stackRow2)                                                        \
  X(UIStackView, stackRow3)                                                        \
  /* accessory bar */                                                              \
  X(UIView, accessoryView)                                                         \
  X(UICollectionView, accessoryCollectionView)                                     \
  X(UIButton, btnShowOptions)                                                      \
  X(UIButton, btnHideOptions)                                                      \
  X(UIView, hideOptionsView)                                                       \
  /* improve panel */                                                              \
  X(UIView, checkGrammerView)                                                      \
  X(UILabel, lblResult)                                                            \
  X(UITextView, resultTextView)                                                    \
  X(UIButton, btnApplyResult)                                                      \
  X(UIButton, btnRefreshResult)                                                    \
  X(UIView, checkGrammerResultView)                                                \
  X(UIButton, btnHideCheckGrammerView)                                             \
  /* tone changer */                                                               \
  X(UIView, toneChangerView)                                                       \
  X(UILabel, lblChangeToneTo)                                                      \
  X(UITableView, toneChangerOptionsTableView)                                      \
  /* ask-AI panel */                                                               \
  X(UIView, askAIView)                                                             \
  X(UIView, askAIResultView)                                                       \
  X(UILabel, lblResultAskAI)                                                       \
  X(UITextView, askAITextView)                                                     \
  X(UIView, askAIResultZBottomView)                                                \
  X(UIButton, btnApplyAskAI)                                                       \
  X(UIButton, btnRefreshAskAI)                                                     \
  X(UIView, generatingTextViewAskAI)                                               \
  X(UIActivityIndicatorView, askAIActivityIndicator)                               \
  /* spell-check panel */                                                          \
  X(UIView, spellCheckView)                                                        \
  X(UITextView, spellCheckResultTextView)                                          \
  X(UIButton, btnApplySpellCheck)                                                  \
  X(UIButton, btnHideSpellCheck)                                                   \
  /* paraphrase panel */                                                           \
  X(UIView, paraphraseView)                                                        \
  X(UILabel, lblPhraseTitle)                                                       \
  X(UITextView, phraseResultTextView)                                              \
  X(UIButton, btnApplyPhraseResult)                                                \
  X(UIButton, btnClosePhraseView)                                                  \
  /* translate panel */                                                            \
  X(UIView, tranaslateView)                                                        \
  X(UITextField, translateTextField)                                               \
  X(UILabel, lblSelectedLanguages)                                                 \
  X(UIButton, btnSelectLanguages)                                                  \
  X(SpinnerCircleActivityIndicator, translateActivityIndicator)                    \
  X(UIButton, btnTranslateOrApply)                                                 \
  X(UIButton, btnCloseOrBackTranslateView)                                         \
  /* The translation, shown whole under the field; the panel grows to hold it. */  \
  X(UITextView, translateResultTextView)                                           \
  X(NSLayoutConstraint, tranaslateViewHeightConstraint)                            \
  /* language selection */                                                         \
  X(UIView, languagesSelectionView)                                                \
  X(UIPickerView, fromLanguagesPickerView)                                         \
  X(UIPickerView, toLanguagesPickerView)                                           \
  X(UIButton, btnHideLanguagesSelectionView)                                       \
  X(UIButton, btnApplyLanguagesSelection)                                          \
  /* continue panel */                                                             \
  X(UIView, continueTextView)                                                      \
  X(UILabel, lblTitleContinueView)                                                 \
  X(UIButton, btnHideContinueView)                                                 \
  X(UIButton, btnApplyContinueText)                                                \
  X(UITextView, continueResultTextView)                                            \
  /* write panel */                                                                \
  X(UIView, writeMainView)                                                         \
  X(UICollectionView, writeSuggestionsCollectionView)                              \
  X(UITextField, writeTextField)                                                   \
  X(UIButton, btnCloseWriteView)                                                   \
  X(UIButton, btnApplyWrite)                                                       \
  X(NSLayoutConstraint, btnApplyWriteWidthConstraint)                              \
  X(UIView, writeResultView)                                                       \
  X(UIButton, btnCloseWriteResultView)                                             \
  X(UIButton, btnApplyWriteResult)                                                 \
  X(UILabel, lblWriteTitle)                                                        \
  X(UITextView, writeTextView)                                                     \
  /* reply panel */                                                                \
  X(UIView, replyView)                                                             \
  X(UIButton, btnCloseReplyView)                                                   \
  X(UIImageView, replyPencilImageView)                                             \
  X(UILabel, lblreplyText)                                                         \
  X(UITextView, replyResultTextView)                                               \
  X(UIView, replyBottomView)                                                       \
  X(UIButton, btnCopyToReplyResult)                                                \
  X(UIButton, btnApplyReplyResult)                                                 \
  X(UIButton, btnReloadReplyResult)                                                \
  X(UICollectionView, replyCollectionView)                                         \
  X(UILabel, lblTonesReply)                                                        \
  X(NSLayoutConstraint, replyCollectionViewheightConstraint)                       \
  X(UIView, replyTextView)                                                         \
  X(UIView, replyCopiedView)                                                       \
  /* generating overlay */                                                         \
  X(UIView, generatingTextView)                                                    \
  X(UILabel, lblTitle)                                                             \
  X(UILabel, lblGeneratingText)                                                    \
  X(SpinnerCircleActivityIndicator, activityIndicator)                             \
  X(UILabel, lblWaitDescription)                                                   \
  X(UIButton, btnCancelGenerating)                                                 \
  /* Below the accessory bar; over the whole reply panel, which covers the bar. */ \
  X(NSLayoutConstraint, generatingTextViewTopConstraint)                           \
  /* no-text overlay */                                                            \
  X(UIView, noTextView)                                                            \
  X(UILabel, lblTitleNoTextView)                                                   \
  X(UILabel, lblNoTextMessage)                                                     \
  X(UIButton, btnOpenKeyboard)                                                     \
  /* Shown on the failure panel only: sends the failed request again. */           \
  X(UIButton, btnTryAgain)                                                         \
  /* Shown when Apply found the text changed: copies the answer. */                \
  X(UIButton, btnCopyAnswer)                                                       \
  X(UIButton, btnCloseNoTextView)                                                  \
  /* emoji */                                                                      \
  X(EmojiView, emojiView)

// The keyboard's whole visible surface, made from the nib "KeyboardView": the four key rows
// that the view model fills, the accessory bar of assistant options, one panel per option, the
// generating and no-text overlays, the language pickers and the emoji view. It serves its
// collection views, pickers, text fields, the write result's text view and the emoji view as
// their data source and delegate, and takes the view model's layout switches.
//
// It reaches the controller only through its view model (`aiOptionsDelegate` for the assistant
// options, `delegate` for typing); every such call is skipped while either is absent, and the
// view's own changes still happen. Main thread only.
//
// Operations are spread over files by concern: set-up, base state and key rows
// (KeyboardView.cpp), text fields, text view and emoji view (KeyboardViewFields.cpp), the
// collection views (KeyboardViewAccessoryBar.cpp), the reply panel (KeyboardViewReplyPanel.cpp),
// the answer panels (one AnswerPanel per option), overlays and result panels
// (KeyboardViewPanels.cpp), the write panel
// (KeyboardViewWritePanel.cpp) and the translate panel with its pickers
// (KeyboardViewTranslatePanel.cpp).
class KeyboardView : public UIView,
                     public SpecialKeyPressed,
                     public UICollectionViewDataSource,
                     public UICollectionViewDelegate,
                     public UICollectionViewDelegateFlowLayout,
                     public UIPickerViewDataSource,
                     public UIPickerViewDelegate,
                     public UITextFieldDelegate,
                     public UITextViewDelegate,
                     public EmojiViewDelegate {
  KB_DECLARE_CLASS(KeyboardView)

 private:
  // The height asked of the system, on the view that holds this one.
  NSLayoutConstraintPtr keyboardHeightConstraint_;

 public:
  // init(coder:), as the nib makes the view: every outlet unset, no view model, flags false.
  KeyboardView();
  // init(frame:).
  explicit KeyboardView(const CGRect& frame);

  void awakeFromNib() override;
  // A touch that repeats the tap that closed a panel lands on this view and does nothing
  // (KeyboardViewTouches.cpp).
  UIViewPtr hitTest(const CGPoint& point, UIEvent* event) override;
  // Lays out, then asks for the keyboard height that its visible parts need.
  void layoutSubviews() override;
  // Asks the system, through a height constraint on the view holding this one, for
  // preferredKeyboardHeight(). Reads only constraints and sizes of the rows, so it can run
  // before a layout pass, which then happens in the new height.
  void updateKeyboardHeight();
  // The height the keyboard needs: the accessory bar, the open field panel and key rows that
  // keep their size with phone-like gaps; none while the keys are not shown.
  std::optional<CGFloat> preferredKeyboardHeight() const;
  // The same, leaving out one part of the column.
  std::optional<CGFloat> columnHeight(const UIView* leftOut) const;

  // --- Set-up and base state (KeyboardView.cpp) ---
  // The wiring done once when the nib wakes.
  virtual void commonSetup();
  // Letters rows through the view model, the view as its specialKeysDelegate, the collection
  // views wired again, the base state, the language pair's label.
  virtual void setupKeyboard();
  virtual void registerCellNibs();
  virtual void setCollectionViewDelegates();
  virtual void registerListCellNibs();
  virtual void setupAccessoryBar();
  virtual void setupLanguagePickers();
  // The base state: keys and accessory bar shown, every panel, overlay and the emoji view
  // closed. Leaves the result texts, the fields' texts and editing, and the key rows alone.
  virtual void resetPanels();
  // Rebuilds the four rows in `state`: the layout's first row into stackRow3, its last into
  // stackRow0.
  void reloadKeys(KeyboardState state);
  // The apply button of the write panel: width 50 / 0 (animated by the callers).
  void showApplyWriteButton();
  void hideApplyWriteButton();

  // --- SpecialKeyPressed ---
  void updateKeyRows() override;
  void showNumericKeys() override;
  void showSymbolsKeys() override;
  void showLetterKeys() override;
  void showEmojiView() override;

  // --- Accessory bar buttons ---
  void btnShowOptionsTapped(const NSObjectPtr& sender);
  void btnHideOptionstapped(const NSObjectPtr& sender);

  // --- Generating and no-text overlays, result panels (KeyboardViewPanels.cpp) ---
  virtual void showGeneratingView(const std::string& title);
  // Places the overlay for the panel under it: over the whole reply panel, else below the bar.
  void placeGeneratingView();
  virtual void startSpellCheck();
  virtual void appendSpellCheckText(const Message& message);
  virtual void startImprove();
  virtual void appendImproveText(const Message& message);
  virtual void showImprovePanel();
  void btnApplyResultTapped(const NSObjectPtr& sender);
  void btnApplySpellCheckTapped(const NSObjectPtr& sender);
  void btnHideSpellCheckTapped(const NSObjectPtr& sender);
  void btnRefreshResultTapped(const NSObjectPtr& sender);
  void BtnHideCheckGrammerViewTapped(const NSObjectPtr& sender);
  virtual void startParaphrase();
  virtual void appendParaphraseText(const Message& message);
  void btnApplyphraseResultTapped(const NSObjectPtr& sender);
  void BtnClosePhraseViewTapped(const NSObjectPtr& sender);
  virtual void appendAskAIText(const Message& message);
  virtual void showAskAIResult();
  virtual void startAskAIActivity();
  virtual void stopAskAIActivity();
  void btnApplyAskAITapped(const NSObjectPtr& sender);
  void btnRefreshAskAIResultTapped(const NSObjectPtr& sender);
  virtual void startContinue();
  virtual void appendContinueText(const std::optional<std::string>& content);
  void btnApllyContinueTextTapped(const NSObjectPtr& sender);
  void btnHideContinueTextTapped(const NSObjectPtr& sender);
  void btnOpenKeyboardTapped(const NSObjectPtr& sender);
  void btnCloseNoTextViewTapped(const NSObjectPtr& sender);

  // --- Answers (KeyboardViewPanels.cpp): one panel per option, one on screen at a time ---
  AnswerPanel& answerPanel(AnswerOption option);
  // Opens the option's panel: every other option's panel closes first, ending its request.
  void openAnswerPanel(AnswerOption option);
  // Closes every panel but `keep`'s (none: all), ending the request of a panel that closes.
  void closeAnswerPanels(std::optional<AnswerOption> keep);
  // The controller's side of a request, the only way a panel's state changes: the request
  // `request` starts, and the panel shows it waiting (the generating overlay stands over it until
  // its first piece or its end, whatever the end); a piece; the request ended. A whole or failed
  // end is queued after the answer's pieces; any other takes effect at once: the spinners stop,
  // the buttons are withheld and what the user typed stays in its field. An end that is not of
  // the panel's request changes nothing.
  void beginAnswer(AnswerOption option, std::uint64_t request);
  void appendAnswer(AnswerOption option, const std::optional<std::string>& piece);
  void endAnswer(AnswerOption option, std::uint64_t request, AnswerState how);
  // The request the generating overlay stands over; none while it is closed.
  std::optional<std::uint64_t> generatingRequest() const { return generatingRequest_; }
  // Why the request that ends next as failed failed, in plain words: the failure panel's second
  // line (none when empty).
  void setFailureCause(std::string cause) { failureCause_ = std::move(cause); }
  // The generating overlay's "Cancel": the request ends and the keys come back.
  void btnCancelGeneratingTapped(const NSObjectPtr& sender);
  // The failure panel's "Try again": the panel waits again and the same request is sent; after
  // an Apply that found the text changed, the option asks again from the text as it is now.
  void btnTryAgainTapped(const NSObjectPtr& sender);
  // After an Apply that found the text changed, or a failure after part of an answer came: the
  // answer, or what came of it, to the pasteboard.
  void btnCopyAnswerTapped(const NSObjectPtr& sender);
  // The no-text panel with `title` and its own message (the nib's).
  virtual void showNoTextPanel(const std::string& title);
  static constexpr const char* kRequestFailedMessage = "Couldn't reach the assistant. Try again.";
  static constexpr const char* kTextChangedMessage =
      "The text has changed since it was sent, so nothing was replaced. Copy the answer, or try "
      "again with the text as it is now.";
  static constexpr const char* kAnswerCopiedMessage = "The answer is copied.";

  // --- Translate panel and language pickers (KeyboardViewTranslatePanel.cpp) ---
  virtual void appendTranslatedText(const Message& message);
  virtual void clearTranslateField();
  // The text to translate has changed: a translation asked for or shown is of a text that is no
  // longer there, so it is called off or dropped and the button translates again.
  void translateFieldEdited();
  // Reads the sender's selected flag: translate when clear, apply when set.
  void btnTranslateOrApplyTapped(const NSObjectPtr& sender);
  void btnCloseOrBackTranslateTapped(const NSObjectPtr& sender);
  virtual void showLanguagesSelection();
  void btnSelectLanguagesTapped(const NSObjectPtr& sender);
  void btnApplyLanguagesSelectionTapped(const NSObjectPtr& sender);
  void btnHideLanguagesSelectionTapped(const NSObjectPtr& sender);

  // --- Write panel (KeyboardViewWritePanel.cpp) ---
  virtual void startWriteAbout(const NSIndexPath& indexPath);
  virtual void appendWriteText(const std::optional<std::string>& content);
  void btnApplyWriteTapped(const NSObjectPtr& sender);
  void btnCloseWriteViewTapped(const NSObjectPtr& sender);
  void btnApplyWriteResultTapped(const NSObjectPtr& sender);
  void btnCloseWriteResultTapped(const NSObjectPtr& sender);

  // --- Reply panel (KeyboardViewReplyPanel.cpp; closeReply in KeyboardView.cpp) ---
  virtual void startReply();
  virtual void sendReplyRequest();
  virtual void appendReplyText(const std::optional<std::string>& content);
  // Closes the panel, empties the text replied to, returns the tone to its default.
  virtual void closeReply();
  virtual void updateReplyLayout();
  void btnCloseReplyTapped(const NSObjectPtr& sender);
  void btnCopyReplyResultTapped(const NSObjectPtr& sender);
  void btnApplyReplyResultTapped(const NSObjectPtr& sender);
  void btnReloadReplyResultTapped(const NSObjectPtr& sender);

  // --- Collection views (KeyboardViewAccessoryBar.cpp) ---
  long collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                            long section) override;
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
      UICollectionView& collectionView, const NSIndexPath& indexPath) override;
  CGSize collectionViewLayoutSizeForItemAtIndexPath(UICollectionView& collectionView,
                                                    UICollectionViewLayout& layout,
                                                    const NSIndexPath& indexPath) override;
  void collectionViewDidSelectItemAtIndexPath(UICollectionView& collectionView,
                                              const NSIndexPath& indexPath) override;

  // --- Pickers (KeyboardViewTranslatePanel.cpp) ---
  long numberOfComponentsInPickerView(UIPickerView& pickerView) override;
  long pickerViewNumberOfRowsInComponent(UIPickerView& pickerView, long component) override;
  std::optional<std::string> pickerViewTitleForRow(UIPickerView& pickerView, long row,
                                                   long component) override;
  void pickerViewDidSelectRow(UIPickerView& pickerView, long row, long component) override;

  // --- Text fields and the write result's text view (KeyboardViewFields.cpp) ---
  bool textFieldShouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                              const std::string& replacement) override;
  bool textFieldShouldClear(UITextField& textField) override;
  void textFieldDidBeginEditing(UITextField& textField) override;
  void textFieldDidEndEditing(UITextField& textField,
                              UITextFieldDidEndEditingReason reason) override;
  void textViewDidChange(UITextView& textView) override;
  // Ends the editing of a field that is not on show (hidden itself or in a hidden panel), so
  // that the keys type into the document again.
  void endEditingOfHiddenFields();

  // --- Emoji view (KeyboardViewFields.cpp) ---
  void emojiChosen(const std::string& emoji) override;
  void hideEmojiView() override;
  void emojiDeleteBackward() override;
  void emojiDismiss() override;

  // --- Outlets (KEYBOARD_VIEW_OUTLETS above) ---
  KB_OUTLETS(KeyboardView, KEYBOARD_VIEW_OUTLETS)

  // --- Stored properties ---
  // Set by the controller after the nib is loaded; none until then.
  std::shared_ptr<KeyboardViewModelImp> viewModel;
  // True while translateTextField / writeTextField is being edited.
  bool isTranslateTextFieldActive = false;
  bool isWriteTextFieldActive = false;

  static constexpr CGFloat kApplyWriteButtonWidth = 50;
  static constexpr const char* kUnknownFieldMessage = "Unknown field.....";

 protected:
  std::shared_ptr<KeyboardView> self();
  // The view model's delegate and aiOptionsDelegate; null when either link is missing.
  std::shared_ptr<KeyboardViewDelegate> editingDelegate() const;
  std::shared_ptr<AIOptionsDelegate> optionsDelegate() const;
  // The stored language pair as "from > to" codes.
  std::string selectedLanguagesText() const;

 private:
  // Opens the option's panel, shows it waiting and asks the controller with `request`.
  void startAnswer(AnswerOption option, void (AIOptionsDelegate::*request)());
  // Applies the panel's answer by what it was made from; when the text it was made from has
  // changed, nothing is, and the panel says so on top.
  ApplyOutcome applyAnswer(AnswerOption option);
  // Closes the generating overlay, and forgets its request.
  void closeGeneratingView();
  void receivePiece(AnswerOption option, const std::optional<std::string>& piece);
  void finishAnswer(AnswerOption option, AnswerState how);
  // The no-text panel's place, telling of the failure of `option`'s request, or that the text
  // its answer was made from has changed.
  void showFailurePanel(AnswerOption option);
  void showTextChangedPanel(AnswerOption option);
  // The no-text panel's place with `title`, `message` and the buttons of that case.
  void showNoTextPlace(const std::string& title, const std::string& message, bool tryAgain,
                       bool copy);
  // Closes the no-text panel's place and forgets the failure it told of.
  void hideNoTextPlace();
  // The panel shows its request waiting for an answer.
  void showWaiting(AnswerOption option, std::uint64_t request);
  // The translate panel's parts (KeyboardViewTranslatePanel.cpp).
  void showTranslation(bool shown);
  // The translate panel's height with the translation shown: the room the screen leaves beside
  // the rest of the column, its full height at most.
  CGFloat translatedPanelHeight() const;
  void endTranslation(AnswerState how);
  // A panel that closes while its request is under way ends that request.
  void endRequestOf(AnswerOption option);
  // Hides the option's panel, ending its request; reply and the field panels do more than hide.
  void closeAnswerPanel(AnswerOption option);
  void makeAnswerPanels();

  std::vector<AnswerPanel> answerPanels_;
  // The option whose failure, or changed text, the no-text panel's place shows.
  std::optional<AnswerOption> failedOption_;
  // The failure panel covers what came of its answer: closing it uncovers that text to read.
  bool failureCoversTextSoFar_ = false;
  std::optional<std::uint64_t> generatingRequest_;
  std::optional<AnswerOption> generatingOption_;
  // The write subject that was sent from the field: emptied once its answer is whole.
  std::optional<std::string> sentWriteSubject_;
  // The no-text panel's own message, kept while the panel tells of a failure instead.
  std::optional<std::string> noTextMessage_;
  PanelTouchGuard touchGuard_;
  std::string failureCause_;
};
