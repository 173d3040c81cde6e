#pragma once

// The keyboard view's side of key handling: layout switches, restyling the rows after a shift
// change, and the emoji view.
class SpecialKeyPressed {
 public:
  virtual ~SpecialKeyPressed() = default;

  virtual void updateKeyRows() = 0;
  virtual void showNumericKeys() = 0;
  virtual void showSymbolsKeys() = 0;
  virtual void showLetterKeys() = 0;
  virtual void showEmojiView() = 0;
};
