/*
 * Factory functions fill in a privately constructed image of one kind and hand it out as a shared
 * const reference. Only raster input is checked.
 */
#include "platform/quartz/CGImage.h"

#include <iostream>

#include "platform/quartz/TextLayout.h"

CGImageRef CGImage::raster(int w, int h, int stride, std::vector<std::uint8_t> pixels,
                           CGFloat scale) {
  // The buffer must hold stride * h bytes, with stride at least 4 bytes per pixel; e.g. 10x2 needs
  // a stride of at least 40 and 80 bytes.
  if (w <= 0 || h <= 0 || stride < w * 4 || scale <= 0 ||
      pixels.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(h)) {
    std::cerr << "CGImage: bad raster " << w << "x" << h << " stride " << stride << " with "
              << pixels.size() << " bytes\n";
    return nullptr;
  }
  std::shared_ptr<CGImage> img(new CGImage());
  img->kind_ = Kind::raster;
  img->pixelWidth_ = w;
  img->pixelHeight_ = h;
  img->stride_ = stride;
  img->pixels_ = std::move(pixels);
  img->scale_ = scale;
  // Point size is pixel size divided by scale: 200x100 pixels at scale 2 is 100x50 points.
  img->size_ = {w / scale, h / scale};
  return img;
}

CGImageRef CGImage::svgFile(std::string path, CGSize size) {
  std::shared_ptr<CGImage> img(new CGImage());
  img->kind_ = Kind::svg;
  img->svgPath_ = std::move(path);
  img->size_ = size;
  return img;
}

CGImageRef CGImage::svgData(std::string data, CGSize size) {
  std::shared_ptr<CGImage> img(new CGImage());
  img->kind_ = Kind::svg;
  img->svgData_ = std::move(data);
  img->size_ = size;
  return img;
}

CGImageRef CGImage::glyph(FontDescription font, std::string text) {
  // Measures before `text` and `font` are moved into the three-argument overload.
  CGSize size = TextLayout::measure(text, font);
  return glyph(std::move(font), std::move(text), size);
}

CGImageRef CGImage::glyph(FontDescription font, std::string text, CGSize size) {
  std::shared_ptr<CGImage> img(new CGImage());
  img->kind_ = Kind::glyph;
  img->font_ = std::move(font);
  img->text_ = std::move(text);
  img->size_ = size;
  return img;
}
