#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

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
//
// The text is measured paragraph by paragraph (a long paragraph in groups of lines), and a
// paragraph once measured is not measured again while the width and the look stay: appended
// text costs what it adds. Appended text is measured at the next layout pass, at most
// kMeasureBytesPerPass of it per pass (the rest at the following ones, so that a huge answer
// never holds up the keys). The layer is given the paragraphs on show only.
class UITextView : public UIScrollView, public UIKeyInput {
  KB_DECLARE_CLASS(UITextView)

 public:
  static constexpr CGFloat kLineFragmentPadding = 5;

  UITextView() = default;
  explicit UITextView(const CGRect& frame) : UIScrollView(frame) {}

  static constexpr std::size_t kMeasureBytesPerPass = 64 * 1024;
  // Up to this size the layer is given the whole text; a paragraph longer than a chunk is
  // measured a chunk at a time.
  static constexpr std::size_t kWholeTextBytes = 4096;
  // (Laying out one unbroken word costs more than its length: chunks are small, and a pass
  // lays out a bounded number of them.)
  static constexpr std::size_t kChunkBytes = 256;
  static constexpr std::size_t kChunksPerPass = 16;

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  // Adds `text` at the end, as setText(text() + text) would, in time that depends on `text`.
  void appendText(const std::string& text);
  // Never none: unset gives the system font of 12 points.
  UIFontPtr font() const { return font_; }
  void setFont(const UIFontPtr& font);
  // Never none: unset gives the label colour.
  UIColorPtr textColor() const { return textColor_ ? textColor_ : UIColor::labelColor(); }
  void setTextColor(const UIColorPtr& color);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment alignment);
  // The language of the text as a BCP 47 tag ("ta", "zh-Hant"); empty (the default): the
  // system's default language. Where fonts of several languages cover a script, it picks the
  // one made for this language (Chinese in its own glyph forms, not Japanese ones).
  const std::string& textLanguage() const { return language_; }
  void setTextLanguage(const std::string& language);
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
  // A measured run of the text: whole paragraphs with their line feed, or whole lines of a
  // long paragraph.
  struct Block {
    std::size_t start = 0, end = 0;
    CGFloat top = 0, height = 0;
  };
  bool change(NSRange utf16Range, const std::string& replacement);
  void forgetMeasurements();
  // Measures up to `budget` bytes of what is not measured yet; whether all is measured now.
  bool measureMore(std::size_t budget);
  CGFloat measuredHeightOfBlocks() const;
  CALayerTextContent layoutContent(std::string text) const;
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
  std::string language_;
  std::weak_ptr<UITextViewDelegate> delegate_;
  std::shared_ptr<UIView> caret_;
  // The width the blocks were measured for (without insets), and the view's last width.
  CGFloat measuredWidth_ = -1;
  CGFloat lastWidth_ = -1;
  std::vector<Block> blocks_;
  // The text from here on is not in a block yet; its height (the last paragraph's, measured
  // at the last pass) is tailHeight_.
  std::size_t measuredEnd_ = 0;
  CGFloat tailHeight_ = 0;
  bool tailMeasured_ = false;
  bool moreToMeasure_ = false;
};
