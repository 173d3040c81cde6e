#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "platform/quartz/CGGeometry.h"

typedef struct _cairo_surface cairo_surface_t;

// One pixel, straight (not premultiplied) 8-bit components.
struct RGBA {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  bool operator==(const RGBA&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RGBA& c);

// The pixels of a drawn frame: Cairo ARGB32 (premultiplied, native-endian 32-bit words, `stride`
// bytes per row), which is what a window texture in ARGB8888 takes as is. Move-only.
class RenderedImage {
 public:
  RenderedImage() = default;
  // A transparent image; bad or oversized dimensions give an empty one with a diagnostic.
  RenderedImage(int pixelWidth, int pixelHeight, double scale);
  ~RenderedImage();
  RenderedImage(RenderedImage&& other) noexcept;
  RenderedImage& operator=(RenderedImage&& other) noexcept;
  RenderedImage(const RenderedImage&) = delete;
  RenderedImage& operator=(const RenderedImage&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  // Pixels per point.
  double scale() const { return scale_; }
  bool isEmpty() const { return width_ == 0 || height_ == 0; }
  // Null when empty.
  const std::uint8_t* data() const;

  // Transparent black outside the image.
  RGBA pixelAt(int x, int y) const;
  // The pixel under a point given in points.
  RGBA pixelAtPoint(const CGPoint& p) const;
  // False with a diagnostic when the image is empty or the file cannot be written.
  bool writePNG(const std::string& path) const;
  // The same into a file already open (and closed here in every case); `name` is for the
  // diagnostic.
  bool writePNG(std::FILE* file, const std::string& name) const;

  // The backing Cairo surface (null when empty); the renderer draws into it.
  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  double scale_ = 1;
};
