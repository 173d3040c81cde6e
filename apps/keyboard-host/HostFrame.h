#pragma once

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "apps/keyboard-host/HostTextField.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/render/RenderedImage.h"
#include "platform/render/Renderer.h"

class Host;
struct SDL_Texture;

// The picture in keyboard-host's window: the host app's part (its background, the text field, a
// notice) above the keyboard's layers and the key flash. It is kept from frame to frame, and a
// frame redraws only the rectangles where something changed (the keyboard's changed layers, the
// field's changed lines and caret, the flash, the notice); all of it only when the screen's size,
// the scale, the keyboard's top or the appearance changes. What it holds is always the picture a
// whole drawing would give.
class HostFrame {
 public:
  // What the window shows over the keyboard and the host's part.
  struct Overlays {
    // The flash of a pressed key (keyboard points) and its strength, 0 to 1.
    std::optional<CGRect> flash;
    double flashStrength = 0;
    // A notice above the keyboard; empty: none.
    std::string notice;
  };

  explicit HostFrame(double scale) : scale_(scale) {}

  // Lays the host out and draws what changed since the last frame into image(). Returns the
  // rectangles drawn (frame pixels), which are what the window must take again; empty when
  // nothing changed.
  std::vector<PixelRect> draw(Host& host, HostTextField& field, const Overlays& overlays);
  // The next frame draws everything.
  void invalidate() { valid_ = false; }
  const RenderedImage& image() const { return frame_; }

  static constexpr CGFloat kFieldMargin = 16;

 private:
  // Where the notice goes, in window points, for its text.
  CGRect noticeRect(const std::string& text, const Host& host, CGFloat keyboardTop);
  void drawNotice(cairo_t* cr, const std::string& text, const CGRect& rect);
  PixelRect toPixels(const CGRect& points) const;

  double scale_;
  Renderer renderer_;
  RenderedImage frame_;
  RenderedImage keyboardImage_;

  // What the last frame showed.
  bool valid_ = false;
  CGSize screen_;
  CGFloat keyboardTop_ = 0;
  bool dark_ = false;
  HostTextField::Picture field_;
  std::string fieldText_;
  std::size_t fieldCursor_ = 0;
  std::optional<std::string> fieldSelection_;
  std::optional<PixelRect> flash_;
  std::string notice_;
  CGRect noticeRect_ = CGRect::null();
};

// Copies the rectangles of `image` into the window's texture (of the image's size).
void uploadRects(SDL_Texture* texture, const RenderedImage& image,
                 const std::vector<PixelRect>& rects);
