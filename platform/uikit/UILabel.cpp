/*
 * Shows text as its layer's text content and sizes itself by measuring that text. Setters store a
 * value and, when it changed, either re-render only (colour, alignment, enabled) or call
 * textDidChange, which also drops the measurement cache and invalidates the intrinsic size.
 * textContent builds the one description that both the layer and TextLayout::measure use, so
 * drawing and sizing agree.
 */
#include "platform/uikit/UILabel.h"

#include <algorithm>

#include "platform/quartz/TextLayout.h"
#include "platform/uikit/NibValues.h"
#include "platform/uikit/UIScreen.h"

namespace {
// The text and numberOfLines bindings also pass a getter, so those two can be read back as nib
// JSON; missing text reads back as JSON null.
void registerUILabelProperties(ClassInfo& c) {
  NibValues::bind<UILabel, std::string>(
      c, "text", NibValues::simple<std::string>(&NibValues::string, "a string"),
      [](UILabel& v, const std::string& s) { v.setText(s); },
      [](const UILabel& v) -> nlohmann::json {
        return v.text() ? nlohmann::json(*v.text()) : nlohmann::json();
      });
  NibValues::bind<UILabel, UIColorPtr>(
      c, "textColor",
      [](const nlohmann::json& v, std::string& e) { return NibValues::color(v, e); },
      [](UILabel& v, const UIColorPtr& color) { v.setTextColor(color); });
  NibValues::bind<UILabel, UIFontPtr>(
      c, "font", [](const nlohmann::json& v, std::string& e) { return NibValues::font(v, e); },
      [](UILabel& v, const UIFontPtr& f) { v.setFont(f); });
  NibValues::bind<UILabel, NSTextAlignment>(
      c, "textAlignment",
      NibValues::simple<NSTextAlignment>(&NibValues::textAlignment, "a text alignment"),
      [](UILabel& v, const NSTextAlignment& a) { v.setTextAlignment(a); });
  NibValues::bind<UILabel, double>(
      c, "numberOfLines", NibValues::simple<double>(&NibValues::number, "a number"),
      [](UILabel& v, const double& n) { v.setNumberOfLines(static_cast<int>(n)); },
      [](const UILabel& v) -> nlohmann::json { return v.numberOfLines(); });
  NibValues::bind<UILabel, NSLineBreakMode>(
      c, "lineBreakMode",
      NibValues::simple<NSLineBreakMode>(&NibValues::lineBreakMode, "a line break mode"),
      [](UILabel& v, const NSLineBreakMode& m) { v.setLineBreakMode(m); });
  NibValues::bind<UILabel, double>(
      c, "preferredMaxLayoutWidth", NibValues::simple<double>(&NibValues::number, "a number"),
      [](UILabel& v, const double& w) { v.setPreferredMaxLayoutWidth(w); });
  NibValues::bind<UILabel, bool>(c, "enabled",
                                 NibValues::simple<bool>(&NibValues::boolean, "a boolean"),
                                 [](UILabel& v, const bool& b) { v.setEnabled(b); });
}
}  // namespace

KB_DEFINE_CLASS(UILabel, UIView, registerUILabelProperties)

UILabel::UILabel() : UILabel(CGRect{}) {}

UILabel::UILabel(const CGRect& frame) : UIView(frame) {
  setUserInteractionEnabled(false);
  // Hugging priority 251 on both axes, so constraints stretch the label past its text only when
  // their priority is above 251.
  setContentHuggingPriority(251, UILayoutConstraintAxis::horizontal);
  setContentHuggingPriority(251, UILayoutConstraintAxis::vertical);
  // There is no text yet, so this clears any text content on the layer.
  updateLayer();
}

void UILabel::setText(const std::optional<std::string>& text) {
  // An absent text and an empty string compare unequal, so switching between them still runs
  // textDidChange, although neither draws anything.
  if (text == text_) return;
  text_ = text;
  textDidChange();
}

std::shared_ptr<NSAttributedString> UILabel::attributedText() const {
  if (!text_) return nullptr;
  return std::make_shared<NSAttributedString>(
      *text_, NSAttributedString::Attributes{{NSFontAttributeName, font_},
                                             {NSForegroundColorAttributeName, textColor()}});
}

void UILabel::setAttributedText(const std::shared_ptr<NSAttributedString>& text) {
  if (!text) {
    setText(std::nullopt);
    return;
  }
  // Takes the font as given, but takes the colour only when the string carries one and keeps the
  // old colour otherwise. It skips setText's equality check, so it always re-measures.
  font_ = text->font();
  if (auto color = text->foregroundColor()) textColor_ = color;
  text_ = text->string();
  textDidChange();
}

void UILabel::setTextColor(const UIColorPtr& color) {
  if (UIColorEqual(color, textColor_)) return;
  textColor_ = color;
  updateLayer();
}

void UILabel::setFont(const UIFontPtr& font) {
  // A null font means the 17-point system font; a font equal to the current one is ignored.
  UIFontPtr next = font ? font : UIFont::systemFontOfSize(17);
  if (font_ && font_->isEqual(*next)) return;
  font_ = std::move(next);
  textDidChange();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  updateLayer();
}

void UILabel::setNumberOfLines(int lines) {
  // Negative counts clamp to 0 (no limit) before comparing, so setting -3 when the count is
  // already 0 does nothing.
  if (std::max(0, lines) == numberOfLines_) return;
  numberOfLines_ = std::max(0, lines);
  textDidChange();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode) {
  if (mode == lineBreakMode_) return;
  lineBreakMode_ = mode;
  textDidChange();
}

void UILabel::setPreferredMaxLayoutWidth(CGFloat width) {
  if (std::max(0.0, width) == preferredMaxLayoutWidth_) return;
  preferredMaxLayoutWidth_ = std::max(0.0, width);
  textDidChange();
}

void UILabel::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  updateLayer();
}

void UILabel::setTextLanguage(const std::string& language) {
  if (language == language_) return;
  language_ = language;
  textDidChange();
}

void UILabel::textDidChange() {
  // Cached sizes depend on the text, font and line settings, so they are dropped first.
  measured_.clear();
  updateLayer();
  invalidateIntrinsicContentSize();
}

CALayerTextContent UILabel::textContent() const {
  CALayerTextContent content;
  content.text = text_.value_or("");
  content.font = font_->description();
  CGColor color = textColor()->cgColor();
  // A disabled label scales its colour's alpha by 0.35, so opaque black becomes alpha 0.35.
  if (!enabled_) color = color.withAlpha(color.alpha * 0.35);
  content.color = color;
  content.alignment = alignment_;
  content.numberOfLines = numberOfLines_;
  // Without a line limit there is nothing to truncate: the text wraps by words.
  bool truncates = lineBreakMode_ == NSLineBreakMode::byTruncatingHead ||
                   lineBreakMode_ == NSLineBreakMode::byTruncatingMiddle ||
                   lineBreakMode_ == NSLineBreakMode::byTruncatingTail;
  content.lineBreakMode =
      numberOfLines_ == 0 && truncates ? NSLineBreakMode::byWordWrapping : lineBreakMode_;
  content.verticalAlignment = CALayerTextVerticalAlignment::center;
  content.language = language_;
  return content;
}

void UILabel::updateLayer() {
  if (!text_ || text_->empty()) {
    layer()->setTextContent(std::nullopt);
    return;
  }
  layer()->setTextContent(textContent());
}

CGSize UILabel::measure(std::optional<CGFloat> width) const {
  if (!text_ || text_->empty()) return {0, 0};
  // Cached sizes are valid for one screen scale only; a scale change empties the cache because
  // pixel rounding changes with it.
  CGFloat scale = UIScreen::mainScreen()->scale();
  if (scale != measuredScale_) {
    measured_.clear();
    measuredScale_ = scale;
  }
  // An unbounded width is keyed as -1 and negative widths as 0, so nullopt and a width of 0 never
  // share an entry.
  CGFloat key = width ? std::max(0.0, *width) : -1;
  if (auto it = measured_.find(key); it != measured_.end()) return it->second;
  CGSize s = TextLayout::measure(textContent(), width);
  CGSize rounded{roundUpToPixel(s.width), roundUpToPixel(s.height)};
  // The cache holds at most 17 widths: once past 16 entries it is emptied before the new entry
  // goes in.
  if (measured_.size() > 16) measured_.clear();
  measured_[key] = rounded;
  return rounded;
}

CGSize UILabel::intrinsicContentSize() const {
  std::optional<CGFloat> width;
  // A single-line label, or one with no preferred width, measures unbounded; otherwise it wraps at
  // the preferred width.
  if (numberOfLines_ != 1 && preferredMaxLayoutWidth_ > 0) width = preferredMaxLayoutWidth_;
  return measure(width);
}

CGFloat UILabel::intrinsicHeightForWidth(CGFloat width) const {
  // Single-line labels ignore the width, and a width of 0 or less measures unbounded.
  if (numberOfLines_ == 1) return intrinsicContentSize().height;
  return measure(width > 0 ? std::optional(width) : std::nullopt).height;
}

CGSize UILabel::sizeThatFits(const CGSize& size) const {
  std::optional<CGFloat> width;
  // Only the proposed width is used, and only for multi-line labels; the proposed height never
  // limits the result.
  if (numberOfLines_ != 1 && size.width > 0) width = size.width;
  return measure(width);
}

void UILabel::traitCollectionDidChange() {
  UIView::traitCollectionDidChange();
  updateLayer();
}
