#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "keyboard/KeyboardState.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/NSIndexPath.h"

class UIButton;
class UIGestureRecognizer;
class UIStackView;

// The view model's operations that the keyboard view and the key buttons call.
class KeyboardViewModel {
 public:
  virtual ~KeyboardViewModel() = default;

  // Key rows.
  virtual void addKeyButtons(const std::shared_ptr<UIStackView>& stackView, int row,
                             KeyboardState state) = 0;
  virtual void refreshKeysForShift(const std::shared_ptr<UIStackView>& stackView) = 0;

  // Key actions (also reachable through the runtime by their selectors).
  virtual void keyPressed(const std::shared_ptr<UIButton>& button) = 0;
  virtual void handleKeyPress(const std::shared_ptr<UIButton>& button) = 0;
  virtual void buttonTouchDown(const std::shared_ptr<UIButton>& button) = 0;
  virtual void deleteLongPressed(const std::shared_ptr<UIGestureRecognizer>& recognizer) = 0;

  // Lists behind the keyboard view's collection views; an index path's row indexes the list
  // named.
  virtual void setupAccessoryOptionViewModels() = 0;
  virtual void didSelectAccessoryOption(const NSIndexPath& indexPath) = 0;
  virtual CGSize sizeForItem(const NSIndexPath& indexPath, int sizeKind,
                             bool showCopyText) const = 0;
  virtual void setupReplyViewModels() = 0;
  virtual void didSelectReplyOption(const NSIndexPath& indexPath, const std::string& text) = 0;

  // The row of the stored language of one side in its language list.
  virtual std::size_t selectedLanguageIndex(bool isFrom) const = 0;
};
