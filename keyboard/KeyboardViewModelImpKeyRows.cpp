// The key row builder: one row of a key layout as key buttons in a horizontal stack view.

#include <iostream>
#include <string>

#include "keyboard/KeyTouchArea.h"
#include "keyboard/KeyboardUtilities.h"
#include "keyboard/KeyboardViewModelImp.h"
#include "keyboard/RequiredColor.h"
#include "keyboard/TextCase.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageSymbolConfiguration.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"

namespace {
// Stored on every key button as an associated value under keyTouchAreaMarginKey(), including on
// keys whose kind needs no pop-up.
constexpr CGFloat kKeyTouchMargin = 2.5;
// Set on the row's stack view once per key in the loop below; every call sets the same value, so a
// row with no keys never gets it.
constexpr CGFloat kKeySpacing = 5;

void activate(const NSLayoutConstraintPtr& constraint) {
  constraint->setActive(true);
}
}  // namespace

CGFloat KeyboardViewModelImp::keyUnit() {
  return (KeyboardUtilities::shared().screenWidth - 52) / 10;
}

// Above 450 points wide, keys are 35 points high instead of 46, and key symbols use a fixed
// 20-point size instead of one scaled from keyUnit().
bool KeyboardViewModelImp::isLargeScreen() {
  return UIScreen::mainScreen()->bounds().size.width > 450;
}

// Rebuilds one row from scratch: the stack view's old buttons and spacers go first, then each name
// in the state's layout row becomes a styled button, followed by its width, height and spacers.
void KeyboardViewModelImp::addKeyButtons(const std::shared_ptr<UIStackView>& stackView, int row,
                                         KeyboardState state) {
  // Both checks report through programmingError; row must be 0 to 3, and the layout must also hold
  // that row, which is checked once the table is known.
  if (!stackView) programmingError("addKeyButtons was given no stack view to build a row into");
  if (row < 0 || row > 3)
    programmingError("addKeyButtons was asked for row " + std::to_string(row) +
                     ", but a key layout has rows 0 to 3");
  // Spacers are UIButtons too (see makeSpacer), so this clears them as well and a rebuild never
  // piles up old spacers.
  removeKeyButtons(stackView);

  const KeyLayout& table = keysForState(state);
  if (static_cast<std::size_t>(row) >= table.size())
    programmingError("the key layout has no row " + std::to_string(row));
  const std::vector<std::string>& names = table[static_cast<std::size_t>(row)];
  const CGFloat u = keyUnit();

  for (const std::string& name : names) {
    auto button = UIButton::buttonWithType(UIButtonType::system);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(24, UIFontWeightThin));
    button->layer()->setCornerRadius(4);
    button->layer()->setCornerCurve(CALayerCornerCurve::continuous);
    button->setTitleColor(UIColor::labelColor(), UIControlStateNormal);
    button->setBackgroundColor(UIColor::colorNamed("key-bg-color"));
    button->layer()->setShadowColor(CGColor::black().withAlpha(0.25));
    button->layer()->setShadowOffset({0, 1});
    button->layer()->setShadowOpacity(1.0);
    button->layer()->setShadowRadius(0);
    button->layer()->setMasksToBounds(false);
    button->setAssociatedValue(keyTouchAreaMarginKey(), kKeyTouchMargin);

    // The tag carries the kind's raw value; buttonTouchDown shows a pop-up only for the character
    // tag, and setKeyWidth reads the tag to choose a width.
    const KeyType kind = KeyType::fromTitle(name);
    button->setTag(kind.rawValue());
    // Uppercased only while shift is on; character and layout keys use it, while the space and
    // return keys keep the plain name.
    const std::string shiftedName = isShiftKeyEnabled ? uppercased(name) : name;

    switch (kind) {
      case KeyType::character:
        button->setTitle(shiftedName, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(24));
        // The touch-up target is registered for inside, outside and cancel, so the balloon is
        // hidden however the touch ends.
        button->addTarget(self(), "buttonTouchDown:", UIControlEventTouchDown);
        button->addTarget(
            self(), "buttonTouchUp:",
            UIControlEventTouchUpInside | UIControlEventTouchUpOutside | UIControlEventTouchCancel);
        break;
      case KeyType::shift:
      case KeyType::capsLock:
        // setKeySymbolImage sets its own background for the character kind; the colours set just
        // after it override that, so this order must stay.
        setKeySymbolImage(
            button, requiredColorNamed("key-title-color", "the shift key's tint"),
            setPermanentShift ? "capslock.fill" : (isShiftKeyEnabled ? "shift.fill" : "shift"),
            KeyType::character);
        if (setPermanentShift) {
          // Retagged so the tag reports caps lock rather than shift; setKeyWidth gives both the
          // default 1.35-unit width.
          button->setTag(KeyType::capsLock);
          button->setTintColor(UIColor::blackColor());
          button->setBackgroundColor(UIColor::colorNamed("shift-enabled"));
        } else {
          button->setBackgroundColor(UIColor::colorNamed("special-key-bg-color"));
        }
        break;
      case KeyType::delete_: {
        setKeySymbolImage(button, requiredColorNamed("key-title-color", "the delete key's tint"),
                          "delete.left", KeyType::character);
        // The long press is added on top of the keyPressed touch-down target attached to every key
        // below.
        auto longPress = std::make_shared<UILongPressGestureRecognizer>();
        longPress->addTarget(self(), "deleteLongPressed:");
        button->addGestureRecognizer(longPress);
        button->setBackgroundColor(UIColor::colorNamed("special-key-bg-color"));
        break;
      }
      case KeyType::numeric:
      case KeyType::symbols:
      case KeyType::letters:
        button->setTitle(shiftedName, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
        button->setBackgroundColor(UIColor::colorNamed("special-key-bg-color"));
        button->setTitleColor(requiredColorNamed("key-title-color", "the layout keys' titles"),
                              UIControlStateNormal);
        break;
      case KeyType::emoji:
        // No title at all: that is how dispatch and the shift refresh tell this key.
        button->titleLabel()->setText(std::string());
        button->setImage(UIImage::imageNamed("emoji-icon"), UIControlStateNormal);
        button->setBackgroundColor(UIColor::colorNamed("special-key-bg-color"));
        button->setTintColor(UIColor::colorNamed("emoji-tint"));
        break;
      case KeyType::selectKeyboard:
        button->setHidden(showSelectKeyboardsButton);
        setKeySymbolImage(button,
                          requiredColorNamed("special-key-bg-color", "the globe key's tint"),
                          "globe", KeyType::character);
        break;
      // The space key keeps the default key-bg-color set above and gets no width constraint;
      // setKeyWidth returns early for it.
      case KeyType::space:
        button->setTitle(name, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
        break;
      case KeyType::return_:
        button->setTitle(name, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
        button->setTitleColor(requiredColorNamed("key-title-color", "the return key's title"),
                              UIControlStateNormal);
        button->setBackgroundColor(UIColor::colorNamed("special-key-bg-color"));
        break;
    }

    // Runs after the switch because the tag may have been changed to caps lock there.
    setKeyWidth(button, row, names.size());
    activate(button->heightAnchor().constraintEqualToConstant(isLargeScreen() ? 35 : 46));
    // Every key gets this, so character keys fire both buttonTouchDown and keyPressed on the same
    // touch-down.
    button->addTarget(self(), "keyPressed:", UIControlEventTouchDown);

    // Spacers of a twelfth of a unit, about 2.8 points when the unit is 33.8, go before delete and
    // after shift, caps lock, symbols and, outside the letters state, numeric.
    if (kind == KeyType::delete_) stackView->addArrangedSubview(makeSpacer(u / 12));
    stackView->addArrangedSubview(button);
    const bool spacerAfter = kind == KeyType::shift || kind == KeyType::capsLock ||
                             kind == KeyType::symbols ||
                             (kind == KeyType::numeric && state != KeyboardState::letters);
    if (spacerAfter) stackView->addArrangedSubview(makeSpacer(u / 12));
    stackView->setSpacing(kKeySpacing);
  }

  // Checks the view model's keys member, not the table used above; a middle row of nine or fewer
  // keys, such as a through l, gets padding on both sides.
  if (row == 1 && state == KeyboardState::letters) {
    if (keys.size() < 2)
      programmingError("the view model's keys hold " + std::to_string(keys.size()) +
                       " rows; building the middle letters row needs its row 1");
    if (keys[1].size() <= 9) addMiddleRowSpacers(stackView);
  }
}

// Removes any UIButton among the arranged subviews, which covers the keys and the spacers, and
// leaves other kinds of view in place.
void KeyboardViewModelImp::removeKeyButtons(const std::shared_ptr<UIStackView>& stackView) {
  if (!stackView) return;
  for (const auto& view : stackView->arrangedSubviews())
    if (std::dynamic_pointer_cast<UIButton>(view)) view->removeFromSuperview();
}

// Drops the title and shows a system symbol instead; the point size is 20 on large screens,
// otherwise keyUnit() / 1.75, about 19.3 when the unit is 33.8.
void KeyboardViewModelImp::setKeySymbolImage(const std::shared_ptr<UIButton>& button,
                                             const UIColorPtr& tint, const std::string& symbolName,
                                             KeyType kind) {
  if (!button) return;
  button->setTitle(std::string(), UIControlStateNormal);
  const CGFloat pointSize = isLargeScreen() ? 20 : keyUnit() / 1.75;
  auto configuration = UIImageSymbolConfiguration::configurationWithPointSize(
      pointSize, UIImageSymbolWeight::light, UIImageSymbolScale::medium);
  button->setImage(UIImage::systemImageNamed(symbolName, configuration), UIControlStateNormal);
  button->setTintColor(tint);
  button->setBackgroundColor(
      UIColor::colorNamed(kind == KeyType::capsLock ? "6B6B6B" : "key-bg-color"));
}

// Any tag that does not map to a kind gets one unit; with a 33.8 unit, a character key in a row 2
// of seven keys or fewer is 48.0 wide, return is 84.5, and other special keys are 45.6.
void KeyboardViewModelImp::setKeyWidth(const std::shared_ptr<UIButton>& button, int row,
                                       std::size_t keyCount) {
  if (!button) return;
  const CGFloat u = keyUnit();
  CGFloat width = u;
  if (auto kind = KeyType::fromRawValue(static_cast<int>(button->tag()))) {
    switch (*kind) {
      case KeyType::character:
        width = (row == 2 && keyCount <= 7) ? 1.42 * u : u;
        break;
      case KeyType::return_:
        width = 2.5 * u;
        break;
      case KeyType::space:
        // The space key takes what the row leaves.
        std::cout << kSpaceWidthMessage << std::endl;
        return;
      default:
        width = 1.35 * u;
        break;
    }
  }
  activate(button->widthAnchor().constraintEqualToConstant(width));
}

void KeyboardViewModelImp::addMiddleRowSpacers(const std::shared_ptr<UIStackView>& stackView) {
  if (!stackView) return;
  const CGFloat u = keyUnit();
  stackView->insertArrangedSubviewAtIndex(makeSpacer(u / 3), 0);
  stackView->addArrangedSubview(makeSpacer(u / 2));
}

// A blank, non-interactive button of fixed width; it is a UIButton so that removeKeyButtons clears
// it along with the keys.
std::shared_ptr<UIButton> KeyboardViewModelImp::makeSpacer(CGFloat width) {
  auto spacer = UIButton::buttonWithType(UIButtonType::system);
  spacer->setUserInteractionEnabled(false);
  activate(spacer->widthAnchor().constraintEqualToConstant(width));
  return spacer;
}
