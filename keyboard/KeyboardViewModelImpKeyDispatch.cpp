// Key dispatch: each press at its touch-down, the shift and caps-lock state machine, click and
// haptic tap.

#include "keyboard/KeyboardViewModelImp.h"
#include "keyboard/RequiredColor.h"
#include "keyboard/SharedDefaultsManager.h"
#include "keyboard/TextCase.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AudioServices.h"
#include "platform/uikit/UIFont.h"

namespace {
constexpr SystemSoundID kKeyClickSound = 1104;
}

void KeyboardViewModelImp::keyPressed(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  // Handled now, at touch-down: the next touch, an option or a panel then meets the layout,
  // shift and text that this press made. Nothing waits and nothing is dropped.
  handleKeyPress(button);
}

void KeyboardViewModelImp::handleKeyPress(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  const std::optional<std::string> title = button->titleForState(UIControlStateNormal);
  const long tag = button->tag();
  if (!title) {
    playKeyFeedback();
    if (tag == KeyType::emoji)
      if (auto keysDelegate = specialKeysDelegate.lock()) keysDelegate->showEmojiView();
    removeUnheldKeyPopUp();
    return;
  }

  playKeyFeedback();
  const std::optional<KeyType> kind = KeyType::fromRawValue(static_cast<int>(tag));
  if (!kind) {
    removeUnheldKeyPopUp();
    return;
  }

  auto textDelegate = delegate.lock();
  auto keysDelegate = specialKeysDelegate.lock();
  auto updateKeyRows = [this] {
    if (auto d = specialKeysDelegate.lock()) d->updateKeyRows();
  };
  switch (*kind) {
    case KeyType::character:
      if (isShiftKeyEnabled && !setPermanentShift) {
        isShiftKeyEnabled = false;
        updateKeyRows();
      }
      if (textDelegate) textDelegate->insertCharacter(*title);
      break;
    case KeyType::shift:
      if (isShiftKeyEnabled && !setPermanentShift)
        setPermanentShift = true;
      else
        isShiftKeyEnabled = !isShiftKeyEnabled;
      updateKeyRows();
      break;
    case KeyType::capsLock:
      setPermanentShift = false;
      isShiftKeyEnabled = false;
      updateKeyRows();
      break;
    case KeyType::delete_:
      if (textDelegate) textDelegate->deleteBackward();
      break;
    case KeyType::numeric:
      if (keysDelegate) keysDelegate->showNumericKeys();
      break;
    case KeyType::emoji:
      if (keysDelegate) keysDelegate->showEmojiView();
      break;
    case KeyType::selectKeyboard:
      if (textDelegate) textDelegate->selectNextKeyboard();
      break;
    case KeyType::space:
      if (textDelegate) textDelegate->spaceKeyPressed();
      break;
    case KeyType::return_:
      if (textDelegate) textDelegate->returnKeyPressed();
      break;
    case KeyType::symbols:
      if (keysDelegate) keysDelegate->showSymbolsKeys();
      break;
    case KeyType::letters:
      if (keysDelegate) keysDelegate->showLetterKeys();
      break;
  }
  if (*kind != KeyType::character) removeUnheldKeyPopUp();
}

void KeyboardViewModelImp::removeUnheldKeyPopUp() {
  // A balloon stays while the finger is down on its key, whatever other keys do, even one that
  // took its key off the screen with its layout; once its key has lifted, any key takes it down.
  if (popUpKey_ && popUpKey_->isTracking()) return;
  popUpKey_.reset();
  removeKeyPopUp();
}

void KeyboardViewModelImp::playKeyFeedback() {
  // As the suite holds them now: a change in the containing app applies from the next key.
  const auto settings = SharedDefaultsManager::shared().keyFeedbackSettings();
  if (settings.isSoundEnabled) AudioServicesPlaySystemSound(kKeyClickSound);
  if (settings.isHapticsEnabled && feedbackGenerator) feedbackGenerator->impactOccurred();
}

void KeyboardViewModelImp::refreshKeysForShift(const std::shared_ptr<UIStackView>& stackView) {
  if (!stackView) return;
  const bool capsLockOn = isShiftKeyEnabled && setPermanentShift;
  for (const auto& view : stackView->arrangedSubviews()) {
    auto button = std::dynamic_pointer_cast<UIButton>(view);
    if (!button) continue;
    // Spacers (tag 0) and the emoji key (no title) are left alone.
    const std::optional<std::string> title = button->currentTitle();
    if (!title) continue;
    const std::optional<KeyType> kind = KeyType::fromRawValue(static_cast<int>(button->tag()));
    if (!kind) continue;

    // The layout keys keep their titles: "ABC" names the letters whatever the shift.
    const bool layoutKey =
        *kind == KeyType::numeric || *kind == KeyType::symbols || *kind == KeyType::letters;
    if (!layoutKey && isShiftKeyEnabled) {
      if (button->tag() != KeyType::space)
        button->setTitle(uppercased(*title), UIControlStateNormal);
    } else if (!layoutKey) {
      button->setTitle(lowercased(*title), UIControlStateNormal);
    }

    if (button->tag() == KeyType::shift && capsLockOn)
      button->setTag(KeyType::capsLock);
    else if (button->tag() == KeyType::capsLock && !capsLockOn)
      button->setTag(KeyType::shift);

    switch (*kind) {
      case KeyType::shift:
      case KeyType::capsLock:
        // Outlined arrow, filled arrow, filled arrow with a bar: told apart at a glance.
        setKeySymbolImage(
            button, requiredColorNamed("key-title-color", "the shift key's tint"),
            capsLockOn ? "capslock.fill" : (isShiftKeyEnabled ? "shift.fill" : "shift"),
            button->tag() == KeyType::capsLock ? KeyType::capsLock : KeyType::character);
        if (capsLockOn) {
          button->setTintColor(UIColor::blackColor());
          button->setBackgroundColor(UIColor::colorNamed("shift-enabled"));
        } else {
          button->setBackgroundColor(UIColor::colorNamed("special-key-bg-color"));
        }
        break;
      case KeyType::delete_:
        setKeySymbolImage(button, UIColor::labelColor(), "delete.left", KeyType::character);
        button->setBackgroundColor(UIColor::colorNamed("special-key-bg-color"));
        break;
      case KeyType::numeric:
      case KeyType::symbols:
      case KeyType::letters:
        button->setBackgroundColor(UIColor::colorNamed("special-key-bg-color"));
        break;
      case KeyType::return_:
        button->setTitle(lowercased(button->currentTitle().value_or(std::string())),
                         UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
        button->setTitleColor(requiredColorNamed("key-title-color", "the return key's title"),
                              UIControlStateNormal);
        button->setBackgroundColor(UIColor::colorNamed("special-key-bg-color"));
        break;
      case KeyType::character:
      case KeyType::emoji:
      case KeyType::selectKeyboard:
      case KeyType::space:
        button->setTitleColor(UIColor::labelColor(), UIControlStateNormal);
        button->setBackgroundColor(UIColor::colorNamed("key-bg-color"));
        break;
    }
  }
}
