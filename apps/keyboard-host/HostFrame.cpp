/*
 * Keeps the window's picture between frames and repaints only what changed. draw lays the host
 * out, then compares the keyboard renderer's changes, the field's Picture, the key flash and the
 * notice with what the last frame recorded, and collects the differing areas as pixel rectangles.
 * A new screen size, keyboard top or appearance, or an invalidate, replaces them with the whole
 * frame. It then paints the full scene under a clip to those rectangles and returns them for
 * uploadRects, which copies just them into the window's texture.
 */
#include "apps/keyboard-host/HostFrame.h"

#include <SDL.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/host/Host.h"
#include "platform/quartz/CAMediaTiming.h"
#include "platform/uikit/UIWindow.h"

namespace {

// Padding in points around the notice text; noticeRect measures with it and drawNotice places the
// text with it.
constexpr double kNoticePadX = 16;
constexpr double kNoticePadY = 8;

// The caller must g_object_unref the layout. Measuring and drawing both build it here, so the
// measured size fits the text drawn.
PangoLayout* noticeLayout(cairo_t* cr, const std::string& text) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Inter 15");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

}  // namespace

PixelRect HostFrame::toPixels(const CGRect& r) const {
  if (r.isNull() || r.isEmpty()) return {};
  // One pixel more each way: edges drawn across a pixel, and the keyboard's picture resampled
  // when its top is not on a whole pixel.
  double x0 = std::floor(r.minX() * scale_) - 1, y0 = std::floor(r.minY() * scale_) - 1;
  double x1 = std::ceil(r.maxX() * scale_) + 1, y1 = std::ceil(r.maxY() * scale_) + 1;
  PixelRect whole{0, 0, frame_.width(), frame_.height()};
  // At scale 3, points 10.2 to 20 give pixels 30 - 1 = 29 to 60 + 1 = 61, which is 32 wide. The
  // intersection cuts whatever the margin pushes past the frame's edges.
  return PixelRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                   static_cast<int>(y1 - y0)}
      .intersection(whole);
}

CGRect HostFrame::noticeRect(const std::string& text, const Host& host, CGFloat keyboardTop) {
  if (text.empty()) return CGRect::null();
  if (text == notice_ && !noticeRect_.isNull()) return noticeRect_;
  // Measured as drawn: in the frame's scale.
  cairo_t* cr = cairo_create(frame_.surface());
  cairo_scale(cr, scale_, scale_);
  PangoLayout* layout = noticeLayout(cr, text);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  g_object_unref(layout);
  cairo_destroy(cr);
  const double w = tw + 2 * kNoticePadX, h = th + 2 * kNoticePadY;
  // Example: a 100 by 18 text gives a 132 by 34 box; on a 390-point screen with the keyboard at
  // 500 it sits at x 129, y 450.
  return {(host.screenSize().width - w) / 2, keyboardTop - h - 16, w, h};
}

void HostFrame::drawNotice(cairo_t* cr, const std::string& text, const CGRect& rect) {
  if (text.empty()) return;
  PangoLayout* layout = noticeLayout(cr, text);
  const double x = rect.minX(), y = rect.minY(), w = rect.width(), h = rect.height();
  const double r = h / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, M_PI / 2);
  cairo_arc(cr, x + r, y + r, r, M_PI / 2, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 0.15, 0.15, 0.17, 0.9);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, x + kNoticePadX, y + kNoticePadY);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

std::vector<PixelRect> HostFrame::draw(Host& host, HostTextField& field, const Overlays& overlays) {
  const CGSize screen = host.screenSize();
  const double scale = scale_;
  // A new size leaves no old picture to keep, so the frame is redrawn in full.
  const int pw = static_cast<int>(std::ceil(screen.width * scale));
  const int ph = static_cast<int>(std::ceil(screen.height * scale));
  if (frame_.width() != pw || frame_.height() != ph) {
    frame_ = RenderedImage(pw, ph, scale);
    valid_ = false;
  }
  if (frame_.isEmpty()) return {};

  host.layout();
  const bool dark = host.settings().keyboardAppearance == UIKeyboardAppearance::Dark;
  const CGFloat top = screen.height - host.keyboardHeight();
  const bool full = !valid_ || screen != screen_ || top != keyboardTop_ || dark != dark_;
  // Set before the field's picture is taken, so the comparison below sees the new frame and
  // colours.
  field.setDark(dark);
  field.setFrame({kFieldMargin, kFieldMargin, screen.width - 2 * kFieldMargin,
                  std::max(top - 2 * kFieldMargin, 1.0)});

  std::vector<PixelRect> rects;
  // The keyboard's layers, drawn apart and laid into the frame below the host's part.
  for (const PixelRect& r : renderer_.renderChanges(*host.window()->layer(), scale,
                                                    CACurrentMediaTime(), keyboardImage_)) {
    // Renderer rectangles are keyboard-image pixels. Dividing by scale gives keyboard points and
    // adding top moves them into the window, so at scale 3 an image row 30 becomes top + 10.
    rects.push_back(toPixels({r.x / scale, top + r.y / scale, r.width / scale, r.height / scale}));
  }
  // The field, looked at again only when what it shows may have changed.
  const HostDocument& document = host.document();
  auto selection = document.selectedText();
  // A full redraw also rebuilds the picture, so field_ matches what is drawn.
  if (full || document.text() != fieldText_ || document.cursor() != fieldCursor_ ||
      selection != fieldSelection_ || field.frame() != field_.frame) {
    HostTextField::Picture picture = field.picture(document);
    for (const CGRect& r : HostTextField::changes(field_, picture)) rects.push_back(toPixels(r));
    field_ = std::move(picture);
    fieldText_ = document.text();
    fieldCursor_ = document.cursor();
    fieldSelection_ = std::move(selection);
  }
  // The flash fades from frame to frame.
  std::optional<PixelRect> flash;
  if (overlays.flash) {
    const CGRect& f = *overlays.flash;
    flash = toPixels({f.minX(), f.minY() + top, f.width(), f.height()});
  }
  // Both the last flash rectangle, to erase it, and the current one are redrawn, so a fading flash
  // repaints every frame and once more after it ends.
  if (flash_) rects.push_back(*flash_);
  if (flash) rects.push_back(*flash);
  flash_ = flash;
  const CGRect notice = noticeRect(overlays.notice, host, top);
  if (overlays.notice != notice_ || notice != noticeRect_) {
    if (!noticeRect_.isNull()) rects.push_back(toPixels(noticeRect_));
    if (!notice.isNull()) rects.push_back(toPixels(notice));
  }
  notice_ = overlays.notice;
  noticeRect_ = notice;

  screen_ = screen;
  keyboardTop_ = top;
  dark_ = dark;
  valid_ = true;
  if (full) {
    rects = {{0, 0, pw, ph}};
  } else {
    rects = mergePixelRects(std::move(rects));
    // Nothing changed: nothing is drawn, and the window keeps its texture.
    if (rects.empty()) return rects;
  }

  cairo_t* cr = cairo_create(frame_.surface());
  if (!full) {
    // Clipped in pixels, before the scale, so the whole scene painted below changes only pixels
    // inside the rectangles and the frame equals a full drawing.
    for (const PixelRect& r : rects) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
  }
  cairo_scale(cr, scale, scale);
  if (dark) {
    cairo_set_source_rgb(cr, 0, 0, 0);
  } else {
    cairo_set_source_rgb(cr, 0.949, 0.949, 0.969);
  }
  cairo_paint(cr);
  // Skipped when no repainted rectangle touches the field.
  const PixelRect fieldPixels = toPixels(field.frame());
  if (std::any_of(rects.begin(), rects.end(),
                  [&](const PixelRect& r) { return r.intersects(fieldPixels); }))
    field.draw(cr, document);

  // The system's backdrop under the keyboard, for a keyboard view that leaves it showing.
  if (dark) {
    cairo_set_source_rgb(cr, 0.17, 0.17, 0.17);
  } else {
    cairo_set_source_rgb(cr, 0.82, 0.83, 0.85);
  }
  cairo_rectangle(cr, 0, top, screen.width, host.keyboardHeight());
  cairo_fill(cr);
  if (!keyboardImage_.isEmpty()) {
    cairo_save(cr);
    cairo_translate(cr, 0, top);
    // Undoes the point scale so one keyboard-image pixel lands on one frame pixel.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, keyboardImage_.surface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  if (overlays.flash) {
    double alpha = (dark ? 0.22 : 0.3) * std::clamp(overlays.flashStrength, 0.0, 1.0);
    cairo_set_source_rgba(cr, 1, 1, 1, alpha);
    const CGRect& r = *overlays.flash;
    cairo_rectangle(cr, r.minX(), r.minY() + top, r.width(), r.height());
    cairo_fill(cr);
  }
  drawNotice(cr, overlays.notice, notice);
  cairo_destroy(cr);
  cairo_surface_flush(frame_.surface());
  return rects;
}

void uploadRects(SDL_Texture* texture, const RenderedImage& image,
                 const std::vector<PixelRect>& rects) {
  if (!texture || image.isEmpty()) return;
  for (const PixelRect& r : rects) {
    if (r.isEmpty()) continue;
    SDL_Rect area{r.x, r.y, r.width, r.height};
    // Offset of the rectangle's top-left byte, at 4 bytes a pixel. SDL reads each row of width
    // pixels, stepping by the image's stride, so the texture must match the image's size.
    const std::uint8_t* pixels =
        image.data() + static_cast<std::ptrdiff_t>(r.y) * image.stride() + r.x * 4;
    SDL_UpdateTexture(texture, &area, pixels, image.stride());
  }
}
