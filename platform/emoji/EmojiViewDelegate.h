#pragma once

#include <string>

// What the emoji keyboard view reports, in this order of requirements: an emoji was chosen, the
// user wants the keys back, the delete key was pressed, the dismiss key was pressed.
class EmojiViewDelegate {
 public:
  virtual ~EmojiViewDelegate() = default;

  virtual void emojiChosen(const std::string& emoji) = 0;
  virtual void hideEmojiView() = 0;
  virtual void emojiDeleteBackward() = 0;
  virtual void emojiDismiss() = 0;
};
