#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

  // What the field shows, to find where a change must be redrawn: its frame and colours, and line
  // by line (window points) the text, the selected bytes and the caret.
  struct Picture {
    struct Line {
      CGRect rect;
      std::string text;
      // The selected bytes of the line, as offsets in the document; equal when none.
      std::size_t selectionStart = 0;
      std::size_t selectionEnd = 0;
      bool operator==(const Line&) const = default;
    };
    CGRect frame = CGRect::null();
    bool dark = false;
    bool placeholder = false;
    std::vector<Line> lines;
    // Null when the caret is not shown (a selection is).
    CGRect caret = CGRect::null();
    bool operator==(const Picture&) const = default;
  };
  Picture picture(const HostDocument& document);
  // Where two pictures differ, in window points: the lines that differ (the field's width, a
  // little above and below for the glyphs that reach out of their line) and both carets; the
  // whole field when its frame, colours or placeholder differ.
  static std::vector<CGRect> changes(const Picture& before, const Picture& after);

 private:
  // The document's layout, kept while the text, colours and width stay the same.
  const TextLayout& layoutFor(const HostDocument& document);
  CGRect textBounds() const;
  // The caret in the text's own coordinates (unscrolled, origin at the text's top-left).
  CGRect caretInText(const TextLayout& layout, std::size_t offset) const;
  // Moves the scroll offset so that the caret is inside the field.
  void scrollToCaret(const TextLayout& layout, const HostDocument& document);

  CGRect frame_;
  bool dark_ = false;
  CGFloat scrollY_ = 0;
  struct CachedLayout {
    std::string text;
    bool dark = false;
    CGFloat width = 0;
    TextLayout layout;
  };
  // Shared by copies of the field (a layout is never changed once made).
  std::shared_ptr<const CachedLayout> layout_;
};
