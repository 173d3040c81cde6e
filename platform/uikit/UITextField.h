#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSRange.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIKeyInput.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextFieldDelegate.h"

enum class UITextFieldViewMode { never = 0, whileEditing = 1, unlessEditing = 2, always = 3 };
enum class UITextFieldBorderStyle { none = 0, line = 1, bezel = 2, roundedRect = 3 };

class UITextField;
using UITextFieldPtr = std::shared_ptr<UITextField>;

// One line of editable text. A tap makes it first responder (editing begins; a field or text
// view that was editing ends first); resignFirstResponder ends the editing. While it edits, the
// host types into it through UIKeyInput: every change is offered to the delegate's
// textFieldShouldChangeCharactersInRange first (ranges in UTF-16 units) and applied only when
// allowed, then announced as editingChanged. Typing happens at the end of the text; there is no
// cursor movement or selection.
//
// The text, or the placeholder while there is none, is drawn by a label on its own layer; a
// caret shows the end of the text while editing, and the clear button (shown as
// clearButtonMode says, when there is text) empties the field if the delegate agrees.
//
// The text starts empty; it can be set absent, which reads differently from empty (as typing
// sees it, absent text is empty). Setting it in code tells nobody. The delegate is held weakly.
class UITextField : public UIControl, public UIKeyInput {
  KB_DECLARE_CLASS(UITextField)

 public:
  UITextField() = default;
  explicit UITextField(const CGRect& frame) : UIControl(frame) {}

  const std::optional<std::string>& text() const { return text_; }
  void setText(const std::optional<std::string>& text);
  const std::optional<std::string>& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::optional<std::string>& placeholder);
  // Never none: unset gives the system font of 17 points.
  UIFontPtr font() const { return font_; }
  void setFont(const UIFontPtr& font);
  // Never none: unset gives the label colour.
  UIColorPtr textColor() const { return textColor_ ? textColor_ : UIColor::labelColor(); }
  void setTextColor(const UIColorPtr& color);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment alignment);
  UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(UITextFieldViewMode mode);
  UITextFieldBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(UITextFieldBorderStyle style);
  // The language of the text as a BCP 47 tag ("ta", "zh-Hant"); empty (the default): the
  // system's default language. Where fonts of several languages cover a script, it picks the
  // one made for this language (Chinese in its own glyph forms, not Japanese ones).
  const std::string& textLanguage() const { return language_; }
  void setTextLanguage(const std::string& language);

  std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITextFieldDelegate>& delegate) { delegate_ = delegate; }

  bool isEditing() const { return editing_; }
  bool canBecomeFirstResponder() const override;
  // Begins editing (if the delegate agrees and the input editing before lets go).
  bool becomeFirstResponder() override;
  // Ends editing (if the delegate agrees); true when the field is not editing afterwards.
  bool resignFirstResponder() override;
  bool isFirstResponder() const override { return editing_; }

  // UIKeyInput. "\n" is the return key: it asks textFieldShouldReturn and types nothing.
  bool hasText() const override;
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  // What a tap on the clear button does (whether or not the button is showing).
  void clearButtonTapped();
  // Whether the clear button shows now.
  bool isClearButtonShown() const;

  // The parts, for the host and for tests: the label that shows text or placeholder, the caret
  // and the clear button (made on first layout).
  std::shared_ptr<UILabel> textLabel() const { return label_; }
  std::shared_ptr<UIView> caretView() const { return caret_; }
  std::shared_ptr<UIButton> clearButton() const { return clearButton_; }

  void layoutSubviews() override;
  CGSize intrinsicContentSize() const override;
  void touchesEnded(const UITouches& touches, UIEvent* event) override;
  void traitCollectionDidChange() override;

 private:
  // Offers the change to the delegate, applies it when allowed; true when applied.
  bool change(NSRange utf16Range, const std::string& replacement);
  void ensureParts();
  // Marks the field for layout and shows its state on the parts that exist.
  void updateLook();
  void applyLook();
  CGFloat padding() const;
  CGSize measure(const std::string& text) const;

  std::optional<std::string> text_ = std::string();
  std::optional<std::string> placeholder_;
  UIFontPtr font_ = UIFont::systemFontOfSize(17);
  UIColorPtr textColor_;
  NSTextAlignment alignment_ = NSTextAlignment::natural;
  UITextFieldViewMode clearButtonMode_ = UITextFieldViewMode::never;
  UITextFieldBorderStyle borderStyle_ = UITextFieldBorderStyle::none;
  std::weak_ptr<UITextFieldDelegate> delegate_;
  bool editing_ = false;
  std::string language_;

  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UIView> caret_;
  std::shared_ptr<UIButton> clearButton_;
};
