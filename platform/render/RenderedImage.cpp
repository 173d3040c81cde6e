/*
 * Owns one Cairo ARGB32 image surface per RenderedImage, made by the sized constructor and
 * released by the destructor or a move assignment, and exposes its pixels for reading and export.
 * Reads go through data(), which flushes the surface first, so pixelAt sees what the renderer last
 * drew. Both pixelAt and the PNG writer undo the premultiplied alpha on the way out. writePNG
 * opens a file or takes an open one and hands it to writeFastPNG, which streams rows through
 * libpng and closes the file on every path.
 */
#include "platform/render/RenderedImage.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>
#include <vector>

namespace {
// Larger frames are refused rather than risking an allocation that brings the process down.
constexpr int kMaxSide = 16384;

// The frame as 8-bit RGBA without premultiplied alpha (the pixels cairo's own writer gives),
// compressed for speed: a screenshot is written once and read by people and tests, so the
// fastest deflate level pays (most of the time of writing it went into compression).
// The file is closed in every case.
bool writeFastPNG(cairo_surface_t* surface, std::FILE* file) {
  // The flush makes pending Cairo drawing reach the pixel buffer before it is read directly.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Any failure below leaves ok false; the structs are destroyed and the file closed at the end
  // either way.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 4);
  bool ok = png && info;
  // libpng reports errors by jumping back to this setjmp, which then returns nonzero and marks the
  // write failed; the cleanup after the branch still runs.
  if (ok && setjmp(png_jmpbuf(png))) {
    ok = false;
  } else if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Level 1 and the fixed Sub filter trade file size for write time.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
      // Each row starts stride bytes after the previous one; the stride may exceed w * 4.
      const auto* pixels = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < w; ++x) {
        std::uint32_t p = pixels[x];
        // A native-endian ARGB32 word keeps alpha in the top byte, then red, green and blue.
        unsigned a = p >> 24;
        unsigned char* out = &row[static_cast<std::size_t>(x) * 4];
        // A fully transparent pixel has no recoverable color and is written as zeros, which also
        // avoids dividing by zero.
        if (a == 0) {
          out[0] = out[1] = out[2] = out[3] = 0;
          continue;
        }
        // Unpremultiplies with rounding: red 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128.
        out[0] = static_cast<unsigned char>((((p >> 16) & 0xff) * 255 + a / 2) / a);
        out[1] = static_cast<unsigned char>((((p >> 8) & 0xff) * 255 + a / 2) / a);
        out[2] = static_cast<unsigned char>(((p & 0xff) * 255 + a / 2) / a);
        out[3] = static_cast<unsigned char>(a);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  // info is passed only when it was created.
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  // A failed close also fails the write.
  if (std::fclose(file) != 0) ok = false;
  return ok;
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const RGBA& c) {
  return os << "RGBA(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a)
            << ")";
}

// A refused size keeps the default scale of 1. A zero width or height keeps the given scale but
// makes no surface, so the image is empty.
RenderedImage::RenderedImage(int w, int h, double scale) {
  if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide || !(scale > 0) || !std::isfinite(scale)) {
    std::cerr << "RenderedImage: refused size " << w << "x" << h << " at scale " << scale << "\n";
    return;
  }
  scale_ = scale;
  if (w == 0 || h == 0) return;
  // The new surface starts fully transparent; Cairo picks its stride, read back below.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    std::cerr << "RenderedImage: cannot make a " << w << "x" << h
              << " image: " << cairo_status_to_string(cairo_surface_status(s)) << "\n";
    cairo_surface_destroy(s);
    return;
  }
  surface_ = s;
  width_ = w;
  height_ = h;
  stride_ = cairo_image_surface_get_stride(s);
}

RenderedImage::~RenderedImage() {
  if (surface_) cairo_surface_destroy(surface_);
}

// The source is left empty but keeps its scale.
RenderedImage::RenderedImage(RenderedImage&& o) noexcept
    : surface_(std::exchange(o.surface_, nullptr)),
      width_(std::exchange(o.width_, 0)),
      height_(std::exchange(o.height_, 0)),
      stride_(std::exchange(o.stride_, 0)),
      scale_(o.scale_) {}

RenderedImage& RenderedImage::operator=(RenderedImage&& o) noexcept {
  if (this != &o) {
    // The surface held before is released before the other's is taken.
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(o.surface_, nullptr);
    width_ = std::exchange(o.width_, 0);
    height_ = std::exchange(o.height_, 0);
    stride_ = std::exchange(o.stride_, 0);
    scale_ = o.scale_;
  }
  return *this;
}

const std::uint8_t* RenderedImage::data() const {
  if (!surface_) return nullptr;
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

RGBA RenderedImage::pixelAt(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  std::uint32_t v;
  // memcpy reads the word without relying on the alignment of the computed address.
  std::memcpy(&v, data() + static_cast<std::size_t>(y) * stride_ + x * 4, 4);
  std::uint8_t a = v >> 24;
  if (a == 0) return {};
  auto unpremultiply = [a](std::uint32_t c) {
    // Same rounding as the PNG writer, with the result capped at 255.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return {unpremultiply((v >> 16) & 0xff), unpremultiply((v >> 8) & 0xff), unpremultiply(v & 0xff),
          a};
}

RGBA RenderedImage::pixelAtPoint(const CGPoint& p) const {
  // Points are scaled to pixels and floored: (10.6, 3.2) at scale 2 reads pixel (21, 6).
  return pixelAt(static_cast<int>(std::floor(p.x * scale_)),
                 static_cast<int>(std::floor(p.y * scale_)));
}

bool RenderedImage::writePNG(const std::string& path) const {
  if (!surface_) {
    std::cerr << "RenderedImage: nothing to write to " << path << " (empty image)\n";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::cerr << "RenderedImage: cannot write " << path << ": " << std::strerror(errno) << "\n";
    return false;
  }
  if (!writeFastPNG(surface_, file)) {
    std::cerr << "RenderedImage: cannot write " << path << ": the PNG could not be written\n";
    // The partly written file is removed, so a failed write leaves no broken PNG behind.
    std::remove(path.c_str());
    return false;
  }
  return true;
}

bool RenderedImage::writePNG(std::FILE* file, const std::string& name) const {
  if (!surface_) {
    std::cerr << "RenderedImage: nothing to write to " << name << " (empty image)\n";
    // Closed here too, since writeFastPNG, which closes it on the other path, is not reached.
    std::fclose(file);
    return false;
  }
  if (!writeFastPNG(surface_, file)) {
    std::cerr << "RenderedImage: cannot write " << name << ": the PNG could not be written\n";
    return false;
  }
  return true;
}
