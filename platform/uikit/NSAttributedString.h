#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"

// Attribute names as on the platform.
inline constexpr const char* NSFontAttributeName = "NSFont";
inline constexpr const char* NSForegroundColorAttributeName = "NSColor";

// Text with one set of attributes for the whole string (what the keyboard sizes and shows).
// Sizes come from the same text layout the renderer draws with.
class NSAttributedString : public NSObject {
  KB_DECLARE_CLASS(NSAttributedString)

 public:
  using Attributes = std::map<std::string, std::any>;

  NSAttributedString() = default;
  explicit NSAttributedString(std::string string, Attributes attributes = {});

  const std::string& string() const { return string_; }
  const Attributes& attributes() const { return attributes_; }
  std::size_t length() const { return string_.size(); }
  // The font attribute (a UIFontPtr), or the platform's default of 12 points.
  UIFontPtr font() const;
  UIColorPtr foregroundColor() const;

  // The size of the text laid out without a width limit, one line per paragraph; not rounded.
  CGSize size() const;
  // The size when wrapped at `size.width` (height unlimited).
  CGRect boundingRectWithSize(CGSize size) const;

 private:
  std::string string_;
  Attributes attributes_;
};

// The size of `text` in `font` as a label would show it: wrapped at `maxWidth` when given, at
// most `numberOfLines` lines (0 = no limit). Not rounded.
CGSize measureText(const std::string& text, const UIFont& font,
                   std::optional<CGFloat> maxWidth = std::nullopt, int numberOfLines = 0);
