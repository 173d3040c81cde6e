/*
 * Loads images from PNG and SVG files, from asset catalogue names and from icon-font symbol
 * glyphs. Tinted, reconfigured or re-moded variants are made by copying the image object. Files
 * are read whole within a size bound. PNG bytes are decoded with cairo into premultiplied ARGB32
 * pixels, while an SVG is only sized here, from stated pixels, its intrinsic size or its view box.
 * Symbol images remember their name, glyph and configuration so a new configuration can redraw the
 * glyph, and each loader reports failure on stderr and returns null.
 */
#include "platform/uikit/UIImage.h"

#include <cairo.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include "platform/foundation/BoundedFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/quartz/SvgLibrary.h"
#include "platform/uikit/AssetCatalog.h"

KB_DEFINE_CLASS(UIImage, NSObject, [](ClassInfo&) {})

namespace {
// Extensions are compared lowercased, so "icon.PNG" is loaded as PNG.
std::string lowerExtension(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// "name@2x.png" is drawn at half its pixel size.
CGFloat scaleFromFileName(const std::filesystem::path& p) {
  std::string stem = p.stem().string();
  if (stem.ends_with("@2x")) return 2;
  if (stem.ends_with("@3x")) return 3;
  return 1;
}

// Image files are read whole, within a bound, and only from a regular file: a device or a FIFO
// named by the catalogue gives no image rather than a read without end.
constexpr std::size_t kMaxImageFileBytes = CGImage::kMaxFileBytes;

// A read cursor over bytes already in memory. It refers to the string, which must outlive the
// decode.
struct PngBytes {
  const std::string& data;
  std::size_t at = 0;
};

cairo_status_t readPngBytes(void* closure, unsigned char* out, unsigned int length) {
  auto* bytes = static_cast<PngBytes*>(closure);
  // A request for more than remains fails the decode rather than returning a short read. With 10
  // bytes, at 8 and a request for 4, 2 < 4 gives a read error. The subtraction cannot wrap because
  // at never passes the size.
  if (bytes->data.size() - bytes->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, bytes->data.data() + bytes->at, length);
  bytes->at += length;
  return CAIRO_STATUS_SUCCESS;
}

CGImageRef loadPng(const std::filesystem::path& path) {
  std::string error;
  auto file = readRegularFile(path, kMaxImageFileBytes, error);
  if (!file) {
    std::fprintf(stderr, "UIImage: cannot read PNG %s: %s\n", path.c_str(), error.c_str());
    return nullptr;
  }
  PngBytes bytes{*file};
  // Decoding from the bytes already read keeps the size bound and the regular-file check in force.
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(readPngBytes, &bytes);
  // On failure cairo returns an error surface rather than null, and it still has to be destroyed.
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "UIImage: cannot read PNG %s: %s\n", path.c_str(),
                 cairo_status_to_string(cairo_surface_status(png)));
    cairo_surface_destroy(png);
    return nullptr;
  }
  int w = cairo_image_surface_get_width(png);
  int h = cairo_image_surface_get_height(png);
  // Normalise every PNG format to premultiplied ARGB32.
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(argb);
  cairo_set_source_surface(cr, png, 0, 0);
  // SOURCE copies the decoded pixels, alpha included, instead of blending them over the new
  // surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Flushing makes pending drawing visible before the pixel data is read.
  cairo_surface_flush(argb);
  int stride = cairo_image_surface_get_stride(argb);
  const unsigned char* data = cairo_image_surface_get_data(argb);
  // Copies whole rows of stride bytes, padding included, so the raster keeps cairo's row layout.
  std::vector<std::uint8_t> pixels(data, data + static_cast<std::size_t>(stride) * h);
  cairo_surface_destroy(argb);
  cairo_surface_destroy(png);
  return CGImage::raster(w, h, stride, std::move(pixels), scaleFromFileName(path));
}

CGImageRef loadSvg(const std::filesystem::path& path) {
  std::string error;
  auto document = readRegularFile(path, kMaxImageFileBytes, error);
  if (!document) {
    std::fprintf(stderr, "UIImage: cannot read SVG %s: %s\n", path.c_str(), error.c_str());
    return nullptr;
  }
  // A size stated in pixels is read directly: the library is opened only to draw.
  if (auto size = svgStatedPixelSize(*document)) return CGImage::svgFile(path.string(), *size);
  std::string why;
  // The SVG library is reached only when it is needed; a null result carries the reason in why.
  const SvgLibrary* rsvg = SvgLibrary::shared(why);
  if (!rsvg) {
    std::fprintf(stderr, "UIImage: cannot read SVG %s: %s\n", path.c_str(), why.c_str());
    return nullptr;
  }
  // From the bytes read, not from the path again: what is there now may be something else.
  GError* gerror = nullptr;
  RsvgHandle* handle = rsvg->newFromData(reinterpret_cast<const guint8*>(document->data()),
                                         document->size(), &gerror);
  if (!handle) {
    std::fprintf(stderr, "UIImage: cannot read SVG %s: %s\n", path.c_str(),
                 gerror ? gerror->message : "unknown error");
    // The GError belongs to the caller and is freed here.
    if (gerror) g_error_free(gerror);
    return nullptr;
  }
  gdouble w = 0, h = 0;
  // A zero or negative intrinsic size counts as none.
  if (!rsvg->intrinsicSizeInPixels(handle, &w, &h) || w <= 0 || h <= 0) {
    // Without width and height the view box gives the size.
    gboolean hasW, hasH, hasViewBox;
    RsvgLength lw, lh;
    RsvgRectangle viewBox;
    rsvg->intrinsicDimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
    if (hasViewBox) {
      w = viewBox.width;
      h = viewBox.height;
    }
  }
  // Only the size is kept, and the handle is released before the size is checked.
  g_object_unref(handle);
  if (w <= 0 || h <= 0) {
    std::fprintf(stderr, "UIImage: SVG %s has no size\n", path.c_str());
    return nullptr;
  }
  return CGImage::svgFile(path.string(), {w, h});
}

FontDescription symbolFont(const UIImageSymbolConfiguration* configuration) {
  FontDescription font;
  font.family = AssetCatalog::kSymbolFontFamily;
  // The icon font has one weight; the configured weight is kept on the image only.
  font.weight = UIFontWeightRegular;
  // Without a configuration the glyph is set at 17 points.
  font.pointSize = configuration ? configuration->glyphPointSize() : 17;
  return font;
}
}  // namespace

UIImagePtr UIImage::imageNamed(const std::string& name) {
  return imageNamed(name, Bundle::main());
}

UIImagePtr UIImage::imageNamed(const std::string& name, const Bundle& bundle) {
  auto path = AssetCatalog::forBundle(bundle).imagePath(name);
  // A name the catalogue does not know gives null.
  if (!path) return nullptr;
  return imageWithContentsOfFile(*path);
}

UIImagePtr UIImage::imageWithContentsOfFile(const std::filesystem::path& path) {
  std::string ext = lowerExtension(path);
  CGImageRef image;
  if (ext == ".svg") {
    image = loadSvg(path);
  } else if (ext == ".png") {
    image = loadPng(path);
  } else {
    std::fprintf(stderr, "UIImage: %s is neither PNG nor SVG\n", path.c_str());
  }
  return image ? std::make_shared<UIImage>(image) : nullptr;
}

UIImagePtr UIImage::imageWithCGImage(CGImageRef image) {
  return image ? std::make_shared<UIImage>(std::move(image)) : nullptr;
}

UIImagePtr UIImage::systemImageNamed(const std::string& name) {
  return systemImageNamed(name, nullptr, Bundle::main());
}

UIImagePtr UIImage::systemImageNamed(const std::string& name,
                                     const UIImageSymbolConfigurationPtr& configuration) {
  return systemImageNamed(name, configuration, Bundle::main());
}

UIImagePtr UIImage::systemImageNamed(const std::string& name,
                                     const UIImageSymbolConfigurationPtr& configuration,
                                     const Bundle& bundle) {
  auto glyph = AssetCatalog::forBundle(bundle).symbolGlyph(name);
  if (!glyph) return nullptr;
  auto image = std::make_shared<UIImage>(CGImage::glyph(symbolFont(configuration.get()), *glyph));
  // Name, glyph and configuration are kept so imageWithConfiguration can draw the glyph again.
  image->symbolName_ = name;
  image->symbolGlyph_ = *glyph;
  image->configuration_ = configuration;
  return image;
}

UIImagePtr UIImage::clone() const {
  // Every field is carried over, so a variant differs from its source only in what the caller then
  // sets.
  auto copy = std::make_shared<UIImage>(image_);
  copy->renderingMode_ = renderingMode_;
  copy->symbolName_ = symbolName_;
  copy->symbolGlyph_ = symbolGlyph_;
  copy->configuration_ = configuration_;
  copy->tintColor_ = tintColor_;
  return copy;
}

UIImagePtr UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const {
  auto copy = clone();
  copy->renderingMode_ = mode;
  return copy;
}

UIImagePtr UIImage::imageWithTintColor(const UIColorPtr& color) const {
  auto copy = clone();
  copy->tintColor_ = color;
  return copy;
}

UIImagePtr UIImage::imageWithConfiguration(
    const UIImageSymbolConfigurationPtr& configuration) const {
  // A non-symbol image ignores the configuration and comes back as a plain copy.
  if (!isSymbolImage()) return clone();
  auto copy = clone();
  copy->configuration_ = configuration;
  // The glyph is drawn again at the new configuration's point size.
  copy->image_ = CGImage::glyph(symbolFont(configuration.get()), symbolGlyph_);
  return copy;
}

bool UIImage::drawsAsTemplate(bool templateByDefault) const {
  // A tint color makes any image a template, whatever its rendering mode.
  if (tintColor_) return true;
  switch (renderingMode_) {
    case UIImageRenderingMode::alwaysTemplate:
      return true;
    case UIImageRenderingMode::alwaysOriginal:
      return false;
    case UIImageRenderingMode::automatic:
      break;
  }
  // In automatic mode symbol images are templates, and other images follow the caller's default. A
  // PNG drawn with templateByDefault false therefore keeps its own colours.
  return isSymbolImage() || templateByDefault;
}
