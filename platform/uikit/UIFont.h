#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/quartz/FontDescription.h"
#include "platform/runtime/NSObject.h"

class UIFont;
using UIFontPtr = std::shared_ptr<UIFont>;

// A font: family, point size and platform weight (UIFontWeightUltraLight ... UIFontWeightBlack).
// The system font is Inter; emoji come from Noto Color Emoji. Immutable and shared.
class UIFont : public NSObject {
  KB_DECLARE_CLASS(UIFont)

 public:
  UIFont() = default;
  explicit UIFont(FontDescription description) : description_(std::move(description)) {}

  static UIFontPtr systemFontOfSize(CGFloat size);
  static UIFontPtr systemFontOfSize(CGFloat size, CGFloat weight);
  static UIFontPtr boldSystemFontOfSize(CGFloat size);
  static UIFontPtr italicSystemFontOfSize(CGFloat size);
  // A family name ("Inter", "Material Icons"), or "Family-Weight" such as "Inter-Bold".
  static UIFontPtr fontWithName(const std::string& name, CGFloat size);
  static CGFloat systemFontSize() { return 17; }
  static CGFloat labelFontSize() { return 17; }
  static CGFloat buttonFontSize() { return 18; }
  static CGFloat smallSystemFontSize() { return 12; }

  // "ultraLight", "thin", "light", "regular", "medium", "semibold", "bold", "heavy", "black".
  static std::optional<CGFloat> weightNamed(const std::string& name);

  UIFontPtr fontWithSize(CGFloat size) const;
  const FontDescription& description() const { return description_; }
  CGFloat pointSize() const { return description_.pointSize; }
  CGFloat weight() const { return description_.weight; }
  const std::string& familyName() const { return description_.family; }
  bool isItalic() const { return description_.italic; }
  // The height of one line of this font as text layout gives it.
  CGFloat lineHeight() const;
  bool isEqual(const UIFont& other) const { return description_ == other.description_; }

 private:
  FontDescription description_;
};
