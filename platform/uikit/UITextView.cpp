/*
 * Implements a scrolling, word-wrapped text view. Each setter that changes how the text wraps goes
 * through textDidChange, which drops the stored measurements, measures again and redraws.
 * measureMore splits the text into measured blocks a bounded number of bytes at a time; their
 * summed height sets the content size, and more passes are queued until all is measured.
 * textContent uses the blocks to hand the layer only the slice in view. Editing uses the
 * first-responder calls, and every typed change is offered to the weakly held delegate before it
 * is applied at the end of the text.
 */
#include "platform/uikit/UITextView.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <limits>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TextUtils.h"
#include "platform/quartz/TextLayout.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/NibValues.h"

namespace {

constexpr CGFloat kCaretWidth = 2;

// Pango reports sizes in units of PANGO_SCALE (1024) per point, so 2048 becomes 2 points.
CGFloat fromPango(int v) {
  return static_cast<CGFloat>(v) / PANGO_SCALE;
}

// The longest prefix of `text` of at most `bytes` bytes that ends between characters.
std::size_t utf8Cut(const std::string& text, std::size_t bytes) {
  // UTF-8 continuation bytes match 10xxxxxx, so stepping back past them leaves the cut just before
  // a lead byte. For "aé" (61 C3 A9) and bytes 2, text[2] is a continuation byte, so the result is
  // 1 and only "a" is kept.
  if (bytes >= text.size()) return text.size();
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return bytes;
}

// The start of the UTF-8 sequence that holds byte `index`.
std::size_t characterStart(const std::string& text, std::size_t index) {
  while (index > 0 && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) --index;
  return index;
}

// Each bind pairs a nib key with a parser and a setter. The keys text, editable and selectable
// also pass a reader that returns the current value as JSON; the delegate is connected as an
// outlet through setDelegate.
void registerUITextViewProperties(ClassInfo& c) {
  NibValues::bind<UITextView, std::string>(
      c, "text", NibValues::simple<std::string>(&NibValues::string, "a string"),
      [](UITextView& v, const std::string& s) { v.setText(s); },
      [](const UITextView& v) -> nlohmann::json { return v.text(); });
  NibValues::bind<UITextView, UIFontPtr>(
      c, "font", [](const nlohmann::json& v, std::string& e) { return NibValues::font(v, e); },
      [](UITextView& v, const UIFontPtr& font) { v.setFont(font); });
  NibValues::bind<UITextView, UIColorPtr>(
      c, "textColor",
      [](const nlohmann::json& v, std::string& e) { return NibValues::color(v, e); },
      [](UITextView& v, const UIColorPtr& color) { v.setTextColor(color); });
  NibValues::bind<UITextView, NSTextAlignment>(
      c, "textAlignment",
      NibValues::simple<NSTextAlignment>(&NibValues::textAlignment, "a text alignment"),
      [](UITextView& v, const NSTextAlignment& a) { v.setTextAlignment(a); });
  NibValues::bind<UITextView, UIEdgeInsets>(
      c, "textContainerInset", NibValues::simple<UIEdgeInsets>(&NibValues::insets, "insets"),
      [](UITextView& v, const UIEdgeInsets& i) { v.setTextContainerInset(i); });
  NibValues::bind<UITextView, bool>(
      c, "editable", NibValues::simple<bool>(&NibValues::boolean, "a boolean"),
      [](UITextView& v, const bool& b) { v.setEditable(b); },
      [](const UITextView& v) -> nlohmann::json { return v.isEditable(); });
  NibValues::bind<UITextView, bool>(
      c, "selectable", NibValues::simple<bool>(&NibValues::boolean, "a boolean"),
      [](UITextView& v, const bool& b) { v.setSelectable(b); },
      [](const UITextView& v) -> nlohmann::json { return v.isSelectable(); });
  accessorOutlet(c, "delegate", &UITextView::setDelegate);
}

}  // namespace

KB_DEFINE_CLASS(UITextView, UIScrollView, registerUITextViewProperties)

void UITextView::setText(const std::string& text) {
  // Replacing the whole text makes every block stale, so everything is measured again. No delegate
  // call is made and nothing scrolls.
  text_ = text;
  textDidChange();
}

// Nothing that is already measured changes, so the blocks stay and only the unfinished last
// paragraph is marked for measuring. An empty append returns early so that it causes no layout.
void UITextView::appendText(const std::string& text) {
  if (text.empty()) return;
  text_ += text;
  // The last paragraph grows; it is measured again at the next pass, nothing before it.
  tailMeasured_ = false;
  // This makes the next layoutSubviews measure again even when the width has not changed.
  moreToMeasure_ = true;
  setNeedsLayout();
}

void UITextView::setFont(const UIFontPtr& font) {
  // A null font falls back to the same 12-point system font as the member's default, so font_ is
  // never null when it is dereferenced.
  font_ = font ? font : UIFont::systemFontOfSize(12);
  textDidChange();
}

void UITextView::setTextLanguage(const std::string& language) {
  // Only this setter skips an equal value; the others always measure again.
  if (language == language_) return;
  language_ = language;
  textDidChange();
}

void UITextView::setTextColor(const UIColorPtr& color) {
  // Colour does not affect wrapping, so the measurements are kept and only the layer is redrawn.
  textColor_ = color;
  updateLayer();
}

void UITextView::setTextAlignment(NSTextAlignment alignment) {
  alignment_ = alignment;
  textDidChange();
}

void UITextView::setTextContainerInset(const UIEdgeInsets& inset) {
  containerInset_ = inset;
  textDidChange();
}

void UITextView::setEditable(bool editable) {
  editable_ = editable;
  if (!editable && editing_) resignFirstResponder();
}

// Adds the line-fragment padding on both sides. The default inset {8, 0, 8, 0} becomes {8, 5, 8,
// 5}.
UIEdgeInsets UITextView::drawingInsets() const {
  return {containerInset_.top, containerInset_.left + kLineFragmentPadding, containerInset_.bottom,
          containerInset_.right + kLineFragmentPadding};
}

// Both measuring (TextLayout) and drawing start from this description, so the heights of the
// blocks match what the layer draws.
CALayerTextContent UITextView::layoutContent(std::string text) const {
  CALayerTextContent content;
  content.text = std::move(text);
  content.font = font_->description();
  content.color = textColor()->cgColor();
  content.alignment = alignment_;
  content.numberOfLines = 0;
  content.lineBreakMode = NSLineBreakMode::byWordWrapping;
  content.verticalAlignment = CALayerTextVerticalAlignment::top;
  content.insets = drawingInsets();
  content.language = language_;
  return content;
}

CALayerTextContent UITextView::textContent() const {
  CGPoint offset = contentOffset();
  // The text is short, or nothing is measured yet. In that case the layer gets the whole text, or
  // its first kWholeTextBytes cut at a character boundary (a 10000-byte text with no blocks shows
  // its first 4096 bytes or fewer).
  if (text_.size() <= kWholeTextBytes || blocks_.empty()) {
    CALayerTextContent content = layoutContent(
        text_.size() <= kWholeTextBytes ? text_ : text_.substr(0, utf8Cut(text_, kWholeTextBytes)));
    // The layer's bounds origin is already the offset; the text is drawn from the content's top.
    content.contentOffset = offset;
    return content;
  }
  // A long text: the measured blocks that reach into the visible part, from the first one on
  // show, and what follows them up to a bound.
  CGFloat visibleTop = offset.y - containerInset_.top;
  CGFloat visibleBottom = visibleTop + bounds().size.height;
  // Finds the first block whose bottom lies below visibleTop. With three 20-point blocks at tops
  // 0, 20 and 40, a visibleTop of 25 selects the block at 20.
  auto first = std::upper_bound(blocks_.begin(), blocks_.end(), visibleTop,
                                [](CGFloat y, const Block& b) { return y < b.top + b.height; });
  // When no block reaches into view, the slice starts at the unmeasured tail, which sits below all
  // the blocks.
  std::size_t from = first == blocks_.end() ? measuredEnd_ : first->start;
  CGFloat top = first == blocks_.end() ? measuredHeightOfBlocks() : first->top;
  std::size_t to = from;
  for (auto b = first; b != blocks_.end() && b->top < visibleBottom; ++b) to = b->end;
  // When the slice reaches the last block, the unmeasured rest is added so that the growing tail
  // also shows.
  if (to == measuredEnd_ || first == blocks_.end()) to = text_.size();
  // The four extra bytes let utf8Cut look at the byte just after the cut.
  if (to - from > kWholeTextBytes)
    to = from + utf8Cut(text_.substr(from, kWholeTextBytes + 4), kWholeTextBytes);
  CALayerTextContent content = layoutContent(text_.substr(from, to - from));
  // The slice is drawn from its own top, so the offset is moved by the slice's position. With
  // offset.y 1000 and top 980, drawing starts 20 points into the slice.
  content.contentOffset = {offset.x, offset.y - top};
  return content;
}

void UITextView::updateLayer() {
  layer()->setTextContent(textContent());
}

void UITextView::forgetMeasurements() {
  blocks_.clear();
  measuredEnd_ = 0;
  tailHeight_ = 0;
  tailMeasured_ = false;
  // Setting this flag makes the next layout pass measure again from byte 0.
  moreToMeasure_ = true;
}

CGFloat UITextView::measuredHeightOfBlocks() const {
  // The blocks are contiguous and in order, so the bottom of the last block is their total height.
  return blocks_.empty() ? 0 : blocks_.back().top + blocks_.back().height;
}

bool UITextView::measureMore(std::size_t budget) {
  const CGFloat width =
      std::max(0.0, bounds().size.width - drawingInsets().left - drawingInsets().right);
  // Wrapping depends on the width, so any change of width drops every block.
  if (width != measuredWidth_) {
    forgetMeasurements();
    measuredWidth_ = width;
  }
  // spent counts bytes against the budget, and chunks counts long-paragraph pieces. Each pass
  // handles at most 64 KiB, and at most 16 × 256 bytes of long paragraphs.
  std::size_t spent = 0, chunks = 0;
  auto commit = [&](std::size_t end, CGFloat height) {
    blocks_.push_back({measuredEnd_, end, measuredHeightOfBlocks(), height});
    measuredEnd_ = end;
  };
  while (spent < budget && chunks < kChunksPerPass) {
    std::size_t lineFeed = text_.find('\n', measuredEnd_);
    std::size_t paragraphEnd = lineFeed == std::string::npos ? text_.size() : lineFeed;
    std::size_t length = paragraphEnd - measuredEnd_;
    if (length <= kChunkBytes) {
      // A whole paragraph, or the last one, which may still grow.
      if (lineFeed == std::string::npos && tailMeasured_) return true;
      TextLayout layout(layoutContent(text_.substr(measuredEnd_, length)), width);
      // The + 1 counts the line feed.
      spent += length + 1;
      CGFloat height = TextLayout::paragraphHeight(layout);
      if (lineFeed == std::string::npos) {
        // The text is empty, or its last paragraph: measured again when it grows.
        tailHeight_ = text_.empty() ? 0 : height;
        tailMeasured_ = true;
        return true;
      }
      // The block ends after the line feed, so the next paragraph starts at measuredEnd_.
      commit(lineFeed + 1, height);
      continue;
    }
    // A long paragraph: its lines but the last of a chunk are those of the whole paragraph.
    ++chunks;
    // Takes at most kChunkBytes, ending at a character boundary.
    std::size_t cut = utf8Cut(text_.substr(measuredEnd_, kChunkBytes + 4), kChunkBytes);
    TextLayout layout(layoutContent(text_.substr(measuredEnd_, cut)), width);
    spent += cut;
    auto last = TextLayout::lastLineStart(layout);
    // The chunk's last line may continue into the bytes that follow. So the block ends where that
    // line starts, takes last->second as its height, and that line is laid out again with the next
    // chunk.
    if (last && last->first > 0) {
      commit(measuredEnd_ + last->first, last->second);
    } else {
      // Only one line was found (for example, one unbroken word), so the whole chunk becomes a
      // block.
      commit(measuredEnd_ + cut, layout.size().height);
    }
    // measuredEnd_ has moved, so any earlier tail height no longer applies.
    tailMeasured_ = false;
  }
  // The budget or the chunk limit ran out before the end of the text.
  return false;
}

void UITextView::updateContentSize() {
  CGFloat width = bounds().size.width;
  UIEdgeInsets insets = drawingInsets();
  // The height is the blocks plus the tail, at least one line, plus the top and bottom insets.
  // Blocks of 200, a tail of 18 and insets of 8 and 8 give 234.
  moreToMeasure_ = !measureMore(kMeasureBytesPerPass);
  CGFloat textHeight = measuredHeightOfBlocks() + (tailMeasured_ ? tailHeight_ : 0);
  textHeight = std::max(textHeight, font_->lineHeight());
  setContentSize({width, insets.top + textHeight + insets.bottom});
  if (moreToMeasure_) {
    // The rest at the next passes, after whatever else waits on the main queue.
    std::weak_ptr<UIView> weak = std::static_pointer_cast<UIView>(shared_from_this());
    // The weak pointer lets the view be freed in the meantime. The next layoutSubviews sees
    // moreToMeasure_ and continues measuring.
    DispatchQueue::main().async([weak] {
      if (auto view = weak.lock()) view->setNeedsLayout();
    });
  }
}

void UITextView::textDidChange() {
  // Order matters: measuring must be forgotten before it is redone, and the layer slice depends on
  // the new blocks.
  forgetMeasurements();
  updateContentSize();
  updateLayer();
  placeCaret();
}

void UITextView::setFrame(const CGRect& frame) {
  UIScrollView::setFrame(frame);
  // Only a change of width re-measures; a change of height only moves the slice at the next
  // layout. Storing lastWidth_ stops layoutSubviews from measuring the same width again.
  if (bounds().size.width != lastWidth_) {
    lastWidth_ = bounds().size.width;
    textDidChange();
  }
}

void UITextView::setBounds(const CGRect& bounds) {
  UIScrollView::setBounds(bounds);
  if (this->bounds().size.width != lastWidth_) {
    lastWidth_ = this->bounds().size.width;
    textDidChange();
  }
}

void UITextView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  // Continues unfinished measuring, or catches a width change that did not come through setFrame
  // or setBounds.
  if (moreToMeasure_ || bounds().size.width != lastWidth_) {
    lastWidth_ = bounds().size.width;
    updateContentSize();
  }
  updateLayer();
  placeCaret();
}

void UITextView::traitCollectionDidChange() {
  UIScrollView::traitCollectionDidChange();
  updateLayer();
}

void UITextView::contentOffsetDidChange() {
  // Scrolling changes which blocks are in view, so the layer's slice is rebuilt.
  updateLayer();
}

std::optional<CGRect> UITextView::rectForRange(NSRange range) const {
  if (text_.empty()) return std::nullopt;
  std::size_t length16 = utf16Length(text_);
  // The range is clamped to the text. With a UTF-16 length of 10, {8, 5} becomes location 8 and
  // end 10.
  std::size_t location = std::min(range.location, length16);
  std::size_t end = range.length > length16 - location ? length16 : location + range.length;
  // Widen to whole characters: a location between the halves of a surrogate pair moves back,
  // an end there moves on.
  auto startByte = utf8Offset(text_, location);
  // A UTF-16 position with no byte offset is one inside a surrogate pair. The start steps back one
  // unit to cover the pair, and the end steps forward.
  if (!startByte && location > 0) startByte = utf8Offset(text_, location - 1);
  auto endByte = utf8Offset(text_, end);
  if (!endByte) endByte = utf8Offset(text_, std::min(end + 1, length16));
  std::size_t first = startByte.value_or(0);
  std::size_t last = endByte.value_or(text_.size());
  if (last < first) last = first;

  UIEdgeInsets insets = drawingInsets();
  CALayerTextContent content = textContent();
  // The layout is built from the top of the slice, without scrolling, so its line positions are
  // measured from the content's top.
  content.contentOffset = {};
  CGFloat width = std::max(0.0, bounds().size.width - insets.left - insets.right);
  TextLayout layout(content, width);
  PangoLayout* pango = layout.pangoLayout();
  if (!pango) return std::nullopt;

  auto lineOf = [&](std::size_t byte) {
    int line = 0, x = 0;
    pango_layout_index_to_line_x(pango, static_cast<int>(byte), FALSE, &line, &x);
    return line;
  };
  // Clamping to size − 1 keeps the index on a character that exists.
  int firstLine = lineOf(std::min(first, text_.size() - 1));
  // The line of the last character inside the range (an empty range: the line it starts on).
  std::size_t lastChar = last > first ? characterStart(text_, last - 1) : first;
  int lastLine = lineOf(std::min(lastChar, text_.size() - 1));
  // A range that starts at or past the end uses the line of the last character.
  if (first >= text_.size()) firstLine = lastLine = lineOf(characterStart(text_, text_.size() - 1));

  // top starts at infinity and stays there if no line is visited, which the check below turns into
  // none.
  CGFloat top = std::numeric_limits<CGFloat>::infinity(), bottom = 0;
  PangoLayoutIter* iter = pango_layout_get_iter(pango);
  int index = 0;
  // Takes the union of the vertical extents of the lines from firstLine to lastLine, and stops
  // after lastLine.
  do {
    if (index >= firstLine && index <= lastLine) {
      int y0 = 0, y1 = 0;
      pango_layout_iter_get_line_yrange(iter, &y0, &y1);
      top = std::min(top, fromPango(y0));
      bottom = std::max(bottom, fromPango(y1));
    }
    ++index;
  } while (index <= lastLine && pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  if (!(top <= bottom)) return std::nullopt;
  // The rectangle spans the full text width and is shifted by the insets into content coordinates.
  return CGRect(insets.left, insets.top + top, width, bottom - top);
}

void UITextView::scrollRangeToVisible(NSRange range) {
  auto rect = rectForRange(range);
  if (!rect) return;
  // The container inset next to the line comes along, so a range at either end shows the
  // text's margin too.
  CGRect padded(0, rect->minY() - containerInset_.top, bounds().size.width,
                rect->height() + containerInset_.top + containerInset_.bottom);
  // Scrolls the rectangle that covers the line or lines plus the container inset above and below
  // them.
  scrollRectToVisible(padded);
}

void UITextView::placeCaret() {
  if (!editing_) {
    if (caret_) caret_->setHidden(true);
    return;
  }
  if (!caret_) {
    caret_ = std::make_shared<UIView>();
    caret_->setUserInteractionEnabled(false);
    addSubview(caret_);
  }
  UIEdgeInsets insets = drawingInsets();
  // With no text, the caret sits at the top-left of the text area and is one line high.
  CGRect caret(insets.left, insets.top, kCaretWidth, font_->lineHeight());
  if (!text_.empty()) {
    CALayerTextContent content = textContent();
    content.contentOffset = {};
    TextLayout layout(content, std::max(0.0, bounds().size.width - insets.left - insets.right));
    if (PangoLayout* pango = layout.pangoLayout()) {
      PangoRectangle strong;
      // Asks Pango where the cursor would stand at the text's last byte index, since typing only
      // happens at the end.
      pango_layout_get_cursor_pos(pango, static_cast<int>(text_.size()), &strong, nullptr);
      caret = CGRect(insets.left + fromPango(strong.x), insets.top + fromPango(strong.y),
                     kCaretWidth, fromPango(strong.height));
    }
  }
  caret_->setFrame(caret);
  // Takes the tint colour each time, so a change of tint shows at the next placement.
  caret_->setBackgroundColor(tintColor());
  caret_->setHidden(false);
}

bool UITextView::becomeFirstResponder() {
  if (editing_) return true;
  if (!canBecomeFirstResponder()) return false;
  // keep holds the view alive while the delegate and the previous responder run code that might
  // release it.
  auto keep = shared_from_this();
  auto delegate = this->delegate();
  // The delegate is asked before the current responder resigns. If the delegate refuses, the other
  // field keeps editing.
  if (delegate && !delegate->textViewShouldBeginEditing(*this)) return false;
  auto previous = focusedResponder();
  if (previous && previous.get() != this && !previous->resignFirstResponder()) return false;
  // This must be set before placeCaret, which shows the caret only while editing_ is true.
  editing_ = true;
  setFocus(std::static_pointer_cast<UIResponder>(shared_from_this()));
  placeCaret();
  if (delegate) delegate->textViewDidBeginEditing(*this);
  return true;
}

bool UITextView::resignFirstResponder() {
  if (!editing_) return true;
  auto keep = shared_from_this();
  auto delegate = this->delegate();
  if (delegate && !delegate->textViewShouldEndEditing(*this)) return false;
  // Cleared first so that placeCaret hides the caret.
  editing_ = false;
  clearFocus(this);
  placeCaret();
  if (delegate) delegate->textViewDidEndEditing(*this);
  return true;
}

bool UITextView::change(NSRange utf16Range, const std::string& replacement) {
  // In an uneditable view nothing happens, and the delegate is not asked.
  if (!editable_) return false;
  auto keep = shared_from_this();
  auto delegate = this->delegate();
  if (delegate && !delegate->textViewShouldChangeTextInRange(*this, utf16Range, replacement))
    return false;
  auto bytes = utf8Range(text_, utf16Range);
  // A range that does not map to bytes is dropped, even though the delegate agreed to it.
  if (!bytes) return false;
  text_.replace(bytes->location, bytes->length, replacement);
  textDidChange();
  // Sent after re-measuring, so the delegate sees the new text and content size.
  if (delegate) delegate->textViewDidChange(*this);
  // Typing keeps the end, where it happens, in view.
  std::size_t length16 = utf16Length(text_);
  // Scrolls the last UTF-16 unit into view.
  if (length16 > 0) scrollRangeToVisible(NSMakeRange(length16 - 1, 1));
  return true;
}

void UITextView::insertText(const std::string& text) {
  if (text.empty()) return;
  // The insertion point is always the end: a zero-length range at the UTF-16 length.
  change(NSMakeRange(utf16Length(text_), 0), text);
}

void UITextView::deleteBackward() {
  if (text_.empty()) return;
  auto boundaries = graphemeBoundaries(text_);
  // The second-to-last boundary is the start of the last grapheme cluster. If the boundaries of
  // "ab" plus a four-byte emoji are 0, 1, 2 and 6, the start is byte 2, which is UTF-16 offset 2,
  // so the range {2, 2} removes the emoji's surrogate pair.
  std::size_t lastStart = boundaries.size() >= 2 ? boundaries[boundaries.size() - 2] : 0;
  std::size_t start = utf16Offset(text_, lastStart).value_or(0);
  change(NSMakeRange(start, utf16Length(text_) - start), "");
}

void UITextView::trackingDidTap(const CGPoint& point) {
  (void)point;
  // The tap point is ignored. becomeFirstResponder itself refuses views that are not editable or
  // not interactive.
  becomeFirstResponder();
}
