#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSRange.h"
#include "platform/quartz/CALayerContent.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIKeyInput.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITextViewDelegate.h"

// Scrollable text of many lines, wrapped at the view's width. The text is the layer's own text
// content, drawn from the top inside `textContainerInset` (plus a line-fragment padding of 5
// points on either side) and moved by the content offset; the content size is the height the
// wrapped text needs, so a drag or scrollRangeToVisible: scrolls it.
//
// An editable text view becomes first responder on a tap; while it edits the host types into
// it through UIKeyInput at the end of the text: each change is offered to the delegate first,
// then textViewDidChange is sent and the end is scrolled into view. Text set in code tells
// nobody and does not scroll. The delegate is held weakly.
class UITextView : public UIScrollView, public UIKeyInput {
  KB_DECLARE_CLASS(UITextView)

 public:
  static constexpr CGFloat kLineFragmentPadding = 5;

  UITextView() = default;
  explicit UITextView(const CGRect& frame) : UIScrollView(frame) {}

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  // Never none: unset gives the system font of 12 points.
  UIFontPtr font() const { return font_; }
  void setFont(const UIFontPtr& font);
  // Never none: unset gives the label colour.
  UIColorPtr textColor() const { return textColor_ ? textColor_ : UIColor::labelColor(); }
  void setTextColor(const UIColorPtr& color);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment alignment);
  UIEdgeInsets textContainerInset() const { return containerInset_; }
  void setTextContainerInset(const UIEdgeInsets& inset);
  bool isEditable() const { return editable_; }
  // Making a view that is editing uneditable ends its editing.
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }

  std::shared_ptr<UITextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITextViewDelegate>& delegate) { delegate_ = delegate; }

  // Scrolls the least distance that shows the lines of `range` (UTF-16 units). A range that
  // splits a character is widened to whole characters; one past the end is cut back to it.
  void scrollRangeToVisible(NSRange range);
  // Where the characters of `range` are drawn, in content coordinates (the union of their
  // line boxes); none when the text is empty.
  std::optional<CGRect> rectForRange(NSRange range) const;

  bool isEditing() const { return editing_; }
  bool canBecomeFirstResponder() const override { return editable_ && isUserInteractionEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isFirstResponder() const override { return editing_; }

  // UIKeyInput; nothing happens in a view that is not editable.
  bool hasText() const override { return !text_.empty(); }
  void insertText(const std::string& text) override;
  void deleteBackward() override;

  // What the layer is told to draw.
  CALayerTextContent textContent() const;
  std::shared_ptr<UIView> caretView() const { return caret_; }

  void setFrame(const CGRect& frame) override;
  void setBounds(const CGRect& bounds) override;
  void layoutSubviews() override;
  void traitCollectionDidChange() override;

 protected:
  void contentOffsetDidChange() override;
  void trackingDidTap(const CGPoint& point) override;

 private:
  bool change(NSRange utf16Range, const std::string& replacement);
  UIEdgeInsets drawingInsets() const;
  void textDidChange();
  void updateLayer();
  void updateContentSize();
  void placeCaret();

  std::string text_;
  UIFontPtr font_ = UIFont::systemFontOfSize(12);
  UIColorPtr textColor_;
  NSTextAlignment alignment_ = NSTextAlignment::natural;
  UIEdgeInsets containerInset_{8, 0, 8, 0};
  bool editable_ = true;
  bool selectable_ = true;
  bool editing_ = false;
  std::weak_ptr<UITextViewDelegate> delegate_;
  std::shared_ptr<UIView> caret_;
  CGFloat measuredWidth_ = -1;
};
