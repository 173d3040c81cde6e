/*
 * Registers the model and emoji classes first, installs the view extensions, then names each view
 * and cell class of the keyboard so that nibs can build them.
 */
#include "views/KeyboardViewClasses.h"

#include "keyboard/KeyboardModelClasses.h"
#include "platform/emoji/EmojiClasses.h"
#include "views/AccessoryCollectionViewCell.h"
#include "views/AccessoryOptionsCollectionViewCell.h"
#include "views/KeyAreaView.h"
#include "views/KeyboardView.h"
#include "views/ReplyCollectionViewCell.h"
#include "views/SpinnerCircleActivityIndicator.h"
#include "views/ToneChangerTableViewCell.h"
#include "views/ViewExtensions.h"
#include "views/WriteSuggestionsCollectionViewCell.h"

void registerKeyboardViewClasses() {
  registerKeyboardModelClasses();
  registerEmojiClasses();
  ViewExtensions::install();
  // Each staticClassInfo call is made only for its effect; what it returns is dropped.
  KeyboardView::staticClassInfo();
  SpinnerCircleActivityIndicator::staticClassInfo();
  KeyAreaView::staticClassInfo();
  AccessoryOptionsCollectionViewCell::staticClassInfo();
  ReplyCollectionViewCell::staticClassInfo();
  WriteSuggestionsCollectionViewCell::staticClassInfo();
  AccessoryCollectionViewCell::staticClassInfo();
  ToneChangerTableViewCell::staticClassInfo();
}
