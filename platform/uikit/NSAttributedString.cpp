/*
 * Reads the font and the color out of the untyped attribute map and measures the string through
 * measureText, which passes the font's description to TextLayout with word wrapping.
 */
#include "platform/uikit/NSAttributedString.h"

#include "platform/quartz/TextLayout.h"

KB_DEFINE_CLASS(NSAttributedString, NSObject, [](ClassInfo&) {})

NSAttributedString::NSAttributedString(std::string string, Attributes attributes)
    : string_(std::move(string)), attributes_(std::move(attributes)) {}

UIFontPtr NSAttributedString::font() const {
  if (auto it = attributes_.find(NSFontAttributeName); it != attributes_.end()) {
    // Only a non-null UIFontPtr counts; any other value type falls back to the 12-point system
    // font.
    if (const auto* f = std::any_cast<UIFontPtr>(&it->second); f && *f) return *f;
  }
  return UIFont::systemFontOfSize(12);
}

UIColorPtr NSAttributedString::foregroundColor() const {
  if (auto it = attributes_.find(NSForegroundColorAttributeName); it != attributes_.end()) {
    // A value of another type gives nullptr.
    if (const auto* c = std::any_cast<UIColorPtr>(&it->second)) return *c;
  }
  return nullptr;
}

CGSize NSAttributedString::size() const {
  return measureText(string_, *font());
}

CGRect NSAttributedString::boundingRectWithSize(CGSize size) const {
  std::optional<CGFloat> width;
  // A zero, negative or infinite width means no wrapping limit.
  if (size.width > 0 && std::isfinite(size.width)) width = size.width;
  return {CGPoint{}, measureText(string_, *font(), width)};
}

CGSize measureText(const std::string& text, const UIFont& font, std::optional<CGFloat> maxWidth,
                   int numberOfLines) {
  return TextLayout::measure(text, font.description(), maxWidth, numberOfLines,
                             NSLineBreakMode::byWordWrapping);
}
