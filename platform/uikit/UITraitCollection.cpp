/*
 * Keeps one process-wide current trait collection in a function-local static that starts light,
 * and makes new collections for a given style.
 */
#include "platform/uikit/UITraitCollection.h"

KB_DEFINE_CLASS(UITraitCollection, NSObject, [](ClassInfo&) {})

namespace {
std::shared_ptr<UITraitCollection>& current() {
  static auto traits = std::make_shared<UITraitCollection>(UIUserInterfaceStyle::light);
  return traits;
}
}  // namespace

std::shared_ptr<UITraitCollection> UITraitCollection::traitCollectionWithUserInterfaceStyle(
    UIUserInterfaceStyle style) {
  return std::make_shared<UITraitCollection>(style);
}

std::shared_ptr<UITraitCollection> UITraitCollection::currentTraitCollection() {
  return current();
}

void UITraitCollection::setCurrentTraitCollection(std::shared_ptr<UITraitCollection> traits) {
  // A null argument resets the current collection to a new light one, so currentTraitCollection
  // never returns null.
  current() =
      traits ? std::move(traits) : std::make_shared<UITraitCollection>(UIUserInterfaceStyle::light);
}
