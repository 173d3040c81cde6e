#include "views/KeyboardViewClasses.h"

#include "views/AccessoryCollectionViewCell.h"
#include "views/AccessoryOptionsCollectionViewCell.h"
#include "views/KeyAreaView.h"
#include "views/ReplyCollectionViewCell.h"
#include "views/SpinnerCircleActivityIndicator.h"
#include "views/ToneChangerTableViewCell.h"
#include "views/ViewExtensions.h"
#include "views/WriteSuggestionsCollectionViewCell.h"

void registerKeyboardViewClasses() {
  ViewExtensions::install();
  SpinnerCircleActivityIndicator::staticClassInfo();
  KeyAreaView::staticClassInfo();
  AccessoryOptionsCollectionViewCell::staticClassInfo();
  ReplyCollectionViewCell::staticClassInfo();
  WriteSuggestionsCollectionViewCell::staticClassInfo();
  AccessoryCollectionViewCell::staticClassInfo();
  ToneChangerTableViewCell::staticClassInfo();
}
