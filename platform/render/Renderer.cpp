/*
 * Draws a CALayer tree into a RenderedImage with Cairo, either whole (renderLayer) or only where
 * it differs from the last frame (renderChanges). Painter walks the tree depth first, placing each
 * layer by position, transform and anchor, and draws its shadow, background, image, text, shape or
 * gradient, sublayers and border in that order. Before a partial frame, RendererDamage walks the
 * same tree with the same matrices, keeping a record per layer and collecting the device boxes
 * that changed; Painter then skips layers whose subtree misses the redrawn rectangles.
 * RendererCaches lives across frames, holding Cairo surfaces, SVG handles and text layouts, and
 * finishFrame's call to endFrame ages them out.
 */
#include "platform/render/Renderer.h"

#include "platform/quartz/SvgLibrary.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/BoundedFile.h"
#include "platform/quartz/CAGradientLayer.h"
#include "platform/quartz/CAShapeLayer.h"
#include "platform/quartz/TextLayout.h"

namespace {

// Text layouts not drawn for this many frames are dropped.
constexpr std::uint64_t kTextKeepFrames = 2;
// When more layouts than this are cached at the end of a frame, endFrame drops all of them.
constexpr std::size_t kMaxCachedTexts = 4096;
// Caps the blur in device pixels; the painter and the damage pass both apply it, so the padding
// they compute agrees.
constexpr double kMaxBlurSigma = 256;

// NaN becomes 0 instead of going through std::clamp.
double clamp01(double v) {
  return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

bool isFinite(const CGRect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

bool isFinite(const CGAffineTransform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.tx) && std::isfinite(t.ty);
}

// Checks every point of every element, control points included.
bool isFinite(const CGPath& path) {
  for (const auto& e : path.elements()) {
    for (const auto& p : e.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
  }
  return true;
}

bool isVisible(const std::optional<CGColor>& c) {
  return c && !c->isClear();
}

void setColor(cairo_t* cr, const CGColor& c) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// Maps each of the four element kinds to one Cairo call in the current user space.
void appendPath(cairo_t* cr, const CGPath& path) {
  for (const auto& e : path.elements()) {
    const auto& p = e.points;
    switch (e.type) {
      case CGPathElementType::moveToPoint:
        cairo_move_to(cr, p[0].x, p[0].y);
        break;
      case CGPathElementType::addLineToPoint:
        cairo_line_to(cr, p[0].x, p[0].y);
        break;
      case CGPathElementType::addCurveToPoint:
        cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
      case CGPathElementType::closeSubpath:
        cairo_close_path(cr);
        break;
    }
  }
}

// The layer's outline: its bounds, rounded when it has a corner radius.
void appendOutline(cairo_t* cr, const CGRect& b, CGFloat radius, CALayerCornerCurve curve) {
  if (radius > 0) {
    appendPath(cr, CGPath::withRoundedRect(b, radius, curve));
  } else {
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
  }
}

// Appends the part of `path` between the fractions `start` and `end` of its length. Curves are
// flattened first (at the current device tolerance), so the cut is exact to a fraction of a pixel.
void appendPartialPath(cairo_t* cr, const CGPath& path, double start, double end) {
  // The path is built on cr only to flatten it; the context's path is cleared before and after, so
  // the caller starts its partial path from nothing.
  cairo_new_path(cr);
  appendPath(cr, path);
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  cairo_new_path(cr);
  // A failed copy yields nothing to stroke.
  if (flat->status != CAIRO_STATUS_SUCCESS) {
    cairo_path_destroy(flat);
    return;
  }
  struct Segment {
    double x0, y0, x1, y1, length;
    bool startsSubpath;
  };
  std::vector<Segment> segments;
  double total = 0;
  {
    // cx, cy track the pen and sx, sy the start of the subpath, which a close returns to.
    double cx = 0, cy = 0, sx = 0, sy = 0;
    bool fresh = true;
    // Each entry spans header.length data items, the header followed by its points.
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
      const cairo_path_data_t* d = &flat->data[i];
      double x, y;
      switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
          cx = sx = d[1].point.x;
          cy = sy = d[1].point.y;
          fresh = true;
          continue;
        case CAIRO_PATH_LINE_TO:
          x = d[1].point.x;
          y = d[1].point.y;
          break;
        case CAIRO_PATH_CLOSE_PATH:
          x = sx;
          y = sy;
          break;
        // A flattened path holds no curves; any other kind is skipped.
        default:
          continue;
      }
      double len = std::hypot(x - cx, y - cy);
      // Zero-length segments are dropped, so a close at the start point adds nothing and fresh
      // stays set for the next real segment.
      if (len > 0) {
        segments.push_back({cx, cy, x, y, len, fresh});
        total += len;
        fresh = false;
      }
      cx = x;
      cy = y;
    }
  }
  cairo_path_destroy(flat);
  if (total <= 0) return;

  // Fractions become distances along the path. With segments of 30 and 10, start 0.25 and end 0.5
  // give from 10 and to 20: the first segment is drawn from t 1/3 to 2/3 and the second is
  // skipped.
  double from = start * total, to = end * total, at = 0;
  bool penDown = false;
  for (const auto& s : segments) {
    double s0 = at, s1 = at + s.length;
    at = s1;
    // A new subpath always needs a move, even when the previous one ended inside the range.
    if (s.startsSubpath) penDown = false;
    double lo = std::max(from, s0), hi = std::min(to, s1);
    // A segment outside [from, to] draws nothing and lifts the pen.
    if (hi <= lo) {
      penDown = false;
      continue;
    }
    double t0 = (lo - s0) / s.length, t1 = (hi - s0) / s.length;
    if (!penDown) cairo_move_to(cr, s.x0 + (s.x1 - s.x0) * t0, s.y0 + (s.y1 - s.y0) * t0);
    cairo_line_to(cr, s.x0 + (s.x1 - s.x0) * t1, s.y0 + (s.y1 - s.y0) * t1);
    // The pen stays down only when this piece reached its segment's end, so the next segment
    // continues the same line and the corner is joined rather than capped.
    penDown = hi >= s1;
  }
}

// One box-blur pass over `n` values `step` bytes apart, zero outside.
void boxPass(std::uint8_t* p, int n, std::ptrdiff_t step, int r, std::vector<int>& line) {
  // line keeps the original values, so the running sum reads inputs and not values this pass
  // already overwrote.
  line.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) line[i] = p[i * step];
  int window = 2 * r + 1, sum = 0;
  // The first window is centered on index 0 and holds values 0..r; positions before 0 count as
  // zero.
  for (int i = 0; i <= std::min(r, n - 1); ++i) sum += line[i];
  for (int i = 0; i < n; ++i) {
    // Always divides by the full window, so edges fade toward the zeros outside: with r = 1, a
    // lone 255 at index 0 becomes 85 there.
    p[i * step] = static_cast<std::uint8_t>((sum + window / 2) / window);
    // Slides the window: the value at i + r + 1 enters and the one at i - r leaves.
    if (i + r + 1 < n) sum += line[i + r + 1];
    if (i - r >= 0) sum -= line[i - r];
  }
}

// Three box passes each way approximate a gaussian of `sigma` pixels.
void gaussianBlurA8(cairo_surface_t* s, double sigma) {
  // The A8 bytes are edited in place between a flush and mark_dirty, so Cairo sees the change.
  cairo_surface_flush(s);
  std::uint8_t* data = cairo_image_surface_get_data(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  constexpr int kPasses = 3;
  // Picks odd box widths wl and wu = wl + 2 so that m passes of wl and the rest of wu together
  // match the gaussian's variance. For sigma 2: ideal is sqrt(17) = 4.12, wl = 3, wu = 5, mIdeal =
  // 1.5 rounds to 2, giving radii 1, 1 and 2.
  double ideal = std::sqrt(12 * sigma * sigma / kPasses + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  double mIdeal =
      (12 * sigma * sigma - kPasses * wl * wl - 4 * kPasses * wl - 3 * kPasses) / (-4.0 * wl - 4);
  int m = static_cast<int>(std::round(mIdeal));
  std::vector<int> line;
  for (int pass = 0; pass < kPasses; ++pass) {
    int r = ((pass < m ? wl : wu) - 1) / 2;
    // A width of one blurs nothing, so very small sigmas skip their passes.
    if (r <= 0) continue;
    // Rows, then columns; the two separable passes together make a 2D box.
    for (int y = 0; y < h; ++y)
      boxPass(data + static_cast<std::ptrdiff_t>(y) * stride, w, 1, r, line);
    for (int x = 0; x < w; ++x) boxPass(data + x, h, stride, r, line);
  }
  cairo_surface_mark_dirty(s);
}

// An axis-aligned box in device pixels; it is empty unless each max exceeds its min.
struct DeviceBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Written as a negation so NaN coordinates also count as empty.
  bool empty() const { return !(x1 > x0 && y1 > y0); }
  DeviceBox grown(double d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
  DeviceBox moved(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  // The result is empty when the boxes do not overlap.
  DeviceBox intersect(const DeviceBox& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

// Transforms all four corners and bounds them, so a rotated user rectangle gives its enclosing
// device box.
DeviceBox toDevice(cairo_t* cr, double ux0, double uy0, double ux1, double uy1) {
  double xs[4] = {ux0, ux1, ux0, ux1}, ys[4] = {uy0, uy0, uy1, uy1};
  DeviceBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    box.x0 = std::min(box.x0, xs[i]);
    box.y0 = std::min(box.y0, ys[i]);
    box.x1 = std::max(box.x1, xs[i]);
    box.y1 = std::max(box.y1, ys[i]);
  }
  return box;
}

DeviceBox clipBox(cairo_t* cr) {
  double x0, y0, x1, y1;
  // The clip extents come in user space and are mapped back to device pixels.
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  return toDevice(cr, x0, y0, x1, y1);
}

// Fills `color` through a blurred copy of the coverage that `paint` draws (in the user space of
// `cr`, over `coverage` in device pixels), moved by `offset` user units.
void drawBlurredShadow(cairo_t* cr, const std::function<void(cairo_t*)>& paint,
                       const DeviceBox& coverage, CGSize offset, double radius,
                       const CGColor& color) {
  // The ctm turns the user-space radius into device pixels through the square root of its
  // determinant's magnitude: at scale 2, radius 4 gives sigma 8 and a pad of 24 pixels.
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  // Beyond a few hundred pixels a larger blur only costs memory; nothing of the shape shows.
  double sigma =
      std::min(radius * std::sqrt(std::fabs(ctm.xx * ctm.yy - ctm.xy * ctm.yx)), kMaxBlurSigma);
  // Three sigmas of padding hold nearly all of the blur's spread.
  double pad = std::ceil(3 * sigma);
  double dx = offset.width, dy = offset.height;
  cairo_user_to_device_distance(cr, &dx, &dy);
  // The mask covers the shifted coverage plus the pad, limited to the clip grown by the same pad,
  // since blur from just outside the clip still bleeds into it.
  DeviceBox box = coverage.moved(dx, dy).grown(pad).intersect(clipBox(cr).grown(pad));
  if (box.empty()) return;
  // The box is widened to whole pixels; (x0, y0) is the mask's device origin.
  int x0 = static_cast<int>(std::floor(box.x0)), y0 = static_cast<int>(std::floor(box.y0));
  int w = static_cast<int>(std::ceil(box.x1)) - x0, h = static_cast<int>(std::ceil(box.y1)) - y0;
  if (w <= 0 || h <= 0) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  // When the mask cannot be made, the shadow is dropped and cr is left untouched.
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return;
  }
  cairo_t* m = cairo_create(mask);
  // The mask context maps user space through the ctm, then shifts by the offset and moves device
  // (x0, y0) to the mask's origin, so paint lays down the caller's coverage displaced.
  cairo_translate(m, dx - x0, dy - y0);
  cairo_transform(m, &ctm);
  paint(m);
  cairo_destroy(m);
  // Below sigma 0.1 the blur would change nothing and is skipped.
  if (sigma > 0.1) gaussianBlurA8(mask, sigma);
  cairo_save(cr);
  // The mask is placed in device pixels, so the matrix is reset meanwhile; save and restore bring
  // back the ctm and source.
  cairo_identity_matrix(cr);
  setColor(cr, color);
  cairo_mask_surface(cr, mask, x0, y0);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

// Keys text layouts by content and size only, so one layout serves the same text at the same size
// wherever it is placed.
struct TextKey {
  CALayerTextContent content;
  CGSize size;
  bool operator==(const TextKey&) const = default;
};

struct TextKeyHash {
  // Hashes the text, point size, weight and size; equality still compares the whole content, so
  // other fields only share buckets.
  std::size_t operator()(const TextKey& k) const {
    std::size_t h = std::hash<std::string>()(k.content.text);
    auto mix = [&h](double v) { h = h * 1000003u ^ std::hash<double>()(v); };
    mix(k.content.font.pointSize);
    mix(k.content.font.weight);
    mix(k.size.width);
    mix(k.size.height);
    return h;
  }
};

}  // namespace

// State kept across frames by one Renderer: prepared images per CGImage, laid-out texts per
// content, and the messages already printed.
struct RendererCaches {
  struct Image {
    // Tells whether the image at this address is still the one the entry was made for.
    std::weak_ptr<const CGImage> image;
    cairo_surface_t* surface = nullptr;
    RsvgHandle* svg = nullptr;
    // The text layout used for a glyph-kind image.
    std::unique_ptr<TextLayout> glyph;
    // Set when making the surface or handle failed, so it is not retried every frame; reset clears
    // it.
    bool failed = false;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() { reset(); }
    void reset() {
      if (surface) cairo_surface_destroy(surface);
      if (svg) g_object_unref(svg);
      surface = nullptr;
      svg = nullptr;
      glyph.reset();
      failed = false;
    }
  };
  struct Text {
    std::unique_ptr<TextLayout> layout;
    std::uint64_t lastUsed = 0;
  };

  // Counts finished frames; text entries store it as lastUsed.
  std::uint64_t frame = 0;
  // Keyed by address; the weak pointer in each entry tells the live image from a new one that took
  // a freed address.
  std::unordered_map<const CGImage*, Image> images;
  std::unordered_map<TextKey, Text, TextKeyHash> texts;
  std::unordered_set<std::string> reported;

  // The cache entry of `ref`, fresh when the address was last used by another image.
  Image& imageEntry(const CGImageRef& ref) {
    Image& e = images[ref.get()];
    // Comparing the locked pointer with ref also catches an expired entry, whose lock gives null.
    if (e.image.lock() != ref) {
      e.reset();
      e.image = ref;
    }
    return e;
  }

  // Raster pixels as a Cairo surface. The surface reads the image's own (immutable) pixels
  // unless its stride does not suit Cairo; the entry is dropped once the image is gone.
  cairo_surface_t* rasterSurface(const CGImageRef& ref) {
    Image& e = imageEntry(ref);
    if (e.surface || e.failed) return e.surface;
    const CGImage& img = *ref;
    int w = img.pixelWidth(), h = img.pixelHeight();
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    cairo_surface_t* s;
    // Cairo is given the pixels in place only when the row stride is a whole number of 32-bit
    // words and at least Cairo's minimum for this width; otherwise each row is copied into a
    // surface Cairo allocates.
    if (img.stride() % 4 == 0 && img.stride() >= stride) {
      // The surface reads the image's buffer directly, with no copy.
      s = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(img.pixels().data()),
                                              CAIRO_FORMAT_ARGB32, w, h, img.stride());
    } else {
      s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // Flushed before its bytes are written and marked dirty after, so Cairo sees the copied
        // rows.
        cairo_surface_flush(s);
        std::uint8_t* dst = cairo_image_surface_get_data(s);
        int dstStride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y) {
          std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * dstStride,
                      img.pixels().data() + static_cast<std::ptrdiff_t>(y) * img.stride(),
                      static_cast<std::size_t>(w) * 4);
        }
        cairo_surface_mark_dirty(s);
      }
    }
    // Either path can fail; the failure is reported once per size and remembered in the entry.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      report("raster:" + std::to_string(w) + "x" + std::to_string(h),
             "cannot use a " + std::to_string(w) + "x" + std::to_string(h) + " image");
      cairo_surface_destroy(s);
      e.failed = true;
      return nullptr;
    }
    e.surface = s;
    return s;
  }

  RsvgHandle* svgHandle(const CGImageRef& ref) {
    Image& e = imageEntry(ref);
    if (e.svg || e.failed) return e.svg;
    const CGImage& img = *ref;
    std::string why;
    // why receives the reason when the SVG library is not available.
    const SvgLibrary* rsvg = SvgLibrary::shared(why);
    std::string what = img.svgPath().empty() ? "SVG data" : img.svgPath();
    if (!rsvg) {
      report("svglib", "cannot read " + what + ": " + why);
      e.failed = true;
      return nullptr;
    }
    // A file is read as any resource is (without waiting at its open, only a regular file,
    // within the bound), and the handle made from its bytes.
    std::optional<std::string> file;
    // An image with a path is read from its file; one without uses its in-memory SVG data.
    if (!img.svgPath().empty()) {
      file = readRegularFile(img.svgPath(), CGImage::kMaxFileBytes, why);
      if (!file) {
        report("svgfile:" + what, "cannot read " + what + ": " + why);
        e.failed = true;
        return nullptr;
      }
    }
    const std::string& data = file ? *file : img.svgData();
    GError* error = nullptr;
    RsvgHandle* h =
        rsvg->newFromData(reinterpret_cast<const guint8*>(data.data()), data.size(), &error);
    if (!h) {
      // The key adds a hash of the in-memory data, so two unreadable documents without a path are
      // reported separately.
      report("svg:" + what + std::to_string(std::hash<std::string>()(img.svgData())),
             "cannot read " + what + ": " + (error ? error->message : "unknown"));
      if (error) g_error_free(error);
      e.failed = true;
      return nullptr;
    }
    e.svg = h;
    return h;
  }

  const TextLayout& glyphLayout(const CGImageRef& ref) {
    Image& e = imageEntry(ref);
    // Laid out once per image entry, centered and word-wrapped over as many lines as needed, with
    // no bounds given.
    if (!e.glyph) {
      CALayerTextContent content;
      content.text = ref->text();
      content.font = ref->font();
      content.alignment = NSTextAlignment::center;
      content.numberOfLines = 0;
      content.lineBreakMode = NSLineBreakMode::byWordWrapping;
      e.glyph = std::make_unique<TextLayout>(content, std::nullopt);
    }
    return *e.glyph;
  }

  const TextLayout& textLayout(const CALayerTextContent& content, const CGRect& bounds) {
    // try_emplace builds a layout only for a new key; every draw marks the entry used in this
    // frame.
    auto [it, added] = texts.try_emplace(TextKey{content, bounds.size});
    if (added)
      it->second.layout = std::make_unique<TextLayout>(TextLayout::forBounds(content, bounds));
    it->second.lastUsed = frame;
    return *it->second.layout;
  }

  // Keeps the layout of a text that is still shown but not redrawn this frame.
  void touchText(const CALayerTextContent& content, const CGRect& bounds) {
    auto it = texts.find(TextKey{content, bounds.size});
    // Only an entry that already exists is touched; none is made here.
    if (it != texts.end()) it->second.lastUsed = frame;
  }

  // Called once per frame after drawing. Images whose CGImage is gone are dropped. A text layout
  // lasts through two frames unused: used at frame 5, it is kept after frames 5 and 6 and dropped
  // at the end of frame 7.
  void endFrame() {
    std::erase_if(images, [](const auto& kv) { return kv.second.image.expired(); });
    // Over the cap, the whole text cache is cleared rather than trimmed.
    bool full = texts.size() > kMaxCachedTexts;
    std::erase_if(texts, [&](const auto& kv) {
      return full || kv.second.lastUsed + kTextKeepFrames <= frame;
    });
    ++frame;
  }

  // Bad input is told once per renderer, not once per frame.
  void report(const std::string& key, const std::string& message) {
    // insert succeeds only for a key not seen before.
    if (reported.insert(key).second) std::cerr << "Renderer: " << message << "\n";
  }
};

namespace {

// An empty box adds nothing, so an empty default box is a neutral start for a union.
DeviceBox unite(const DeviceBox& a, const DeviceBox& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

DeviceBox deviceBox(const cairo_matrix_t& m, const CGRect& r) {
  // A null or non-finite rectangle gives an empty box.
  if (r.isNull() || !isFinite(r)) return {};
  double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()};
  double ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
  DeviceBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (int i = 0; i < 4; ++i) {
    cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
    box.x0 = std::min(box.x0, xs[i]);
    box.y0 = std::min(box.y0, ys[i]);
    box.x1 = std::max(box.x1, xs[i]);
    box.y1 = std::max(box.y1, ys[i]);
  }
  // A zero-width line still draws its antialiased edge.
  if (box.x1 <= box.x0) box.x1 = box.x0 + 1;
  if (box.y1 <= box.y0) box.y1 = box.y0 + 1;
  return box;
}

// Rounds a device box outward to whole pixels inside the image: x from 2.3 to 7.1 in a
// 5-pixel-wide image gives x 2, width 3. Empty or non-finite boxes give an empty rectangle.
PixelRect pixelRect(const DeviceBox& b, int width, int height) {
  if (b.empty() || !std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) ||
      !std::isfinite(b.y1))
    return {};
  auto clampTo = [](double v, int hi) {
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi)));
  };
  int x0 = clampTo(std::floor(b.x0), width), y0 = clampTo(std::floor(b.y0), height);
  int x1 = clampTo(std::ceil(b.x1), width), y1 = clampTo(std::ceil(b.y1), height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Exact comparison: any change in placement, however small, marks the layer changed.
bool sameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b) {
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 &&
         a.y0 == b.y0;
}

// Combines a value into a running hash; used to build clip keys.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  return (h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2))) * 0xff51afd7ed558ccdull;
}

// The bit pattern of a double, so a clip key changes whenever the value does.
std::uint64_t bitsOf(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Antialiasing reaches a pixel beyond a shape's edge.
constexpr double kEdgePixels = 2;

}  // namespace

// What the last frame drew of each layer, to find where the next frame differs.
struct RendererDamage {
  // What one layer looked like at the last walk, compared with the next walk to decide whether it
  // changed.
  struct Record {
    std::uint64_t version = 0;
    cairo_matrix_t matrix{};
    double opacity = 1;
    // Summarises the masking ancestors; equal keys mean the same clipping layers in the same state
    // and place.
    std::uint64_t clipKey = 0;
    const CALayer* parent = nullptr;
    // The sublayers in the order last drawn.
    std::uint64_t sublayersVersion = 0;
    std::vector<const CALayer*> sublayers;
    DeviceBox own;      // what the layer itself draws, in device pixels
    DeviceBox subtree;  // with its sublayers
    // The number of the walk that last visited the record; records not stamped by the current walk
    // belong to layers no longer drawn.
    std::uint64_t pass = 0;
  };
  std::unordered_map<const CALayer*, Record> records;
  std::uint64_t pass = 0;
  // The time of the last walk; an animation that was running then marks its layer changed in this
  // frame.
  CFTimeInterval lastTime = 0;
  // The image the records describe.
  const cairo_surface_t* surface = nullptr;
  int width = 0;
  int height = 0;
  double scale = 0;
  // Cleared by invalidate and by a refused or resized frame; renderChanges then redraws
  // everything.
  bool valid = false;

  // Found by walk(): where this frame differs from the last, and the whole extent of each layer
  // whose shadow follows what it draws (a change anywhere under it redraws all of it).
  std::vector<DeviceBox> changed;
  std::vector<DeviceBox> contentShadows;

  // Visits the tree as the painter draws it, updating the records.
  void walk(const CALayer& root, double scale, CFTimeInterval time, RendererCaches& caches) {
    // Each walk gets its own number, so records it did not stamp are known afterwards to be gone.
    ++pass;
    changed.clear();
    contentShadows.clear();
    cairo_matrix_t m;
    // Starts at the image's scale, as both render paths set it on the context before drawing.
    cairo_matrix_init_scale(&m, scale, scale);
    bool below = false;
    visit(root, m, 1, 0, nullptr, false, true, time, caches, below);
    // A layer drawn last frame but not in this one leaves its old area to be cleared.
    for (auto it = records.begin(); it != records.end();) {
      if (it->second.pass != pass) {
        changed.push_back(it->second.own);
        it = records.erase(it);
      } else {
        ++it;
      }
    }
    lastTime = time;
  }

  // The subtree's extent of a layer drawn this frame; none when it is not drawn.
  const DeviceBox* subtreeOf(const CALayer* l) const {
    auto it = records.find(l);
    // A layer not visited this pass has no extent; Painter then draws it.
    return it == records.end() || it->second.pass != pass ? nullptr : &it->second.subtree;
  }

 private:
  // The sublayers whose place among the others changed since the last frame: all but the longest
  // run that kept its order. (Those that came or went are told apart by their own records.)
  static std::vector<bool> movedSublayers(Record& record, const CALayer& l, bool fresh) {
    // An unchanged sublayers version means no sublayer came, went or moved; an empty result counts
    // as none moved.
    if (!fresh && record.sublayersVersion == l.sublayersVersion()) return {};
    const auto& subs = l.sublayers();
    std::vector<bool> moved(subs.size(), false);
    // A fresh record has nothing to compare with, and its layer counts as changed anyway.
    if (!fresh) {
      std::unordered_map<const CALayer*, int> before;
      for (std::size_t i = 0; i < record.sublayers.size(); ++i)
        before.emplace(record.sublayers[i], static_cast<int>(i));
      // The old places of the sublayers that stayed, in their new order.
      std::vector<std::size_t> stayed;
      std::vector<int> rank;
      for (std::size_t i = 0; i < subs.size(); ++i) {
        auto it = before.find(subs[i].get());
        if (it == before.end()) continue;
        stayed.push_back(i);
        rank.push_back(it->second);
      }
      // Finds the longest run of old places that still increase, quadratic in the number that
      // stayed. From [A, B, C] to [C, A, B] the ranks are 2, 0, 1; the longest run is 0, 1, so A
      // and B kept their order and only C moved.
      std::size_t n = rank.size();
      std::vector<int> length(n, 1), previous(n, -1);
      int best = -1;
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          if (rank[j] < rank[i] && length[j] + 1 > length[i]) {
            length[i] = length[j] + 1;
            previous[i] = static_cast<int>(j);
          }
        }
        // On a tie the earliest end is kept.
        if (best < 0 || length[i] > length[static_cast<std::size_t>(best)])
          best = static_cast<int>(i);
      }
      std::vector<bool> kept(n, false);
      // Follows the previous links back from the end of the longest run.
      for (int i = best; i >= 0; i = previous[static_cast<std::size_t>(i)])
        kept[static_cast<std::size_t>(i)] = true;
      for (std::size_t k = 0; k < n; ++k) moved[stayed[k]] = !kept[k];
    }
    // The current order becomes the baseline for the next frame.
    record.sublayersVersion = l.sublayersVersion();
    record.sublayers.clear();
    for (const auto& sub : subs) record.sublayers.push_back(sub.get());
    return moved;
  }

  // Returns the device extent of the layer with its sublayers and sets changedOut when it or
  // anything below it changed.
  DeviceBox visit(const CALayer& l, const cairo_matrix_t& parentMatrix, double parentOpacity,
                  std::uint64_t clipKey, const CALayer* parent, bool moved, bool isRoot,
                  CFTimeInterval time, RendererCaches& caches, bool& changedOut) {
    // The same layers the painter skips.
    if (l.isHidden()) return {};
    double opacity = clamp01(l.presentationOpacity(time));
    if (opacity <= 0) return {};
    CGRect b = l.bounds();
    // The root is placed by its bounds origin only, as drawLayer does.
    CGAffineTransform t = isRoot ? CGAffineTransform::identity() : l.presentationTransform(time);
    CGPoint pos = l.position(), anchor = l.anchorPoint();
    if (!isFinite(b) || !isFinite(t) || !std::isfinite(pos.x) || !std::isfinite(pos.y) ||
        !std::isfinite(anchor.x) || !std::isfinite(anchor.y))
      return {};
    if (!t.inverted()) return {};
    // Builds the matrix as drawLayer builds its context: translate to the position, apply the
    // transform, then move the anchor point to the origin.
    cairo_matrix_t m = parentMatrix;
    if (isRoot) {
      cairo_matrix_translate(&m, -b.origin.x, -b.origin.y);
    } else {
      cairo_matrix_translate(&m, pos.x, pos.y);
      if (!t.isIdentity()) {
        cairo_matrix_t tm;
        cairo_matrix_init(&tm, t.a, t.b, t.c, t.d, t.tx, t.ty);
        // Multiplying tm on the left applies it before the existing matrix, as cairo_transform
        // does.
        cairo_matrix_multiply(&m, &tm, &m);
      }
      cairo_matrix_translate(&m, -(b.origin.x + anchor.x * b.size.width),
                             -(b.origin.y + anchor.y * b.size.height));
    }
    double shownOpacity = parentOpacity * opacity;
    CGRect sb = b.standardized();
    // The presentation value when animated, the model value when it is missing or not finite.
    auto value = [&](const char* key, double model) {
      double v = l.presentationValue(key, time).value_or(model);
      return std::isfinite(v) ? v : model;
    };

    // What the layer itself draws, in its own coordinates.
    CGRect local = CGRect::null();
    auto add = [&local](const CGRect& r) {
      // Empty and non-finite parts are ignored.
      if (!r.isEmpty() && isFinite(r)) local = local.isNull() ? r : local.unionWith(r);
    };
    if (isVisible(l.backgroundColor())) add(sb);
    if (value("borderWidth", l.borderWidth()) > 0 && isVisible(l.borderColor())) add(sb);
    if (l.imageContent() && l.imageContent()->image) {
      CGRect r = l.imageContent()->imageRect(sb);
      // When the layer masks, the image's area shrinks to the bounds.
      add(l.masksToBounds() ? r.intersection(sb) : r);
    }
    if (l.textContent() && !l.textContent()->text.empty()) {
      add(sb);  // text is clipped to the bounds
      caches.touchText(*l.textContent(), sb);
    }
    if (auto* shape = dynamic_cast<const CAShapeLayer*>(&l)) {
      if (shape->path() && !shape->path()->isEmpty() && isFinite(*shape->path())) {
        // Miter joins reach out up to the default miter limit of ten half widths.
        double width = std::max(0.0, value("lineWidth", shape->lineWidth()));
        // With line width 2 the path box grows by 11 points on each side; without a visible stroke
        // only the fill's box counts.
        double reach = isVisible(shape->strokeColor()) ? width * 5 + 1 : 0;
        add(shape->path()->boundingBox().insetBy(-reach, -reach));
      }
    } else if (dynamic_cast<const CAGradientLayer*>(&l)) {
      add(sb);
    }
    // Grown by two pixels for antialiasing; a layer that draws nothing gets an empty box.
    DeviceBox own = local.isNull() ? DeviceBox{} : deviceBox(m, local).grown(kEdgePixels);

    // The shadow: from its path, else the rounded bounds with a background, else what the layer
    // and its sublayers draw (added once they are known).
    bool contentShadow = false;
    double shadowOpacity = clamp01(value("shadowOpacity", l.shadowOpacity()));
    double shadowPad = 0;
    CGSize offset = l.shadowOffset();
    if (isVisible(l.shadowColor()) && shadowOpacity > 0) {
      if (!std::isfinite(offset.width) || !std::isfinite(offset.height)) offset = {};
      double radius = std::max(0.0, value("shadowRadius", l.shadowRadius()));
      // The same sigma drawBlurredShadow computes from this matrix, so the pad here covers what it
      // blurs.
      double sigma =
          std::min(radius * std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)), kMaxBlurSigma);
      // Radius 3 at scale 2 gives sigma 6 and a pad of 18 + 2 = 20 pixels.
      shadowPad = (radius > 0 ? std::ceil(3 * sigma) : 0) + kEdgePixels;
      std::optional<CGRect> shape;
      // A non-finite shadow path gives no shadow box, as the painter then draws no shadow.
      if (l.shadowPath()) {
        if (isFinite(*l.shadowPath())) shape = l.shadowPath()->boundingBox();
      } else if (isVisible(l.backgroundColor())) {
        shape = sb;
      } else {
        // Without a path or background the shadow's shape depends on the sublayers; its box is
        // added after they are visited.
        contentShadow = true;
      }
      if (shape && !shape->isNull())
        own =
            unite(own, deviceBox(m, shape->offsetBy(offset.width, offset.height)).grown(shadowPad));
    }

    Record* record = nullptr;
    bool fresh = false;
    {
      auto [it, added] = records.try_emplace(&l);
      record = &it->second;
      fresh = added;
    }
    // A difference in drawing version, placement, shown opacity, clip, parent or order, or a
    // running animation, marks the layer changed.
    bool changed = fresh || record->version != l.drawingVersion() ||
                   !sameMatrix(record->matrix, m) || record->opacity != shownOpacity ||
                   record->clipKey != clipKey || record->parent != parent || moved ||
                   l.hasRunningAnimations(lastTime);
    // The previous boxes are kept so the area the layer used to cover is redrawn as well.
    DeviceBox oldOwn = record->own;
    DeviceBox oldSubtree = record->subtree;
    record->version = l.drawingVersion();
    record->matrix = m;
    record->opacity = shownOpacity;
    record->clipKey = clipKey;
    record->parent = parent;
    record->pass = pass;
    const auto& subs = l.sublayers();
    // Runs after the record is found and before the sublayers are visited, since it reads the old
    // order and then overwrites it.
    std::vector<bool> movedSubs = movedSublayers(*record, l, fresh);

    std::uint64_t childClip = clipKey;
    // A masking layer gives its sublayers a new clip key from its drawing version, corner radius
    // and matrix; other layers pass theirs on unchanged.
    if (l.masksToBounds()) {
      childClip =
          mix(mix(clipKey, l.drawingVersion()), bitsOf(value("cornerRadius", l.cornerRadius())));
      for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) childClip = mix(childClip, bitsOf(v));
    }
    DeviceBox below;
    bool belowChanged = false;
    for (std::size_t i = 0; i < subs.size(); ++i) {
      // Null entries are skipped, as the painter skips them.
      if (!subs[i]) continue;
      below = unite(below,
                    visit(*subs[i], m, shownOpacity, childClip, &l,
                          i < movedSubs.size() && movedSubs[i], false, time, caches, belowChanged));
    }
    // The content shadow is the layer's own and sublayer extent, shifted by the offset in device
    // units and grown by the pad.
    if (contentShadow) {
      double dx = offset.width, dy = offset.height;
      cairo_matrix_transform_distance(&m, &dx, &dy);
      own = unite(own, unite(own, below).moved(dx, dy).grown(shadowPad));
      // A change anywhere underneath reshapes such a shadow, so the layer itself counts as
      // changed.
      if (belowChanged) changed = true;
    }
    record->own = own;
    record->subtree = unite(own, below);
    if (changed) {
      // Both the old and the new area are dirtied; a content shadow dirties its whole subtree, old
      // and new.
      if (!fresh) this->changed.push_back(contentShadow ? unite(oldOwn, oldSubtree) : oldOwn);
      this->changed.push_back(contentShadow ? record->subtree : own);
    }
    if (contentShadow) contentShadows.push_back(record->subtree);
    // Passes the result up to the parent's belowChanged.
    changedOut = changedOut || changed || belowChanged;
    return record->subtree;
  }
};

namespace {

// The values of a layer as shown at the frame's time.
struct Shown {
  CGRect bounds;
  CGFloat cornerRadius;
  CGFloat borderWidth;
  CGFloat shadowRadius;
  double shadowOpacity;
};

// Draws a layer tree onto a Cairo context, each layer inside a saved state so its matrix and clips
// end with it.
class Painter {
 public:
  // With `damage`, only the layers that reach into `rects` are drawn (the clip keeps the rest).
  Painter(cairo_t* cr, CFTimeInterval time, RendererCaches& caches,
          const RendererDamage* damage = nullptr, const std::vector<PixelRect>* rects = nullptr,
          int width = 0, int height = 0)
      : cr_(cr),
        time_(time),
        caches_(caches),
        damage_(damage),
        rects_(rects),
        width_(width),
        height_(height) {}

  // Skips the same layers the damage walk skips, so the two agree on what is drawn.
  void drawLayer(const CALayer& l, bool isRoot) {
    if (l.isHidden()) return;
    double opacity = clamp01(l.presentationOpacity(time_));
    if (opacity <= 0) return;
    // With damage, a layer whose whole subtree misses every rectangle is skipped together with its
    // sublayers.
    if (damage_ && !reachesDamage(l)) return;
    CGRect b = l.bounds();
    CGAffineTransform t = isRoot ? CGAffineTransform::identity() : l.presentationTransform(time_);
    CGPoint pos = l.position(), anchor = l.anchorPoint();
    if (!isFinite(b) || !isFinite(t) || !std::isfinite(pos.x) || !std::isfinite(pos.y) ||
        !std::isfinite(anchor.x) || !std::isfinite(anchor.y)) {
      // The key includes the layer's address, so each such layer is reported once.
      caches_.report("geometry:" + l.name() + std::to_string(reinterpret_cast<std::uintptr_t>(&l)),
                     "layer '" + l.name() + "' has a non-finite geometry; not drawn");
      return;
    }
    // A singular transform squashes the layer to nothing (and would break the Cairo context).
    if (!t.inverted()) return;
    cairo_save(cr_);
    // The root's bounds origin lands at the image's top left; other layers move to their position,
    // take their transform, then have their anchor point placed there.
    if (isRoot) {
      cairo_translate(cr_, -b.origin.x, -b.origin.y);
    } else {
      cairo_translate(cr_, pos.x, pos.y);
      if (!t.isIdentity()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr_, &m);
      }
      cairo_translate(cr_, -(b.origin.x + anchor.x * b.size.width),
                      -(b.origin.y + anchor.y * b.size.height));
    }
    // Partial opacity applies to the layer as a whole: it and its sublayers are drawn into a group
    // first, so overlaps inside it do not show through each other.
    bool group = opacity < 1;
    if (group) cairo_push_group(cr_);
    drawWithShadow(l, shown(l));
    if (group) {
      cairo_pop_group_to_source(cr_);
      cairo_paint_with_alpha(cr_, opacity);
    }
    cairo_restore(cr_);
  }

 private:
  bool reachesDamage(const CALayer& l) const {
    const DeviceBox* box = damage_->subtreeOf(&l);
    // No record means the damage pass did not see this layer this frame; it is drawn to be sure.
    if (!box) return true;
    PixelRect r = pixelRect(*box, width_, height_);
    for (const PixelRect& d : *rects_) {
      if (r.intersects(d)) return true;
    }
    return false;
  }

  Shown shown(const CALayer& l) const {
    auto value = [&](const char* key, double model) {
      double v = l.presentationValue(key, time_).value_or(model);
      return std::isfinite(v) ? v : model;
    };
    Shown s;
    s.bounds = l.bounds().standardized();
    s.cornerRadius = std::max(0.0, value("cornerRadius", l.cornerRadius()));
    s.borderWidth = std::max(0.0, value("borderWidth", l.borderWidth()));
    s.shadowRadius = std::max(0.0, value("shadowRadius", l.shadowRadius()));
    s.shadowOpacity = clamp01(value("shadowOpacity", l.shadowOpacity()));
    return s;
  }

  void drawWithShadow(const CALayer& l, const Shown& s) {
    // No visible shadow: only the body is drawn.
    if (!isVisible(l.shadowColor()) || s.shadowOpacity <= 0) {
      drawBody(l, s);
      return;
    }
    // The shadow's alpha is the color's alpha times the shown shadow opacity.
    CGColor color = l.shadowColor()->withAlpha(l.shadowColor()->alpha * s.shadowOpacity);
    CGSize offset = l.shadowOffset();
    if (!std::isfinite(offset.width) || !std::isfinite(offset.height)) offset = {};

    // With masksToBounds the shadow is clipped to the layer's own outline.
    auto clipShadow = [&] {
      if (!l.masksToBounds()) return;
      appendOutline(cr_, s.bounds, s.cornerRadius, l.cornerCurve());
      cairo_clip(cr_);
    };

    const CGPath* shape = nullptr;
    std::optional<CGPath> outline;
    if (l.shadowPath()) {
      // A non-finite shadow path is reported and the layer drawn without a shadow.
      if (!isFinite(*l.shadowPath())) {
        reportPath(l, "shadow path");
        drawBody(l, s);
        return;
      }
      shape = &*l.shadowPath();
    } else if (isVisible(l.backgroundColor())) {
      // A background gives the shadow the layer's outline, rounded when it has a corner radius.
      outline = s.cornerRadius > 0
                    ? CGPath::withRoundedRect(s.bounds, s.cornerRadius, l.cornerCurve())
                    : CGPath::withRect(s.bounds);
      shape = &*outline;
    }

    if (shape) {
      cairo_save(cr_);
      clipShadow();
      // Without blur the shape is filled once, shifted by the offset.
      if (s.shadowRadius <= 0) {
        cairo_translate(cr_, offset.width, offset.height);
        appendPath(cr_, *shape);
        setColor(cr_, color);
        cairo_fill(cr_);
      } else {
        CGRect box = shape->boundingBox();
        // The coverage is the shape's box in device pixels; drawBlurredShadow shifts and pads it.
        drawBlurredShadow(
            cr_,
            [shape](cairo_t* m) {
              appendPath(m, *shape);
              cairo_fill(m);
            },
            toDevice(cr_, box.minX(), box.minY(), box.maxX(), box.maxY()), offset, s.shadowRadius,
            color);
      }
      cairo_restore(cr_);
      drawBody(l, s);
      return;
    }

    // No shape to go by: the shadow follows what the layer draws.
    cairo_push_group(cr_);
    // The body is drawn once into a group, then used both as the shadow's mask and as the content
    // painted over the shadow.
    drawBody(l, s);
    cairo_pattern_t* content = cairo_pop_group(cr_);
    cairo_save(cr_);
    clipShadow();
    if (s.shadowRadius <= 0) {
      cairo_translate(cr_, offset.width, offset.height);
      setColor(cr_, color);
      cairo_mask(cr_, content);
    } else {
      // The coverage is the whole clip, since the content's extent is not known here.
      drawBlurredShadow(
          cr_,
          [content](cairo_t* m) {
            cairo_set_source(m, content);
            cairo_paint(m);
          },
          clipBox(cr_), offset, s.shadowRadius, color);
    }
    cairo_restore(cr_);
    // The content goes over its shadow; the pattern is released afterwards.
    cairo_set_source(cr_, content);
    cairo_paint(cr_);
    cairo_pattern_destroy(content);
  }

  // Background first, then the image, text, shape or gradient and sublayers (clipped when
  // masking), then the border over all of them, unclipped.
  void drawBody(const CALayer& l, const Shown& s) {
    const CGRect& b = s.bounds;
    if (isVisible(l.backgroundColor())) {
      appendOutline(cr_, b, s.cornerRadius, l.cornerCurve());
      setColor(cr_, *l.backgroundColor());
      cairo_fill(cr_);
    }
    bool clip = l.masksToBounds();
    if (clip) {
      cairo_save(cr_);
      appendOutline(cr_, b, s.cornerRadius, l.cornerCurve());
      cairo_clip(cr_);
    }
    if (l.imageContent()) drawImage(*l.imageContent(), b);
    if (l.textContent() && !l.textContent()->text.empty()) {
      caches_.textLayout(*l.textContent(), b).draw(cr_, b);
    }
    if (auto* shape = dynamic_cast<const CAShapeLayer*>(&l)) {
      drawShape(*shape);
    } else if (auto* gradient = dynamic_cast<const CAGradientLayer*>(&l)) {
      drawGradient(*gradient, b);
    }
    for (const auto& sub : l.sublayers()) {
      if (sub) drawLayer(*sub, false);
    }
    if (clip) cairo_restore(cr_);
    drawBorder(l, s);
  }

  void drawBorder(const CALayer& l, const Shown& s) {
    if (s.borderWidth <= 0 || !isVisible(l.borderColor())) return;
    const CGRect& b = s.bounds;
    // The border is at most half the shorter side: bounds 10 by 40 with width 8 draw a width of 5.
    CGFloat w = std::min(s.borderWidth, std::min(b.width(), b.height()) / 2);
    if (w <= 0) return;
    // The border lies inside the bounds and follows the corners.
    cairo_save(cr_);
    // Even-odd filling of the outer and inset outlines leaves only the ring between them.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    appendOutline(cr_, b, s.cornerRadius, l.cornerCurve());
    // The inner corners shrink by the width, down to square, so the ring keeps an even thickness.
    appendOutline(cr_, b.insetBy(w, w), std::max(s.cornerRadius - w, 0.0), l.cornerCurve());
    setColor(cr_, *l.borderColor());
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  void drawImage(const CALayerImageContent& content, const CGRect& bounds) {
    if (!content.image) return;
    CGRect r = content.imageRect(bounds);
    if (r.isEmpty() || !isFinite(r)) return;
    const CGImageRef& ref = content.image;
    // Black when no tint is given; only templates use it.
    CGColor tint = content.tintColor.value_or(CGColor::black());
    switch (ref->kind()) {
      case CGImage::Kind::raster: {
        cairo_surface_t* surface = caches_.rasterSurface(ref);
        if (!surface) return;
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_matrix_t m;
        // The pattern matrix maps user space to image pixels: a 200-pixel-wide image in a
        // 100-point rect at x 10 reads pixel (60 - 10) * 2 = 100 at user x 60.
        cairo_matrix_init_scale(&m, ref->pixelWidth() / r.size.width,
                                ref->pixelHeight() / r.size.height);
        cairo_matrix_translate(&m, -r.origin.x, -r.origin.y);
        cairo_pattern_set_matrix(pattern, &m);
        // Pad keeps the edges sharp; the rectangle does the cutting.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_save(cr_);
        cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
        // A template uses only the image's alpha, filled with the tint inside the rectangle.
        if (content.isTemplate) {
          cairo_clip(cr_);
          setColor(cr_, tint);
          cairo_mask(cr_, pattern);
        } else {
          cairo_set_source(cr_, pattern);
          cairo_fill(cr_);
        }
        cairo_restore(cr_);
        cairo_pattern_destroy(pattern);
        break;
      }
      case CGImage::Kind::svg: {
        RsvgHandle* svg = caches_.svgHandle(ref);
        if (!svg) return;
        RsvgRectangle viewport{r.origin.x, r.origin.y, r.size.width, r.size.height};
        cairo_save(cr_);
        // A template renders into a group that then serves as the mask for the tint.
        if (content.isTemplate) {
          cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
          cairo_clip(cr_);
          cairo_push_group(cr_);
        }
        GError* error = nullptr;
        std::string unused;
        // A render failure is reported once per path; whatever was drawn stays.
        if (!SvgLibrary::shared(unused)->renderDocument(svg, cr_, &viewport, &error)) {
          caches_.report("svgdraw:" + ref->svgPath(), "cannot draw SVG " + ref->svgPath() + ": " +
                                                          (error ? error->message : "unknown"));
          if (error) g_error_free(error);
        }
        if (content.isTemplate) {
          cairo_pattern_t* pattern = cairo_pop_group(cr_);
          setColor(cr_, tint);
          cairo_mask(cr_, pattern);
          cairo_pattern_destroy(pattern);
        }
        cairo_restore(cr_);
        break;
      }
      case CGImage::Kind::glyph: {
        CGSize size = ref->size();
        // A glyph without a positive size or with no text draws nothing.
        if (!(size.width > 0) || !(size.height > 0) || ref->text().empty()) return;
        const TextLayout& layout = caches_.glyphLayout(ref);
        CGRect own{0, 0, size.width, size.height};
        // The layout is placed within the glyph's own size, then scaled to the image rect.
        CGPoint o = layout.origin(own);
        cairo_save(cr_);
        cairo_translate(cr_, r.origin.x, r.origin.y);
        cairo_scale(cr_, r.size.width / size.width, r.size.height / size.height);
        cairo_rectangle(cr_, 0, 0, size.width, size.height);
        cairo_clip(cr_);
        // A glyph that is not a template is drawn black.
        setColor(cr_, content.isTemplate ? tint : CGColor::black());
        cairo_move_to(cr_, o.x, o.y);
        pango_cairo_show_layout(cr_, layout.pangoLayout());
        cairo_restore(cr_);
        break;
      }
    }
  }

  // The key joins the kind of path, the name and the address, so each layer and kind is reported
  // once.
  void reportPath(const CALayer& l, const char* what) {
    caches_.report(
        std::string(what) + l.name() + std::to_string(reinterpret_cast<std::uintptr_t>(&l)),
        "layer '" + l.name() + "' has a non-finite " + what + "; it is not drawn");
  }

  void drawShape(const CAShapeLayer& shape) {
    if (!shape.path() || shape.path()->isEmpty()) return;
    const CGPath& path = *shape.path();
    if (!isFinite(path)) {
      reportPath(shape, "path");
      return;
    }
    // The fill goes first, under the stroke.
    if (isVisible(shape.fillColor())) {
      cairo_save(cr_);
      cairo_set_fill_rule(cr_, shape.fillRule() == CAFillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                       : CAIRO_FILL_RULE_WINDING);
      appendPath(cr_, path);
      setColor(cr_, *shape.fillColor());
      cairo_fill(cr_);
      cairo_restore(cr_);
    }
    auto value = [&](const char* key, double model) {
      double v = shape.presentationValue(key, time_).value_or(model);
      return std::isfinite(v) ? v : model;
    };
    double width = value("lineWidth", shape.lineWidth());
    // No stroke without a visible color and a positive width; a NaN width also fails the test.
    if (!isVisible(shape.strokeColor()) || !(width > 0)) return;
    double start = clamp01(value("strokeStart", shape.strokeStart()));
    double end = clamp01(value("strokeEnd", shape.strokeEnd()));
    // An empty or inverted range draws no stroke.
    if (end <= start) return;
    cairo_save(cr_);
    cairo_set_line_width(cr_, width);
    switch (shape.lineCap()) {
      case CALineCap::butt:
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        break;
      case CALineCap::round:
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        break;
      case CALineCap::square:
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
        break;
    }
    switch (shape.lineJoin()) {
      case CALineJoin::miter:
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        break;
      case CALineJoin::round:
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        break;
      case CALineJoin::bevel:
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
        break;
    }
    // The whole path is stroked as it is; only a partial range goes through flattening.
    if (start <= 0 && end >= 1) {
      appendPath(cr_, path);
    } else {
      appendPartialPath(cr_, path, start, end);
    }
    setColor(cr_, *shape.strokeColor());
    cairo_stroke(cr_);
    cairo_restore(cr_);
  }

  void drawGradient(const CAGradientLayer& gradient, const CGRect& b) {
    auto stops = gradient.colorStops();
    if (stops.empty() || b.isEmpty()) return;
    CGPoint sp = gradient.startPoint(), ep = gradient.endPoint();
    // Start and end points are unit coordinates of the bounds: (0, 0) maps to the bounds origin
    // and (1, 1) to the opposite corner.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(
        b.origin.x + sp.x * b.size.width, b.origin.y + sp.y * b.size.height,
        b.origin.x + ep.x * b.size.width, b.origin.y + ep.y * b.size.height);
    for (const auto& [c, at] : stops) {
      cairo_pattern_add_color_stop_rgba(pattern, clamp01(at), c.red, c.green, c.blue, c.alpha);
    }
    // Pad extends the end colors past the ends of the axis.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr_, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_set_source(cr_, pattern);
    cairo_fill(cr_);
    cairo_pattern_destroy(pattern);
  }

  cairo_t* cr_;
  CFTimeInterval time_;
  RendererCaches& caches_;
  const RendererDamage* damage_;
  const std::vector<PixelRect>* rects_;
  int width_;
  int height_;
};

}  // namespace

Renderer::Renderer()
    : caches_(std::make_unique<RendererCaches>()), damage_(std::make_unique<RendererDamage>()) {}

Renderer::~Renderer() = default;

// Draws at the current media time.
RenderedImage Renderer::renderLayer(const CALayer& root, double scale) {
  return renderLayer(root, scale, CACurrentMediaTime());
}

RenderedImage Renderer::renderLayer(const CALayer& root, double scale, CFTimeInterval time) {
  RenderedImage image;
  renderLayer(root, scale, time, image);
  return image;
}

// Shared end of both render paths: reports a failed context, flushes the surface so pixel reads
// see the frame, and ages the caches.
void Renderer::finishFrame(cairo_t* cr, const CALayer& root, RenderedImage& into) {
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    std::cerr << "Renderer: drawing layer '" << root.name()
              << "' failed: " << cairo_status_to_string(cairo_status(cr)) << "\n";
  }
  cairo_destroy(cr);
  cairo_surface_flush(into.surface());
  caches_->endFrame();
}

void Renderer::renderLayer(const CALayer& root, double scale, CFTimeInterval time,
                           RenderedImage& into) {
  CGRect b = root.bounds().standardized();
  if (!(scale > 0) || !std::isfinite(scale) || !isFinite(b)) {
    std::cerr << "Renderer: cannot draw layer '" << root.name() << "' of bounds " << b
              << " at scale " << scale << "\n";
    into = RenderedImage();
    return;
  }
  // Sizes a hair above a whole pixel count are float noise, not one more pixel.
  auto pixels = [scale](CGFloat points) {
    // 100.0000001 points at scale 1 give 100 pixels and 100.5 give 101; sizes past 1e9 are capped
    // before the cast, and the image then refuses them.
    return static_cast<int>(std::min(std::ceil(points * scale - 1e-6), 1e9));
  };
  int w = pixels(b.width()), h = pixels(b.height());
  // The image is replaced only when its size or scale differs or it holds no surface; otherwise
  // the old surface is reused and cleared.
  if (into.width() != w || into.height() != h || into.scale() != scale || into.isEmpty()) {
    into = RenderedImage(w, h, scale);
  }
  if (into.isEmpty()) return;
  cairo_t* cr = cairo_create(into.surface());
  // CLEAR wipes the previous frame to transparent; OVER is then restored for drawing.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_scale(cr, scale, scale);
  // A full frame draws every layer and leaves the damage records alone.
  Painter(cr, time, *caches_).drawLayer(root, true);
  finishFrame(cr, root, into);
}

void Renderer::invalidate() {
  // The next renderChanges redraws the whole image.
  damage_->valid = false;
}

std::vector<PixelRect> Renderer::renderChanges(const CALayer& root, double scale,
                                               CFTimeInterval time, RenderedImage& into) {
  RendererDamage& damage = *damage_;
  CGRect b = root.bounds().standardized();
  if (!(scale > 0) || !std::isfinite(scale) || !isFinite(b)) {
    std::cerr << "Renderer: cannot draw layer '" << root.name() << "' of bounds " << b
              << " at scale " << scale << "\n";
    into = RenderedImage();
    damage.valid = false;
    return {};
  }
  auto pixels = [scale](CGFloat points) {
    return static_cast<int>(std::min(std::ceil(points * scale - 1e-6), 1e9));
  };
  int w = pixels(b.width()), h = pixels(b.height());
  if (into.width() != w || into.height() != h || into.scale() != scale || into.isEmpty()) {
    into = RenderedImage(w, h, scale);
    // A new surface invalidates the records, which describe the old image.
    damage.valid = false;
  }
  if (into.isEmpty()) {
    damage.valid = false;
    return {};
  }
  // Records made for another surface, size or scale give no damage for this one.
  bool full = !damage.valid || damage.surface != into.surface() || damage.width != w ||
              damage.height != h || damage.scale != scale;
  // The walk runs on full frames too, so the records match what is drawn now.
  damage.walk(root, scale, time, *caches_);
  damage.valid = true;
  damage.surface = into.surface();
  damage.width = w;
  damage.height = h;
  damage.scale = scale;

  std::vector<PixelRect> rects;
  if (full) {
    rects.push_back({0, 0, w, h});
  } else {
    // Each changed device box becomes a clamped pixel rectangle, and mergePixelRects combines
    // them.
    for (const DeviceBox& box : damage.changed) rects.push_back(pixelRect(box, w, h));
    rects = mergePixelRects(std::move(rects));
    // A shadow that follows what its layer draws is made from all of it: a redraw that reaches
    // it redraws the whole layer.
    for (bool grew = !rects.empty(); grew;) {
      // Repeats until no content shadow is only partly reached, since each added extent can reach
      // further ones.
      grew = false;
      for (const DeviceBox& box : damage.contentShadows) {
        PixelRect whole = pixelRect(box, w, h);
        bool reached = false, covered = false;
        for (const PixelRect& r : rects) {
          reached = reached || r.intersects(whole);
          // covered means one rectangle alone holds the whole extent.
          covered = covered || r.intersection(whole) == whole;
        }
        if (reached && !covered) {
          rects.push_back(whole);
          grew = true;
        }
      }
      if (grew) rects = mergePixelRects(std::move(rects));
    }
  }
  // Nothing changed: the image already shows this frame and nothing is drawn.
  if (rects.empty()) return rects;

  cairo_t* cr = cairo_create(into.surface());
  // Clearing and drawing stay inside the changed rectangles; the clip is set in device pixels,
  // before the scale.
  if (!full) {
    for (const PixelRect& r : rects) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_scale(cr, scale, scale);
  if (full) {
    Painter(cr, time, *caches_).drawLayer(root, true);
  } else {
    // Painter skips layers whose subtree misses the rectangles, and the clip keeps the rest from
    // drawing outside them.
    Painter(cr, time, *caches_, &damage, &rects, w, h).drawLayer(root, true);
  }
  finishFrame(cr, root, into);
  // The rectangles tell the caller which pixels were redrawn.
  return rects;
}
