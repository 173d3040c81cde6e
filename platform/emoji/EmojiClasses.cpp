/*
 * Registers the view system's classes first, then the emoji view's.
 */
#include "platform/emoji/EmojiClasses.h"

#include "platform/emoji/EmojiView.h"
#include "platform/uikit/UIKitClasses.h"

void registerEmojiClasses() {
  registerUIKitClasses();
  (void)EmojiView::staticClassInfo();
}
