#include "views/ViewExtensions.h"

#include <mutex>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIView.h"
#include "views/UIButtonLumora.h"
#include "views/UICollectionViewLumora.h"
#include "views/UIPickerViewLumora.h"
#include "views/UITableViewLumora.h"
#include "views/UIViewLumora.h"

namespace {
// The platform's class tables are built once and live for the process; adding entries to them
// from here is how an extension of a platform class is made.
ClassInfo& mutableClassInfo(const ClassInfo& info) {
  return const_cast<ClassInfo&>(info);
}
}  // namespace

void ViewExtensions::install() {
  static std::once_flag once;
  std::call_once(once, [] {
    UIViewLumora::registerProperties(mutableClassInfo(UIView::staticClassInfo()));
    UIViewLumora::registerProperties(mutableClassInfo(UIButton::staticClassInfo()));
    UICollectionViewLumora::registerProperties(
        mutableClassInfo(UICollectionView::staticClassInfo()));
    UITableViewLumora::registerProperties(mutableClassInfo(UITableView::staticClassInfo()));
    UIPickerViewLumora::registerProperties(mutableClassInfo(UIPickerView::staticClassInfo()));
    UIButton::setPointInsideOverride(&UIButtonLumora::pointInside);
  });
}
