#pragma once

#include <cstddef>
#include <optional>

#include "platform/host/HostDocument.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/quartz/TextLayout.h"

typedef struct _cairo cairo_t;

// The host app's own text field above the keyboard: the document as wrapped, multi-line text with
// a caret (and the selection, if any), scrolled so the caret stays in view. Coordinates are
// points in the window; the field draws with Cairo and Pango directly, not through layers.
class HostTextField {
 public:
  static constexpr CGFloat kFontSize = 18;
  static constexpr CGFloat kPadding = 12;

  void setFrame(const CGRect& frame) { frame_ = frame; }
  const CGRect& frame() const { return frame_; }
  void setDark(bool dark) { dark_ = dark; }
  bool isDark() const { return dark_; }

  // Draws the field into `cr`, whose user space is window points.
  void draw(cairo_t* cr, const HostDocument& document);

  // The byte offset of the character boundary nearest `point` (window points).
  std::size_t offsetAt(const HostDocument& document, const CGPoint& point);
  // The offset straight above (direction < 0) or below the caret; none on the first / last line.
  std::optional<std::size_t> offsetOnNextLine(const HostDocument& document, int direction);
  // The caret in window points (after scrolling).
  CGRect caretRect(const HostDocument& document);

 private:
  TextLayout layoutFor(const HostDocument& document) const;
  CGRect textBounds() const;
  // The caret in the text's own coordinates (unscrolled, origin at the text's top-left).
  CGRect caretInText(const TextLayout& layout, std::size_t offset) const;
  // Moves the scroll offset so that the caret is inside the field.
  void scrollToCaret(const TextLayout& layout, const HostDocument& document);

  CGRect frame_;
  bool dark_ = false;
  CGFloat scrollY_ = 0;
};
