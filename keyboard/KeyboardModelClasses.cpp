#include "keyboard/KeyboardModelClasses.h"

#include "keyboard/KeyboardViewModelImp.h"
#include "platform/emoji/EmojiClasses.h"

void registerKeyboardModelClasses() {
  registerEmojiClasses();
  (void)KeyboardViewModelImp::staticClassInfo();
}
