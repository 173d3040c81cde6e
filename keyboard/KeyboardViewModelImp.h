#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyboard/AIOptionsDelegate.h"
#include "keyboard/AccessoryOptionCVCellViewModel.h"
#include "keyboard/AccessoryOptionsCellType.h"
#include "keyboard/KeyPopUpOverlay.h"
#include "keyboard/KeyType.h"
#include "keyboard/KeyboardState.h"
#include "keyboard/KeyboardTables.h"
#include "keyboard/KeyboardViewDelegate.h"
#include "keyboard/KeyboardViewModel.h"
#include "keyboard/LanguageModel.h"
#include "keyboard/ReplyCVCellViewModel.h"
#include "keyboard/ReplyCollectionType.h"
#include "keyboard/SpecialKeyPressed.h"
#include "keyboard/Throttle.h"
#include "keyboard/WriteSuggestionCVCellViewModel.h"
#include "platform/foundation/NSTimer.h"
#include "platform/quartz/CAShapeLayer.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/quartz/UIBezierPath.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImpactFeedbackGenerator.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UIView.h"

// The keyboard's view model: builds and restyles the key rows, handles the keys (each at its
// touch-down, with shift and caps lock, click and haptic tap), repeats delete while it is held,
// shows the key pop-up, and keeps the lists behind the keyboard view's collection views and the
// stored language pair. Main thread only.
//
// Its back-references to the controller and the view are weak, so that a controller the system
// drops is freed together with its view and this view model. A running delete-repeat timer and
// the closures it queues on the main queue hold it strongly until they have run.
class KeyboardViewModelImp : public NSObject, public KeyboardViewModel {
  KB_DECLARE_CLASS(KeyboardViewModelImp)

 public:
  KeyboardViewModelImp(KeyLayout keys, std::vector<std::string> accessoryOptions,
                       std::vector<std::string> accessoryOptionsIcons,
                       std::weak_ptr<KeyboardViewDelegate> delegate,
                       bool showSelectKeyboardsButton);

  // --- Key rows ---
  void addKeyButtons(const std::shared_ptr<UIStackView>& stackView, int row,
                     KeyboardState state) override;
  void removeKeyButtons(const std::shared_ptr<UIStackView>& stackView);
  void setKeySymbolImage(const std::shared_ptr<UIButton>& button, const UIColorPtr& tint,
                         const std::string& symbolName, KeyType kind);
  void setKeyWidth(const std::shared_ptr<UIButton>& button, int row, std::size_t keyCount);
  void addMiddleRowSpacers(const std::shared_ptr<UIStackView>& stackView);

  // --- Key dispatch ---
  void keyPressed(const std::shared_ptr<UIButton>& button) override;
  void handleKeyPress(const std::shared_ptr<UIButton>& button) override;
  void playKeyFeedback();
  void refreshKeysForShift(const std::shared_ptr<UIStackView>& stackView) override;

  // --- Delete repeat ---
  void deleteLongPressed(const std::shared_ptr<UIGestureRecognizer>& recognizer) override;

  // --- Key pop-up ---
  enum class PopUpPosition { left, right, center };
  void buttonTouchDown(const std::shared_ptr<UIButton>& button) override;
  // Touch-up (inside or outside) and touch-cancel of a character key.
  void buttonTouchUp(const std::shared_ptr<UIButton>& button);
  void showKeyPopUp(const std::shared_ptr<UIButton>& button, const std::string& title);
  // Hides the pop-up.
  void removeKeyPopUp();
  // Removes the balloon unless its key is still held on screen.
  void removeUnheldKeyPopUp();
  static PopUpPosition popUpPosition(const std::string& title);
  void setUpPopUpGeometry(const std::string& position, CGFloat x, CGFloat y, CGFloat h);
  std::shared_ptr<UIBezierPath> leftPopUpPath(CGFloat x, CGFloat y, CGFloat w, CGFloat h);
  std::shared_ptr<UIBezierPath> rightPopUpPath(CGFloat x, CGFloat y, CGFloat w, CGFloat h);
  std::shared_ptr<UIBezierPath> centerPopUpPath(CGFloat x, CGFloat y, CGFloat w, CGFloat h);
  static const std::vector<std::string>& leftEdgeKeys();
  static const std::vector<std::string>& rightEdgeKeys();

  // --- Option, tone and suggestion lists ---
  void setupAccessoryOptionViewModels() override;
  // A row outside its list is reported on stderr and ignored (a zero width for sizeForItem).
  void didSelectAccessoryOption(const NSIndexPath& indexPath) override;
  // sizeKind: 0 the accessory bar, 1 the suggestion strip, anything else the tone list.
  CGSize sizeForItem(const NSIndexPath& indexPath, int sizeKind, bool showCopyText) const override;
  void setupReplyViewModels() override;
  void didSelectReplyOption(const NSIndexPath& indexPath, const std::string& text) override;

  // --- Stored language pair (the extension's standard defaults) ---
  LanguageModel::Language selectedFromLanguage() const;
  void setSelectedFromLanguage(const LanguageModel::Language& language);
  LanguageModel::Language selectedToLanguage() const;
  void setSelectedToLanguage(const LanguageModel::Language& language);
  void storeLanguage(const LanguageModel::Language& language, const std::string& key);
  std::size_t selectedLanguageIndex(bool isFrom) const override;

  // --- Stored properties ---
  KeyLayout keys;
  std::vector<std::string> accessoryOptions;
  std::vector<std::string> accessoryOptionsIcons;
  std::vector<std::shared_ptr<AccessoryOptionCVCellViewModel>> viewModelsForAccessoryOptionCells;
  std::vector<std::shared_ptr<WriteSuggestionCVCellViewModel>> viewModelsForWrite;
  std::vector<std::shared_ptr<ReplyCVCellViewModel>> viewModelsForReply;
  std::weak_ptr<KeyboardViewDelegate> delegate;
  std::weak_ptr<SpecialKeyPressed> specialKeysDelegate;
  std::weak_ptr<AIOptionsDelegate> aiOptionsDelegate;
  bool isShiftKeyEnabled = false;
  bool showSelectKeyboardsButton = true;
  bool setPermanentShift = false;
  std::shared_ptr<AccessoryOptionCVCellViewModel> selectedCellViewmodel;
  std::optional<AccessoryOptionsCellType> selectedCellType;
  std::shared_ptr<NSTimer> backspaceTimer;
  KeyboardState keyBoardState = KeyboardState::letters;
  std::vector<LanguageModel::Language> fromLanguages;
  std::vector<LanguageModel::Language> toLanguages;
  bool showCopyText = false;
  std::vector<std::string> replyCollectionArray;
  bool showAllReplyOptions = false;
  ReplyCollectionType selectedReplyType = ReplyCollectionType::default_;
  std::shared_ptr<UIImpactFeedbackGenerator> feedbackGenerator;
  std::weak_ptr<UIView> mainViewRef;
  double horizStart = 0;
  double vertStart = 0;
  double widthMultiplier = 0;
  double maxHeightMultiplier = 0;
  double maxHeight = 0;
  double heightBeforeTopCurves = 0;
  double maxWidthCurveControl = 0;
  double maxHeightCurveControl = 0;
  double minHeightCurveControl = 0;
  std::shared_ptr<UILabel> keyPopChar;
  std::shared_ptr<CAShapeLayer> keyPopLayer;
  // Kept for whoever wants presses spaced out; the key dispatch itself never waits on it.
  Throttle throttle;
  const double throttleDelay = 0.05;

  // Marks of the pop-up's views, by which removal finds them.
  static constexpr long kPopUpLabelTag = 999;
  static constexpr const char* kPopUpLayerName = "popupLayer";
  // The least room left between a balloon's top and the top of the main view.
  static constexpr CGFloat kPopUpTopInset = 1;
  // Line written for every space key built (its width is what the row leaves).
  static constexpr const char* kSpaceWidthMessage = "Free form width for space button...";

 private:
  std::shared_ptr<KeyboardViewModelImp> self();
  // The key unit u, from the keyboard's width, read afresh at every use.
  static CGFloat keyUnit();
  // Whether the main screen counts as large (wider than 450 points).
  static bool isLargeScreen();
  std::shared_ptr<UIButton> makeSpacer(CGFloat width);
  // The three stages of the delete repeat; the slow and the medium one share one counter.
  void slowDeleteTick(const std::shared_ptr<int>& deleteCount);
  void mediumDeleteTick(const std::shared_ptr<int>& deleteCount);
  void fastDeleteTick();
  void moveSelectedToneToSecondPlace();
  // The key whose balloon is up: only its own lift takes the balloon down. Held strongly: a
  // layout key pressed meanwhile takes the key out of its row, and its finger's lift (the
  // balloon's end) must still reach it.
  std::shared_ptr<UIButton> popUpKey_;
  // The pop-up's overlay, put on top of `mainView` (and into it, the first time).
  const std::shared_ptr<UIView>& popUpOverlay(UIView& mainView);
  std::shared_ptr<UIView> popUpOverlay_;
};
