#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/quartz/CGGeometry.h"
#include "platform/quartz/FontDescription.h"

class CGImage;
using CGImageRef = std::shared_ptr<const CGImage>;

// Pixels, vector art or a font glyph, with a size in points. Immutable once made; shared by
// reference. The renderer draws each kind; uikit's UIImage wraps one.
class CGImage {
 public:
  enum class Kind { raster, svg, glyph };
  // Image files are read whole, and only from a regular file of at most this many bytes.
  static constexpr std::size_t kMaxFileBytes = std::size_t(16) << 20;

  // Cairo's ARGB32: premultiplied, native-endian 32-bit pixels, `stride` bytes per row.
  // Size in points = pixel size / scale. Bad dimensions or a short buffer give none.
  static CGImageRef raster(int pixelWidth, int pixelHeight, int stride,
                           std::vector<std::uint8_t> pixels, CGFloat scale = 1);
  // SVG from a file or from memory, drawn scaled to `size` points (the maker reads the size).
  static CGImageRef svgFile(std::string path, CGSize size);
  static CGImageRef svgData(std::string data, CGSize size);
  // `text` (usually one glyph) in `font`; size defaults to the text's measured size.
  static CGImageRef glyph(FontDescription font, std::string text);
  static CGImageRef glyph(FontDescription font, std::string text, CGSize size);

  Kind kind() const { return kind_; }
  CGSize size() const { return size_; }
  CGFloat scale() const { return scale_; }

  // raster
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  int stride() const { return stride_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // svg: one of the two is set
  const std::string& svgPath() const { return svgPath_; }
  const std::string& svgData() const { return svgData_; }
  // glyph
  const FontDescription& font() const { return font_; }
  const std::string& text() const { return text_; }

 private:
  CGImage() = default;

  Kind kind_ = Kind::raster;
  CGSize size_;
  CGFloat scale_ = 1;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  int stride_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::string svgPath_;
  std::string svgData_;
  FontDescription font_;
  std::string text_;
};
