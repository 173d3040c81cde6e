/*
 * Registers the emoji classes the test keyboard's view builds on, then asks both test keyboard
 * classes for their class info.
 */
#include "tests/testkeyboard/TestKeyboardClasses.h"

#include "platform/emoji/EmojiClasses.h"
#include "tests/testkeyboard/TestKeyboardView.h"
#include "tests/testkeyboard/TestKeyboardViewController.h"

void registerTestKeyboardClasses() {
  registerEmojiClasses();
  (void)TestKeyboardView::staticClassInfo();
  (void)TestKeyboardViewController::staticClassInfo();
}
