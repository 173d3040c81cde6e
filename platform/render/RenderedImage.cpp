#include "platform/render/RenderedImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <utility>

namespace {
// Larger frames are refused rather than risking an allocation that brings the process down.
constexpr int kMaxSide = 16384;
}  // namespace

std::ostream& operator<<(std::ostream& os, const RGBA& c) {
  return os << "RGBA(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a)
            << ")";
}

RenderedImage::RenderedImage(int w, int h, double scale) {
  if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide || !(scale > 0) || !std::isfinite(scale)) {
    std::cerr << "RenderedImage: refused size " << w << "x" << h << " at scale " << scale << "\n";
    return;
  }
  scale_ = scale;
  if (w == 0 || h == 0) return;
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

RenderedImage::RenderedImage(RenderedImage&& o) noexcept
    : surface_(std::exchange(o.surface_, nullptr)),
      width_(std::exchange(o.width_, 0)),
      height_(std::exchange(o.height_, 0)),
      stride_(std::exchange(o.stride_, 0)),
      scale_(o.scale_) {}

RenderedImage& RenderedImage::operator=(RenderedImage&& o) noexcept {
  if (this != &o) {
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
  std::memcpy(&v, data() + static_cast<std::size_t>(y) * stride_ + x * 4, 4);
  std::uint8_t a = v >> 24;
  if (a == 0) return {};
  auto unpremultiply = [a](std::uint32_t c) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return {unpremultiply((v >> 16) & 0xff), unpremultiply((v >> 8) & 0xff), unpremultiply(v & 0xff),
          a};
}

RGBA RenderedImage::pixelAtPoint(const CGPoint& p) const {
  return pixelAt(static_cast<int>(std::floor(p.x * scale_)),
                 static_cast<int>(std::floor(p.y * scale_)));
}

bool RenderedImage::writePNG(const std::string& path) const {
  if (!surface_) {
    std::cerr << "RenderedImage: nothing to write to " << path << " (empty image)\n";
    return false;
  }
  cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    std::cerr << "RenderedImage: cannot write " << path << ": " << cairo_status_to_string(status)
              << "\n";
    return false;
  }
  return true;
}
