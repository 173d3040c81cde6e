#include "views/KeyboardViewClasses.h"

#include "views/SpinnerCircleActivityIndicator.h"
#include "views/ViewExtensions.h"

void registerKeyboardViewClasses() {
  ViewExtensions::install();
  SpinnerCircleActivityIndicator::staticClassInfo();
}
