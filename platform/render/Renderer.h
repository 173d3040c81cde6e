#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include <cairo.h>
#include "platform/quartz/CALayer.h"
#include "platform/quartz/CAMediaTiming.h"

#include "platform/render/RenderedImage.h"

// Draws a layer tree with Cairo and Pango. The image covers the root layer's bounds at `scale`
// pixels per point (its size is rounded up to whole pixels); the root's own position and
// transform are not applied, its opacity and hidden flag are. Animations are evaluated at `time`
// (by default the main run loop's clock, CACurrentMediaTime()).
//
// What each layer shows follows CALayer's drawing order. Choices of this renderer:
// - corners: CGPath's rounded rectangle; continuous corners use its smoother single-cubic
//   approximation of the platform's squircle, not an exact one;
// - shadows: the shadow path when set; else the rounded bounds when the layer has a background
//   colour; else the alpha of everything the layer draws (its content and sublayers). The blur is
//   a gaussian (three box passes) with sigma = shadowRadius; radius 0 gives a crisp copy. With
//   masksToBounds the shadow is clipped to the bounds like the rest of the layer;
// - masksToBounds clips the layer's content and sublayers to its rounded bounds;
// - template images are drawn as masks filled with the tint colour; a glyph image is drawn in its
//   tint colour (black when not a template), so colour glyphs (emoji) keep their own colours;
// - shouldRasterize is not honoured: every frame is drawn at full resolution.
//
// Caches (parsed SVGs, raster surfaces, text layouts) live in the renderer, so keep one renderer
// for many frames. A renderer, like the TextLayouts it caches, stays on the thread that made it.
struct RendererCaches;
struct RendererDamage;

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  RenderedImage renderLayer(const CALayer& root, double scale);
  RenderedImage renderLayer(const CALayer& root, double scale, CFTimeInterval time);
  // Draws into `into`, reusing its pixels when it already has the right size and scale (window
  // frames); otherwise replaces it. A bad scale gives an empty image and a diagnostic.
  void renderLayer(const CALayer& root, double scale, CFTimeInterval time, RenderedImage& into);

  // Draws into `into` only what changed since this renderer last drew into it this way: where a
  // layer that changed (its drawing, place, shown opacity, clip or order), came or went was and
  // is. Everything is drawn the first time, when `into` is replaced (another size or scale) and
  // after invalidate(). Returns the rectangles drawn, in pixels (empty: nothing changed); the
  // image holds the same pixels as a whole drawing of the tree.
  std::vector<PixelRect> renderChanges(const CALayer& root, double scale, CFTimeInterval time,
                                       RenderedImage& into);
  // The next renderChanges draws everything.
  void invalidate();

 private:
  // Reports a failed drawing, then hands the picture over and ends the caches' frame.
  void finishFrame(cairo_t* cr, const CALayer& root, RenderedImage& into);
  std::unique_ptr<RendererCaches> caches_;
  std::unique_ptr<RendererDamage> damage_;
};
