/*
 * Maps six Interface-Builder property names onto a collection view. Background colour and
 * scroll-to-top go straight to the view. Item size, section inset and the two spacings go to its
 * layout, but only when flowLayout() returns one. registerProperties ties each name to a parser
 * from the nib's JSON, a setter and a getter that turns the current value back into JSON, so nib
 * loading and reading back go through the same accessors.
 */
#include "views/UICollectionViewLumora.h"

#include "platform/uikit/NibValues.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "views/InspectableValues.h"

UIColorPtr UICollectionViewLumora::collectionBackgroundColor(const UICollectionView& view) {
  return view.backgroundColor();
}

void UICollectionViewLumora::setCollectionBackgroundColor(UICollectionView& view,
                                                          const UIColorPtr& color) {
  view.setBackgroundColor(color);
}

bool UICollectionViewLumora::collectionScrollOnTopButton(const UICollectionView& view) {
  return view.scrollsToTop();
}

void UICollectionViewLumora::setCollectionScrollOnTopButton(UICollectionView& view, bool scrolls) {
  view.setScrollsToTop(scrolls);
}

// Without a flow layout this reads as a zero size, so a zero result does not show whether a layout
// exists.
CGSize UICollectionViewLumora::defaultItemSize(const UICollectionView& view) {
  auto flow = view.flowLayout();
  return flow ? flow->itemSize() : CGSize{};
}

void UICollectionViewLumora::setDefaultItemSize(UICollectionView& view, const CGSize& size) {
  // Without a flow layout the size is dropped and kept nowhere. A flow layout set later does not
  // receive it.
  if (auto flow = view.flowLayout()) flow->setItemSize(size);
}

UIEdgeInsets UICollectionViewLumora::sectionInset(const UICollectionView& view) {
  auto flow = view.flowLayout();
  // Without a flow layout this reads as insets of zero on every side.
  return flow ? flow->sectionInset() : UIEdgeInsets{};
}

void UICollectionViewLumora::setSectionInset(UICollectionView& view, const UIEdgeInsets& inset) {
  if (auto flow = view.flowLayout()) flow->setSectionInset(inset);
}

// Reads as zero when there is no flow layout, the same as a layout whose spacing really is zero.
CGFloat UICollectionViewLumora::minimumInteritemSpacing(const UICollectionView& view) {
  auto flow = view.flowLayout();
  return flow ? flow->minimumInteritemSpacing() : 0;
}

void UICollectionViewLumora::setMinimumInteritemSpacing(UICollectionView& view, CGFloat spacing) {
  // Like the other layout setters, this does nothing unless the layout is a flow layout.
  if (auto flow = view.flowLayout()) flow->setMinimumInteritemSpacing(spacing);
}

CGFloat UICollectionViewLumora::minimumLineSpacing(const UICollectionView& view) {
  auto flow = view.flowLayout();
  return flow ? flow->minimumLineSpacing() : 0;
}

void UICollectionViewLumora::setMinimumLineSpacing(UICollectionView& view, CGFloat spacing) {
  if (auto flow = view.flowLayout()) flow->setMinimumLineSpacing(spacing);
}

// Each bind gives a property name, a parser that turns JSON into the typed value or fills the
// error text, a setter, and a getter that produces JSON.
void UICollectionViewLumora::registerProperties(ClassInfo& c) {
  using V = UICollectionView;
  using json = nlohmann::json;
  // The number parser is built once and reused by both spacing bindings below.
  auto number = NibValues::simple<double>(&NibValues::number, "a number");
  // Colours are parsed by NibValues::color with the error text it is handed. The getter converts
  // the colour to JSON through InspectableValues.
  NibValues::bind<V, UIColorPtr>(
      c, "collectionBackgroundColor",
      [](const json& v, std::string& e) { return NibValues::color(v, e); },
      [](V& v, const UIColorPtr& color) { setCollectionBackgroundColor(v, color); },
      [](const V& v) { return InspectableValues::color(collectionBackgroundColor(v)); });
  NibValues::bind<V, bool>(
      c, "collectionScrollOnTopButton", NibValues::simple<bool>(&NibValues::boolean, "a boolean"),
      [](V& v, const bool& b) { setCollectionScrollOnTopButton(v, b); },
      [](const V& v) -> json { return collectionScrollOnTopButton(v); });
  // Sizes and insets are read back as JSON through InspectableValues, the same way as colours.
  NibValues::bind<V, CGSize>(
      c, "defaultItemSize", NibValues::simple<CGSize>(&NibValues::size, "a size"),
      [](V& v, const CGSize& s) { setDefaultItemSize(v, s); },
      [](const V& v) { return InspectableValues::size(defaultItemSize(v)); });
  NibValues::bind<V, UIEdgeInsets>(
      c, "sectionInset", NibValues::simple<UIEdgeInsets>(&NibValues::insets, "edge insets"),
      [](V& v, const UIEdgeInsets& i) { setSectionInset(v, i); },
      [](const V& v) { return InspectableValues::insets(sectionInset(v)); });
  // The parsed double is handed to the setter, which takes it as CGFloat.
  NibValues::bind<V, double>(
      c, "minimumInteritemSpacing", number,
      [](V& v, const double& s) { setMinimumInteritemSpacing(v, s); },
      [](const V& v) -> json { return minimumInteritemSpacing(v); });
  NibValues::bind<V, double>(
      c, "minimumLineSpacing", number, [](V& v, const double& s) { setMinimumLineSpacing(v, s); },
      [](const V& v) -> json { return minimumLineSpacing(v); });
}
