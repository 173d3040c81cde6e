#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/quartz/CALayerContent.h"
#include "platform/uikit/NSAttributedString.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIView.h"

// Text in one font and colour. The label puts its text on its layer as text content (centred
// vertically, like the platform's labels); its intrinsic size is the measured text, rounded up
// to the pixel grid. Labels do not take touches by default.
class UILabel : public UIView {
  KB_DECLARE_CLASS(UILabel)

 public:
  UILabel();
  explicit UILabel(const CGRect& frame);

  const std::optional<std::string>& text() const { return text_; }
  void setText(const std::optional<std::string>& text);
  // The label shows the attributed string's text, font and colour.
  std::shared_ptr<NSAttributedString> attributedText() const;
  void setAttributedText(const std::shared_ptr<NSAttributedString>& text);
  // Never none: unset gives the label colour.
  UIColorPtr textColor() const { return textColor_ ? textColor_ : UIColor::labelColor(); }
  void setTextColor(const UIColorPtr& color);
  // Never none: unset gives the system font of 17 points.
  UIFontPtr font() const { return font_; }
  void setFont(const UIFontPtr& font);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment alignment);
  // 0 = as many as the text needs.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(NSLineBreakMode mode);
  // The width multi-line text wraps at when measuring its intrinsic size (0 = none).
  CGFloat preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(CGFloat width);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // The language of the text as a BCP 47 tag ("ta", "zh-Hant"); empty (the default): the
  // system's default language. Where fonts of several languages cover a script, it picks the
  // one made for this language (Chinese in its own glyph forms, not Japanese ones).
  const std::string& textLanguage() const { return language_; }
  void setTextLanguage(const std::string& language);

  // What the layer is told to draw.
  CALayerTextContent textContent() const;

  CGSize intrinsicContentSize() const override;
  CGFloat intrinsicHeightForWidth(CGFloat width) const override;
  CGSize sizeThatFits(const CGSize& size) const override;
  void traitCollectionDidChange() override;

 private:
  CGSize measure(std::optional<CGFloat> width) const;
  void updateLayer();
  void textDidChange();

  // Measurements by wrap width (-1 = none), valid for one text, font and screen scale.
  mutable std::map<CGFloat, CGSize> measured_;
  mutable CGFloat measuredScale_ = 0;

  std::optional<std::string> text_;
  UIColorPtr textColor_;
  UIFontPtr font_ = UIFont::systemFontOfSize(17);
  NSTextAlignment alignment_ = NSTextAlignment::natural;
  int numberOfLines_ = 1;
  NSLineBreakMode lineBreakMode_ = NSLineBreakMode::byTruncatingTail;
  CGFloat preferredMaxLayoutWidth_ = 0;
  bool enabled_ = true;
  std::string language_;
};
