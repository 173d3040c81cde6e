#pragma once

#include <string>

#include "platform/runtime/NSObject.h"
#include "platform/uikit/UITableView.h"

// The Interface-Builder properties of table views. The inset setters replace one side and keep
// the others.
class UITableViewLumora {
 public:
  static UIColorPtr tableBackgroundColor(const UITableView& view);
  static void setTableBackgroundColor(UITableView& view, const UIColorPtr& color);
  // "none" for no separators, "singleline" for any other style.
  static std::string separatorStyleString(const UITableView& view);
  // Compared without regard to case: "none" gives no separators, anything else a single line.
  static void setSeparatorStyleString(UITableView& view, const std::string& style);
  static bool scrollOnTopButton(const UITableView& view);
  static void setScrollOnTopButton(UITableView& view, bool scrolls);
  static CGFloat defaultRowHeight(const UITableView& view);
  static void setDefaultRowHeight(UITableView& view, CGFloat height);
  static CGFloat contentInsetTop(const UITableView& view);
  static void setContentInsetTop(UITableView& view, CGFloat top);
  static CGFloat contentInsetBottom(const UITableView& view);
  static void setContentInsetBottom(UITableView& view, CGFloat bottom);
  static CGFloat scrollIndicatorInsetsTop(const UITableView& view);
  static void setScrollIndicatorInsetsTop(UITableView& view, CGFloat top);
  static CGFloat scrollIndicatorInsetsBottom(const UITableView& view);
  static void setScrollIndicatorInsetsBottom(UITableView& view, CGFloat bottom);

  static void registerProperties(ClassInfo& info);
};
