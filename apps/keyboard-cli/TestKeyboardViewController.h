#pragma once

#include <memory>
#include <vector>

#include "keyboard/KeyType.h"
#include "keyboard/KeyboardState.h"
#include "platform/emoji/EmojiView.h"
#include "platform/foundation/NSTimer.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIInputViewController.h"
#include "platform/uikit/UILabel.h"

class TestKeyboardView;

// A small stand-in keyboard for the host and keyboard-cli: the three key layouts of the key
// tables with the keyboard's key tags and titles (shift, delete and globe untitled, the emoji key
// without a title), one-shot shift and caps lock, keys that act on touch-down, a delete key that
// repeats while held, and the emoji view in place of the keys. Outlets: "keyboardView",
// "emojiView", "lblLastKey" (the last key pressed).
class TestKeyboardViewController : public UIInputViewController, public EmojiViewDelegate {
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

 private:
  void buildRows();
  void showEmoji(bool shown);
  void stopRepeat();

  std::shared_ptr<TestKeyboardView> root_;
  std::weak_ptr<UIView> keyboardView_;
  std::weak_ptr<EmojiView> emojiView_;
  std::weak_ptr<UILabel> lblLastKey_;
  KeyboardState layout_ = KeyboardState::letters;
  bool shift_ = false;
  bool capsLock_ = false;
  std::shared_ptr<NSTimer> repeat_;
};
