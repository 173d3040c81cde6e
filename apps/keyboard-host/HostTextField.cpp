/*
 * Lays out, draws and hit-tests the host's multi-line text field with Pango. layoutFor keeps one
 * wrapped layout of the document while its text, colours and width stay the same. draw, picture,
 * caretRect and offsetAt take that layout and then call scrollToCaret, so scrollY_ is current
 * before they turn text coordinates into window points or back. draw paints the box, placeholder,
 * selection, text and caret; picture records line by line what draw shows, and changes compares
 * two pictures to find the areas to repaint. Offsets are byte offsets into the document's UTF-8
 * text, like Pango's indices.
 */
#include "apps/keyboard-host/HostTextField.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kCornerRadius = 10;
constexpr CGFloat kCaretWidth = 2;
constexpr const char* kPlaceholder = "Tap the keys below, or type here";

// Pango measures in units of 1/PANGO_SCALE of a point; toPango rounds to the nearest unit.
CGFloat fromPango(int v) {
  return static_cast<CGFloat>(v) / PANGO_SCALE;
}
int toPango(CGFloat v) {
  return static_cast<int>(std::lround(v * PANGO_SCALE));
}

void setColor(cairo_t* cr, const CGColor& c) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

void roundedRect(cairo_t* cr, const CGRect& r, CGFloat radius) {
  CGFloat x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
  // The radius is capped at half the width and height so the four quarter arcs, drawn clockwise
  // from the top right, never cross on a small frame.
  radius = std::min({radius, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Pango reports a click inside a character as its index plus the characters to skip to reach
// the nearer edge.
std::size_t skipCharacters(const std::string& text, int index, int trailing) {
  // The index is clamped to the text, then moved on by whole UTF-8 characters, stopping at the
  // end. Example: in "héllo", index 1 with trailing 1 skips the two-byte é and gives 3.
  std::size_t at =
      static_cast<std::size_t>(std::clamp<int>(index, 0, static_cast<int>(text.size())));
  const char* start = text.c_str();
  const char* p = start + at;
  for (int i = 0; i < trailing && *p; ++i) p = g_utf8_next_char(p);
  return std::min(static_cast<std::size_t>(p - start), text.size());
}

}  // namespace

CGRect HostTextField::textBounds() const {
  return frame_.insetBy(kPadding, kPadding);
}

const TextLayout& HostTextField::layoutFor(const HostDocument& document) {
  // At least 1 wide so an empty frame still lays out. dark is part of the cache key because the
  // text colour is built into the layout.
  const CGFloat width = std::max(textBounds().width(), 1.0);
  if (layout_ && layout_->dark == dark_ && layout_->width == width &&
      layout_->text == document.text())
    return layout_->layout;
  CALayerTextContent content;
  content.text = document.text();
  content.font = FontDescription::system(kFontSize);
  content.numberOfLines = 0;
  content.lineBreakMode = NSLineBreakMode::byWordWrapping;
  content.verticalAlignment = CALayerTextVerticalAlignment::top;
  content.color = dark_ ? CGColor::white(1) : CGColor::black();
  layout_ = std::make_shared<const CachedLayout>(
      CachedLayout{document.text(), dark_, width, TextLayout(content, width)});
  return layout_->layout;
}

CGRect HostTextField::caretInText(const TextLayout& layout, std::size_t offset) const {
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout.pangoLayout(), static_cast<int>(offset), &strong, nullptr);
  return {fromPango(strong.x), fromPango(strong.y), kCaretWidth, fromPango(strong.height)};
}

void HostTextField::scrollToCaret(const TextLayout& layout, const HostDocument& document) {
  CGRect caret = caretInText(layout, document.cursor());
  CGFloat visible = textBounds().height();
  // Scrolls the least distance: with 100 points visible and the caret's bottom at 130, scrollY_
  // becomes 30. A caret above the view scrolls to its top.
  if (caret.maxY() - scrollY_ > visible) scrollY_ = caret.maxY() - visible;
  if (caret.minY() - scrollY_ < 0) scrollY_ = caret.minY();
  // Never scrolled past the end of the text (after deletions).
  CGFloat maxScroll = std::max(0.0, layout.size().height - visible);
  // The upper bound is the larger of the text's overflow and what the caret needs, so a caret on a
  // line past the laid-out height stays in view.
  scrollY_ = std::clamp(scrollY_, 0.0, std::max(maxScroll, caret.maxY() - visible));
}

CGRect HostTextField::caretRect(const HostDocument& document) {
  const TextLayout& layout = layoutFor(document);
  scrollToCaret(layout, document);
  CGRect caret = caretInText(layout, document.cursor());
  CGRect text = textBounds();
  return caret.offsetBy(text.minX(), text.minY() - scrollY_);
}

std::size_t HostTextField::offsetAt(const HostDocument& document, const CGPoint& point) {
  const TextLayout& layout = layoutFor(document);
  scrollToCaret(layout, document);
  CGRect text = textBounds();
  CGFloat x = point.x - text.minX();
  // The inverse of caretRect's mapping. Pango gives the nearest position even for a point outside
  // the text.
  CGFloat y = point.y - text.minY() + scrollY_;
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(layout.pangoLayout(), toPango(x), toPango(y), &index, &trailing);
  return skipCharacters(document.text(), index, trailing);
}

std::optional<std::size_t> HostTextField::offsetOnNextLine(const HostDocument& document,
                                                           int direction) {
  const TextLayout& layout = layoutFor(document);
  PangoLayout* pl = layout.pangoLayout();
  int line = 0, x = 0;
  // The caret's line and its x in Pango units; keeping that x on the target line keeps the column
  // when moving up and down.
  pango_layout_index_to_line_x(pl, static_cast<int>(document.cursor()), FALSE, &line, &x);
  int target = line + (direction < 0 ? -1 : 1);
  if (target < 0 || target >= pango_layout_get_line_count(pl)) return std::nullopt;
  PangoLayoutLine* next = pango_layout_get_line_readonly(pl, target);
  int index = 0, trailing = 0;
  pango_layout_line_x_to_index(next, x, &index, &trailing);
  std::size_t offset = skipCharacters(document.text(), index, trailing);
  // At the end of a wrapped line the edge found is the next line's start; stay on this line.
  int endLine = 0, ignored = 0;
  pango_layout_index_to_line_x(pl, static_cast<int>(offset), FALSE, &endLine, &ignored);
  // Example: a line wrapped after "hello ". An x past the end of the target line gives its last
  // character with trailing 1, whose far edge is the next line's first offset, so the character's
  // own start is taken instead.
  if (endLine != target && trailing > 0) offset = skipCharacters(document.text(), index, 0);
  return offset;
}

void HostTextField::draw(cairo_t* cr, const HostDocument& document) {
  const CGColor field = dark_ ? CGColor::rgba(0.11, 0.11, 0.12) : CGColor::white(1);
  const CGColor border = dark_ ? CGColor::white(1, 0.12) : CGColor::white(0, 0.12);
  const CGColor tint = CGColor::rgba(0, 0.478, 1);

  cairo_save(cr);
  roundedRect(cr, frame_, kCornerRadius);
  setColor(cr, field);
  cairo_fill_preserve(cr);
  setColor(cr, border);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  const TextLayout& layout = layoutFor(document);
  scrollToCaret(layout, document);
  CGRect text = textBounds();
  // The caret and the first and last lines may reach into the padding.
  cairo_rectangle(cr, frame_.minX() + 2, frame_.minY() + 2, frame_.width() - 4,
                  frame_.height() - 4);
  // The clip sits 2 points inside the rounded border but outside the text bounds; cairo_restore at
  // the end drops it.
  cairo_clip(cr);
  CGFloat originX = text.minX(), originY = text.minY() - scrollY_;

  // The placeholder has its own layout and is drawn only for an empty document; the caret is still
  // drawn over it.
  if (document.text().empty()) {
    CALayerTextContent placeholder;
    placeholder.text = kPlaceholder;
    placeholder.font = FontDescription::system(kFontSize);
    placeholder.color = dark_ ? CGColor::white(1, 0.35) : CGColor::white(0, 0.3);
    placeholder.verticalAlignment = CALayerTextVerticalAlignment::top;
    TextLayout(placeholder, std::nullopt).draw(cr, text);
  }

  PangoLayout* pl = layout.pangoLayout();
  auto selected = document.selectedText();
  if (selected && !selected->empty()) {
    int start = static_cast<int>(document.cursor());
    // The selection is taken to begin at the cursor and run for the selected text's byte length.
    int end = start + static_cast<int>(selected->size());
    setColor(cr, tint.withAlpha(0.25));
    PangoLayoutIter* iter = pango_layout_get_iter(pl);
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      int* ranges = nullptr;
      int count = 0;
      // Each line gives the x spans of the selected bytes on it. All spans join one path that is
      // filled once after the loop, and each line's array is freed with g_free.
      pango_layout_line_get_x_ranges(line, start, end, &ranges, &count);
      for (int i = 0; i < count; ++i) {
        CGFloat x0 = fromPango(ranges[2 * i]), x1 = fromPango(ranges[2 * i + 1]);
        cairo_rectangle(cr, originX + x0, originY + fromPango(logical.y), x1 - x0,
                        fromPango(logical.height));
      }
      g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    cairo_fill(cr);
  }

  if (!document.text().empty()) {
    setColor(cr, dark_ ? CGColor::white(1) : CGColor::black());
    cairo_move_to(cr, originX, originY);
    pango_cairo_show_layout(cr, pl);
  }

  if (!selected || selected->empty()) {
    // Shifted 1 point left so the 2-point caret straddles the character boundary; drawn only when
    // nothing is selected.
    CGRect caret = caretInText(layout, document.cursor()).offsetBy(originX - 1, originY);
    setColor(cr, tint);
    cairo_rectangle(cr, caret.minX(), caret.minY(), caret.width(), caret.height());
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

HostTextField::Picture HostTextField::picture(const HostDocument& document) {
  Picture picture;
  picture.frame = frame_;
  picture.dark = dark_;
  picture.placeholder = document.text().empty();
  const TextLayout& layout = layoutFor(document);
  scrollToCaret(layout, document);
  CGRect text = textBounds();
  CGFloat originY = text.minY() - scrollY_;
  auto selected = document.selectedText();
  std::size_t selStart = document.cursor();
  std::size_t selEnd = selected ? selStart + selected->size() : selStart;
  PangoLayoutIter* iter = pango_layout_get_iter(layout.pangoLayout());
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    CGFloat y = originY + fromPango(logical.y), h = fromPango(logical.height);
    // Off the field: not shown.
    if (y + h < frame_.minY() || y > frame_.maxY()) continue;
    Picture::Line entry;
    // Reaches half a line above and below: a line at y 40, 20 high, covers 30 to 70.
    entry.rect = {frame_.minX(), y - h / 2, frame_.width(), h * 2};
    std::size_t start = static_cast<std::size_t>(line->start_index);
    std::size_t end =
        std::min(start + static_cast<std::size_t>(line->length), document.text().size());
    entry.text = document.text().substr(std::min(start, end), end - std::min(start, end));
    // The overlap of the selection with the line's bytes, cut to the line: a selection from 5 to
    // 15 on a line from 10 to 20 records 10 to 15.
    if (selEnd > selStart && selStart <= end && selEnd >= start) {
      entry.selectionStart = std::max(selStart, start);
      entry.selectionEnd = std::min(selEnd, end);
    }
    picture.lines.push_back(std::move(entry));
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  if (selEnd == selStart) {
    // The rectangle draw fills, grown by 1 point each way to take in its antialiased edges.
    picture.caret =
        caretInText(layout, document.cursor()).offsetBy(text.minX() - 1, originY).insetBy(-1, -1);
  }
  return picture;
}

std::vector<CGRect> HostTextField::changes(const Picture& before, const Picture& after) {
  if (before == after) return {};
  if (before.frame != after.frame || before.dark != after.dark ||
      before.placeholder != after.placeholder || after.placeholder) {
    // A changed frame, colour or placeholder, or any placeholder at all, repaints the union of the
    // old and new frames; the old frame is null before the first picture.
    return {before.frame.isNull() ? after.frame : before.frame.unionWith(after.frame)};
  }
  std::vector<CGRect> out;
  std::size_t n = std::max(before.lines.size(), after.lines.size());
  // Lines are paired by index, so a line inserted above shifts and repaints every line after it;
  // both the old and the new rectangles are kept.
  for (std::size_t i = 0; i < n; ++i) {
    const Picture::Line* a = i < before.lines.size() ? &before.lines[i] : nullptr;
    const Picture::Line* b = i < after.lines.size() ? &after.lines[i] : nullptr;
    if (a && b && *a == *b) continue;
    if (a) out.push_back(a->rect);
    if (b) out.push_back(b->rect);
  }
  if (before.caret != after.caret) {
    if (!before.caret.isNull()) out.push_back(before.caret);
    if (!after.caret.isNull()) out.push_back(after.caret);
  }
  for (CGRect& r : out) r = r.intersection(after.frame);
  return out;
}
