/*
 * Implements a single-line text field drawn with a label, a caret view and a clear button, all
 * made on the first layout pass. Property setters store the value and call updateLook, which marks
 * layout as needed and refreshes the parts if they exist; layoutSubviews then places them. Editing
 * is tracked by editing_ and tied to focus through becomeFirstResponder and resignFirstResponder,
 * which ask the delegate before changing state. Every typed, deleted or cleared edit passes the
 * delegate's checks and fires EditingChanged when it is applied. Nib properties cover the text,
 * appearance, clear button mode, border style and the delegate outlet.
 */
#include "platform/uikit/UITextField.h"

#include <algorithm>
#include <map>

#include "platform/foundation/TextUtils.h"
#include "platform/quartz/TextLayout.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/NibValues.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UITouch.h"

namespace {

constexpr CGFloat kClearButtonSize = 19;
constexpr CGFloat kClearButtonGap = 4;
constexpr CGFloat kCaretWidth = 2;

// Builds a nib setter that accepts only one of the given string names and calls the setter with
// the matching value. Anything else, including a non-string, returns an error listing the names in
// the map's sorted key order, e.g. expected one of "always", "never", "unlessEditing",
// "whileEditing".
template <class E>
ClassInfo::PropertySetter namedEnum(std::map<std::string, E> names, void (UITextField::*set)(E)) {
  return [names = std::move(names), set](NSObject& self, const nlohmann::json& v) -> std::string {
    if (v.is_string()) {
      auto it = names.find(v.get<std::string>());
      if (it != names.end()) {
        (static_cast<UITextField&>(self).*set)(it->second);
        return {};
      }
    }
    std::string expected;
    for (const auto& [name, value] : names)
      expected += (expected.empty() ? "\"" : ", \"") + name + "\"";
    return "expected one of " + expected;
  };
}

void registerUITextFieldProperties(ClassInfo& c) {
  NibValues::bind<UITextField, std::string>(
      c, "text", NibValues::simple<std::string>(&NibValues::string, "a string"),
      [](UITextField& f, const std::string& s) { f.setText(s); },
      [](const UITextField& f) -> nlohmann::json {
        // A field with no text reads back as null rather than as an empty string.
        return f.text() ? nlohmann::json(*f.text()) : nlohmann::json();
      });
  NibValues::bind<UITextField, std::string>(
      c, "placeholder", NibValues::simple<std::string>(&NibValues::string, "a string"),
      [](UITextField& f, const std::string& s) { f.setPlaceholder(s); });
  NibValues::bind<UITextField, UIFontPtr>(
      c, "font", [](const nlohmann::json& v, std::string& e) { return NibValues::font(v, e); },
      [](UITextField& f, const UIFontPtr& font) { f.setFont(font); });
  NibValues::bind<UITextField, UIColorPtr>(
      c, "textColor",
      [](const nlohmann::json& v, std::string& e) { return NibValues::color(v, e); },
      [](UITextField& f, const UIColorPtr& color) { f.setTextColor(color); });
  NibValues::bind<UITextField, NSTextAlignment>(
      c, "textAlignment",
      NibValues::simple<NSTextAlignment>(&NibValues::textAlignment, "a text alignment"),
      [](UITextField& f, const NSTextAlignment& a) { f.setTextAlignment(a); });
  c.property("clearButtonMode",
             namedEnum<UITextFieldViewMode>({{"never", UITextFieldViewMode::never},
                                             {"whileEditing", UITextFieldViewMode::whileEditing},
                                             {"unlessEditing", UITextFieldViewMode::unlessEditing},
                                             {"always", UITextFieldViewMode::always}},
                                            &UITextField::setClearButtonMode));
  c.property("borderStyle", namedEnum<UITextFieldBorderStyle>(
                                {{"none", UITextFieldBorderStyle::none},
                                 {"line", UITextFieldBorderStyle::line},
                                 {"bezel", UITextFieldBorderStyle::bezel},
                                 {"roundedRect", UITextFieldBorderStyle::roundedRect}},
                                &UITextField::setBorderStyle));
  accessorOutlet(c, "delegate", &UITextField::setDelegate);
}

}  // namespace

KB_DEFINE_CLASS(UITextField, UIControl, registerUITextFieldProperties)

void UITextField::setText(const std::optional<std::string>& text) {
  // Equal values return early, so no layout is scheduled for them.
  if (text == text_) return;
  text_ = text;
  updateLook();
}

void UITextField::setPlaceholder(const std::optional<std::string>& placeholder) {
  if (placeholder == placeholder_) return;
  placeholder_ = placeholder;
  updateLook();
}

void UITextField::setFont(const UIFontPtr& font) {
  // A null font falls back to the 17-point system font, so font_ holds a font after any call. The
  // equality check compares against that fallback.
  UIFontPtr next = font ? font : UIFont::systemFontOfSize(17);
  if (font_ && font_->isEqual(*next)) return;
  font_ = std::move(next);
  invalidateIntrinsicContentSize();
  updateLook();
}

void UITextField::setTextLanguage(const std::string& language) {
  if (language == language_) return;
  language_ = language;
  invalidateIntrinsicContentSize();
  updateLook();
}

// Measures the text on one unwrapped line with the field's font and language. The caret position
// and the intrinsic size both use it.
CGSize UITextField::measure(const std::string& text) const {
  CALayerTextContent content;
  content.text = text;
  content.font = font_->description();
  content.language = language_;
  return TextLayout::measure(content, std::nullopt);
}

void UITextField::setTextColor(const UIColorPtr& color) {
  if (UIColorEqual(color, textColor_)) return;
  textColor_ = color;
  updateLook();
}

void UITextField::setTextAlignment(NSTextAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  updateLook();
}

void UITextField::setClearButtonMode(UITextFieldViewMode mode) {
  if (mode == clearButtonMode_) return;
  clearButtonMode_ = mode;
  updateLook();
}

void UITextField::setBorderStyle(UITextFieldBorderStyle style) {
  // Unlike the other setters, this one reapplies even when the style is unchanged. A rounded
  // rectangle gets a 0.5-point border and 5-point corners, line and bezel get a 1-point border,
  // and none gets no border. Every framed style also adds 7 points of padding.
  borderStyle_ = style;
  bool rounded = style == UITextFieldBorderStyle::roundedRect;
  bool framed = style != UITextFieldBorderStyle::none;
  layer()->setBorderWidth(framed ? (rounded ? 0.5 : 1) : 0);
  layer()->setBorderColor(framed ? std::optional<CGColor>(CGColor{0.75, 0.75, 0.77, 1})
                                 : std::nullopt);
  layer()->setCornerRadius(rounded ? 5 : 0);
  invalidateIntrinsicContentSize();
  updateLook();
}

CGFloat UITextField::padding() const {
  return borderStyle_ == UITextFieldBorderStyle::none ? 0 : 7;
}

bool UITextField::canBecomeFirstResponder() const {
  return isEnabled() && isUserInteractionEnabled();
}

bool UITextField::becomeFirstResponder() {
  // A field that is already editing succeeds without asking the delegate again.
  if (editing_) return true;
  if (!canBecomeFirstResponder()) return false;
  // keep holds a strong reference, so the field outlives delegate callbacks and action targets
  // that run during this call.
  auto keep = shared_from_this();
  auto delegate = this->delegate();
  if (delegate && !delegate->textFieldShouldBeginEditing(*this)) return false;
  // The input editing before ends first, so its end is heard before this field's beginning.
  auto previous = focusedResponder();
  // If the previous responder refuses to resign, this field stays unfocused and returns false.
  if (previous && previous.get() != this && !previous->resignFirstResponder()) return false;
  editing_ = true;
  setFocus(std::static_pointer_cast<UIResponder>(shared_from_this()));
  updateLook();
  if (delegate) delegate->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidBegin);
  return true;
}

bool UITextField::resignFirstResponder() {
  if (!editing_) return true;
  auto keep = shared_from_this();
  auto delegate = this->delegate();
  // If the delegate refuses, the field stays editing and focused.
  if (delegate && !delegate->textFieldShouldEndEditing(*this)) return false;
  editing_ = false;
  clearFocus(this);
  updateLook();
  // The reason passed here is always committed.
  if (delegate) delegate->textFieldDidEndEditing(*this, UITextFieldDidEndEditingReason::committed);
  sendActionsForControlEvents(UIControlEventEditingDidEnd);
  return true;
}

bool UITextField::hasText() const {
  return text_ && !text_->empty();
}

bool UITextField::change(NSRange utf16Range, const std::string& replacement) {
  auto keep = shared_from_this();
  // Absent text is treated as empty.
  std::string current = text_.value_or("");
  if (auto delegate = this->delegate()) {
    if (!delegate->textFieldShouldChangeCharactersInRange(*this, utf16Range, replacement))
      return false;
    // The delegate may have set the text itself; the change applies to what is there now.
    current = text_.value_or("");
  }
  // The UTF-16 range is turned into byte offsets into the UTF-8 string. A range that cannot be
  // mapped rejects the change and leaves the text untouched.
  auto bytes = utf8Range(current, utf16Range);
  if (!bytes) return false;
  current.replace(bytes->location, bytes->length, replacement);
  text_ = current;
  updateLook();
  sendActionsForControlEvents(UIControlEventEditingChanged);
  return true;
}

void UITextField::insertText(const std::string& text) {
  // A newline is never inserted; it only calls the delegate's textFieldShouldReturn, whose answer
  // is ignored.
  if (text == "\n") {
    if (auto delegate = this->delegate()) delegate->textFieldShouldReturn(*this);
    return;
  }
  if (text.empty()) return;
  // Inserted text is always appended, as a zero-length range at the text's UTF-16 length.
  std::size_t end = utf16Length(text_.value_or(""));
  change(NSMakeRange(end, 0), text);
}

void UITextField::deleteBackward() {
  const std::string current = text_.value_or("");
  if (current.empty()) return;
  // Removes the last grapheme cluster. If the boundaries are [0, 1, 5] for "a" followed by a
  // four-byte emoji, lastStart is byte 1, its UTF-16 offset is 1, and the range of two code units
  // from 1 to 3 is deleted. With fewer than two boundaries, the deletion starts at 0.
  auto boundaries = graphemeBoundaries(current);
  std::size_t lastStart = boundaries.size() >= 2 ? boundaries[boundaries.size() - 2] : 0;
  std::size_t start = utf16Offset(current, lastStart).value_or(0);
  std::size_t length = utf16Length(current);
  change(NSMakeRange(start, length - start), "");
}

void UITextField::clearButtonTapped() {
  auto keep = shared_from_this();
  // The delegate may veto clearing. Otherwise the text becomes an empty string, not absent.
  if (auto delegate = this->delegate(); delegate && !delegate->textFieldShouldClear(*this)) return;
  bool hadText = hasText();
  text_ = std::string();
  updateLook();
  // EditingChanged fires only when there was text to clear.
  if (hadText) sendActionsForControlEvents(UIControlEventEditingChanged);
  // Tapping clear on a field that is not being edited also starts editing.
  if (!editing_) becomeFirstResponder();
}

bool UITextField::isClearButtonShown() const {
  // An empty field shows no clear button in any mode.
  if (!hasText()) return false;
  switch (clearButtonMode_) {
    case UITextFieldViewMode::never:
      return false;
    case UITextFieldViewMode::whileEditing:
      return editing_;
    case UITextFieldViewMode::unlessEditing:
      return !editing_;
    case UITextFieldViewMode::always:
      return true;
  }
  // Reached only for a value outside the enumeration.
  return false;
}

void UITextField::ensureParts() {
  // The label marks that all three parts exist, because they are built together on the first
  // layout.
  if (label_) return;
  label_ = std::make_shared<UILabel>();
  label_->setUserInteractionEnabled(false);
  addSubview(label_);
  caret_ = std::make_shared<UIView>();
  caret_->setUserInteractionEnabled(false);
  addSubview(caret_);
  // Falls back from the filled symbol to the plain one, and then to a text title when neither
  // image is available.
  clearButton_ = UIButton::buttonWithType(UIButtonType::custom);
  UIImagePtr image = UIImage::systemImageNamed("xmark.circle.fill");
  if (!image) image = UIImage::systemImageNamed("xmark");
  if (image) {
    clearButton_->setImage(image, UIControlStateNormal);
  } else {
    clearButton_->setTitle("\u00D7", UIControlStateNormal);
  }
  clearButton_->setTintColor(UIColor::systemGrayColor());
  clearButton_->setTitleColor(UIColor::systemGrayColor(), UIControlStateNormal);
  // The action captures a weak reference so that the button, which the field owns, does not keep
  // the field alive.
  std::weak_ptr<UITextField> weak = std::static_pointer_cast<UITextField>(shared_from_this());
  clearButton_->addAction(
      [weak](UIControl&) {
        if (auto field = weak.lock()) field->clearButtonTapped();
      },
      UIControlEventTouchUpInside);
  addSubview(clearButton_);
}

void UITextField::updateLook() {
  // applyLook does nothing until the parts exist, so changes made before the first layout wait for
  // layoutSubviews.
  setNeedsLayout();
  applyLook();
}

void UITextField::applyLook() {
  if (!label_) return;
  // An empty text shows the placeholder instead, in the placeholder colour.
  bool showsText = hasText();
  if (showsText) {
    label_->setText(text_);
    label_->setTextColor(textColor());
  } else {
    label_->setText(placeholder_);
    label_->setTextColor(UIColor::placeholderTextColor());
  }
  label_->setFont(font_);
  label_->setTextLanguage(language_);
  label_->setTextAlignment(alignment_);
  // While editing the end of a long text stays in view, where the typing happens.
  label_->setLineBreakMode(editing_ ? NSLineBreakMode::byTruncatingHead
                                    : NSLineBreakMode::byTruncatingTail);
  caret_->setHidden(!editing_);
  caret_->setBackgroundColor(tintColor());
  clearButton_->setHidden(!isClearButtonShown());
}

void UITextField::layoutSubviews() {
  UIControl::layoutSubviews();
  ensureParts();
  applyLook();
  CGRect b = bounds();
  CGFloat pad = padding();
  // The clear button sits at the right padding edge, centred vertically, and the text area shrinks
  // by its 19 points plus a 4-point gap. With bounds 200 wide and a border, right is 193, the
  // button starts at x 174, and the text area runs from 7 to 170, 163 wide.
  bool clear = isClearButtonShown();
  CGFloat right = b.maxX() - pad;
  if (clear) {
    clearButton_->setFrame(CGRect(right - kClearButtonSize, b.midY() - kClearButtonSize / 2,
                                  kClearButtonSize, kClearButtonSize));
    right -= kClearButtonSize + kClearButtonGap;
  }
  CGRect textRect(b.minX() + pad, b.minY(), std::max(0.0, right - b.minX() - pad), b.height());
  label_->setFrame(textRect);

  // The caret sits after the text as it is drawn (or at the start of an empty field).
  CGFloat width = 0;
  // The measured width is capped at the text area, so long text puts the caret at the area's right
  // edge.
  if (hasText()) width = std::min(textRect.width(), measure(*text_).width);
  CGFloat x = textRect.minX() + width;
  if (!hasText() && alignment_ == NSTextAlignment::center) x = textRect.midX();
  if (!hasText() && alignment_ == NSTextAlignment::right) x = textRect.maxX();
  // Centred text ends half its width past the middle, and right-aligned text always ends at the
  // right edge.
  if (hasText() && alignment_ == NSTextAlignment::center) x = textRect.midX() + width / 2;
  if (hasText() && alignment_ == NSTextAlignment::right) x = textRect.maxX();
  // The caret is one line tall but no taller than the field, centred vertically and clamped to the
  // text area's right edge.
  CGFloat height = std::min(b.height(), font_->lineHeight());
  caret_->setFrame(
      CGRect(std::min(x, textRect.maxX()), b.midY() - height / 2, kCaretWidth, height));
}

CGSize UITextField::intrinsicContentSize() const {
  // The size fits the text, or the placeholder when the field is empty, plus padding on both
  // sides. The height is at least one line even with nothing to show, and both sides round up to
  // whole pixels.
  std::string shown = hasText() ? *text_ : placeholder_.value_or("");
  CGSize text = measure(shown);
  CGFloat pad = padding();
  return {roundUpToPixel(text.width + 2 * pad),
          roundUpToPixel(std::max(text.height, font_->lineHeight()) + 2 * pad)};
}

void UITextField::touchesEnded(const UITouches& touches, UIEvent* event) {
  // The tracking state is read before calling the base, so a touch tracked until now still counts.
  // Only a tracked touch that lifts inside the field starts editing.
  bool wasTracking = isTracking();
  UIControl::touchesEnded(touches, event);
  if (!wasTracking || touches.empty()) return;
  if (isTrackingPointInside(touches.front()->locationInView(this), event)) becomeFirstResponder();
}

void UITextField::traitCollectionDidChange() {
  UIControl::traitCollectionDidChange();
  // Reapplies the look so trait-dependent colours, such as the tint used for the caret, are
  // refreshed.
  updateLook();
}
