/*
 * Maps nine Interface-Builder property names onto a table view. Most go straight to one view
 * property. The separator style is translated to and from a text. Each inset is one side of an
 * inset set, so its setter reads the whole set, changes one side and writes it back.
 * registerProperties binds every name to a JSON parser, a setter and a JSON getter.
 */
#include "views/UITableViewLumora.h"

#include "keyboard/TextCase.h"
#include "platform/uikit/NibValues.h"
#include "views/InspectableValues.h"

UIColorPtr UITableViewLumora::tableBackgroundColor(const UITableView& view) {
  return view.backgroundColor();
}

void UITableViewLumora::setTableBackgroundColor(UITableView& view, const UIColorPtr& color) {
  view.setBackgroundColor(color);
}

std::string UITableViewLumora::separatorStyleString(const UITableView& view) {
  // Every style other than none reads as "singleline". So reading a value and writing it back
  // turns any other style into singleLine.
  return view.separatorStyle() == UITableViewCellSeparatorStyle::none ? "none" : "singleline";
}

void UITableViewLumora::setSeparatorStyleString(UITableView& view, const std::string& style) {
  // Lowercasing makes "None" and "NONE" match. Empty or unknown text, for example "dotted", gives
  // singleLine.
  view.setSeparatorStyle(lowercased(style) == "none" ? UITableViewCellSeparatorStyle::none
                                                     : UITableViewCellSeparatorStyle::singleLine);
}

bool UITableViewLumora::scrollOnTopButton(const UITableView& view) {
  return view.scrollsToTop();
}

void UITableViewLumora::setScrollOnTopButton(UITableView& view, bool scrolls) {
  view.setScrollsToTop(scrolls);
}

CGFloat UITableViewLumora::defaultRowHeight(const UITableView& view) {
  // Returns the view's rowHeight as it is, with no conversion.
  return view.rowHeight();
}

void UITableViewLumora::setDefaultRowHeight(UITableView& view, CGFloat height) {
  view.setRowHeight(height);
}

CGFloat UITableViewLumora::contentInsetTop(const UITableView& view) {
  return view.contentInset().top;
}

void UITableViewLumora::setContentInsetTop(UITableView& view, CGFloat top) {
  // The current insets are copied first, so left, right and bottom keep their values. For example,
  // insets of top 10, bottom 20 with a new top of 5 become top 5, bottom 20.
  UIEdgeInsets insets = view.contentInset();
  insets.top = top;
  view.setContentInset(insets);
}

CGFloat UITableViewLumora::contentInsetBottom(const UITableView& view) {
  return view.contentInset().bottom;
}

void UITableViewLumora::setContentInsetBottom(UITableView& view, CGFloat bottom) {
  // Same read-modify-write as the top setter, so two properties from one nib can set top and
  // bottom without undoing each other.
  UIEdgeInsets insets = view.contentInset();
  insets.bottom = bottom;
  view.setContentInset(insets);
}

CGFloat UITableViewLumora::scrollIndicatorInsetsTop(const UITableView& view) {
  // Only the vertical scroll indicator's insets are read and written. The horizontal indicator is
  // left as it is.
  return view.verticalScrollIndicatorInsets().top;
}

void UITableViewLumora::setScrollIndicatorInsetsTop(UITableView& view, CGFloat top) {
  // Copies the indicator insets, replaces only the top, and writes all four sides back.
  UIEdgeInsets insets = view.verticalScrollIndicatorInsets();
  insets.top = top;
  view.setVerticalScrollIndicatorInsets(insets);
}

CGFloat UITableViewLumora::scrollIndicatorInsetsBottom(const UITableView& view) {
  return view.verticalScrollIndicatorInsets().bottom;
}

void UITableViewLumora::setScrollIndicatorInsetsBottom(UITableView& view, CGFloat bottom) {
  // Keeps top, left and right, and replaces only the bottom.
  UIEdgeInsets insets = view.verticalScrollIndicatorInsets();
  insets.bottom = bottom;
  view.setVerticalScrollIndicatorInsets(insets);
}

void UITableViewLumora::registerProperties(ClassInfo& c) {
  using V = UITableView;
  using json = nlohmann::json;
  // One number parser serves all five numeric bindings below.
  auto number = NibValues::simple<double>(&NibValues::number, "a number");
  // The colour getter goes through InspectableValues, while the number, text and boolean getters
  // return plain JSON.
  NibValues::bind<V, UIColorPtr>(
      c, "tableBackgroundColor",
      [](const json& v, std::string& e) { return NibValues::color(v, e); },
      [](V& v, const UIColorPtr& color) { setTableBackgroundColor(v, color); },
      [](const V& v) { return InspectableValues::color(tableBackgroundColor(v)); });
  // The text read back is always "none" or "singleline", whatever was set.
  NibValues::bind<V, std::string>(
      c, "separatorStyleString", NibValues::simple<std::string>(&NibValues::string, "a text"),
      [](V& v, const std::string& s) { setSeparatorStyleString(v, s); },
      [](const V& v) -> json { return separatorStyleString(v); });
  NibValues::bind<V, bool>(
      c, "scrollOnTopButton", NibValues::simple<bool>(&NibValues::boolean, "a boolean"),
      [](V& v, const bool& b) { setScrollOnTopButton(v, b); },
      [](const V& v) -> json { return scrollOnTopButton(v); });
  NibValues::bind<V, double>(
      c, "defaultRowHeight", number, [](V& v, const double& h) { setDefaultRowHeight(v, h); },
      [](const V& v) -> json { return defaultRowHeight(v); });
  NibValues::bind<V, double>(
      c, "contentInsetTop", number, [](V& v, const double& t) { setContentInsetTop(v, t); },
      [](const V& v) -> json { return contentInsetTop(v); });
  NibValues::bind<V, double>(
      c, "contentInsetBottom", number, [](V& v, const double& b) { setContentInsetBottom(v, b); },
      [](const V& v) -> json { return contentInsetBottom(v); });
  NibValues::bind<V, double>(
      c, "scrollIndicatorInsetsTop", number,
      [](V& v, const double& t) { setScrollIndicatorInsetsTop(v, t); },
      [](const V& v) -> json { return scrollIndicatorInsetsTop(v); });
  NibValues::bind<V, double>(
      c, "scrollIndicatorInsetsBottom", number,
      [](V& v, const double& b) { setScrollIndicatorInsetsBottom(v, b); },
      [](const V& v) -> json { return scrollIndicatorInsetsBottom(v); });
}
