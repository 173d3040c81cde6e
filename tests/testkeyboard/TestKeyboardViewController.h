#pragma once

#include <memory>
#include <vector>

#include "keyboard/KeyType.h"
#include "keyboard/KeyboardState.h"
#include "platform/emoji/EmojiView.h"
#include "platform/foundation/NSTimer.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIInputViewController.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPickerView.h"

class TestKeyboardView;

#define TEST_KEYBOARD_VIEW_CONTROLLER_OUTLETS(X) \
  X(UIView, keyboardView_)                       \
  X(EmojiView, emojiView_)                       \
  X(UILabel, lblLastKey_)                        \
  X(UICollectionView, accessoryCollectionView_)  \
  X(UIView, panelView_)                          \
  X(UIPickerView, languagePicker_)               \
  X(UILabel, lblAnswer_)                         \
  X(UIButton, btnClose_)

// A small stand-in keyboard for the tests (keyboard-cli-test): the three key layouts of the key
// tables with the keyboard's key tags and titles (shift, delete and globe untitled, the emoji key
// without a title), one-shot shift and caps lock, keys that act on touch-down, a delete key that
// repeats while held, and the emoji view in place of the keys. An accessory bar of options
// opens a panel with a language picker and an answer that arrives word by word. Outlets:
// "keyboardView", "emojiView", "lblLastKey" (what was pressed or picked last),
// "accessoryCollectionView", "panelView", "languagePicker", "lblAnswer", "btnClose".
class TestKeyboardViewController : public UIInputViewController,
                                   public EmojiViewDelegate,
                                   public UICollectionViewDataSource,
                                   public UICollectionViewDelegate,
                                   public UIPickerViewDataSource,
                                   public UIPickerViewDelegate {
  KB_DECLARE_CLASS(TestKeyboardViewController)

 public:
  TestKeyboardViewController() = default;
  ~TestKeyboardViewController() override;

  void loadView() override;
  void viewDidLoad() override;

  KeyboardState layout() const { return layout_; }
  bool isShiftEnabled() const { return shift_; }
  bool isCapsLockEnabled() const { return capsLock_; }

  void keyPressed(const NSObjectPtr& sender);
  void deleteHeld(const NSObjectPtr& sender);

  void emojiChosen(const std::string& emoji) override;
  void hideEmojiView() override;
  void emojiDeleteBackward() override;
  void emojiDismiss() override {}

  static const std::vector<std::string>& options();
  static const std::vector<std::string>& languages();
  long collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                            long section) override;
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
      UICollectionView& collectionView, const NSIndexPath& indexPath) override;
  void collectionViewDidSelectItemAtIndexPath(UICollectionView& collectionView,
                                              const NSIndexPath& indexPath) override;
  long numberOfComponentsInPickerView(UIPickerView& pickerView) override;
  long pickerViewNumberOfRowsInComponent(UIPickerView& pickerView, long component) override;
  std::optional<std::string> pickerViewTitleForRow(UIPickerView& pickerView, long row,
                                                   long component) override;
  void pickerViewDidSelectRow(UIPickerView& pickerView, long row, long component) override;
  void closeTapped(const NSObjectPtr& sender);

 private:
  void buildRows();
  void showEmoji(bool shown);
  void stopRepeat();
  void showPanel(bool shown);
  void status(const std::string& text);

  std::shared_ptr<TestKeyboardView> root_;
  KB_OUTLETS(TestKeyboardViewController, TEST_KEYBOARD_VIEW_CONTROLLER_OUTLETS)
  std::shared_ptr<NSTimer> answer_;
  KeyboardState layout_ = KeyboardState::letters;
  bool shift_ = false;
  bool capsLock_ = false;
  std::shared_ptr<NSTimer> repeat_;
};
