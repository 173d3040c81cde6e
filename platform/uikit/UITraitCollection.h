#pragma once

#include <memory>

#include "platform/runtime/NSObject.h"

enum class UIUserInterfaceStyle { unspecified = 0, light = 1, dark = 2 };

// The appearance colours resolve against. There is one current collection for the process (the
// host switches it between light and dark); views re-resolve their colours when told.
class UITraitCollection : public NSObject {
  KB_DECLARE_CLASS(UITraitCollection)

 public:
  UITraitCollection() = default;
  explicit UITraitCollection(UIUserInterfaceStyle style) : style_(style) {}
  static std::shared_ptr<UITraitCollection> traitCollectionWithUserInterfaceStyle(
      UIUserInterfaceStyle style);

  UIUserInterfaceStyle userInterfaceStyle() const { return style_; }
  bool isDark() const { return style_ == UIUserInterfaceStyle::dark; }

  // Main thread only, like the rest of the view system.
  static std::shared_ptr<UITraitCollection> currentTraitCollection();
  static void setCurrentTraitCollection(std::shared_ptr<UITraitCollection> traits);

 private:
  UIUserInterfaceStyle style_ = UIUserInterfaceStyle::light;
};
