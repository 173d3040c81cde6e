#pragma once

#include <librsvg/rsvg.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/quartz/CGGeometry.h"

// librsvg and its XML parser are several megabytes of mappings that a keyboard drawing no SVG
// never needs, so they are opened at the first SVG rather than linked.
struct SvgLibrary {
  RsvgHandle* (*newFromData)(const guint8*, gsize, GError**) = nullptr;
  gboolean (*intrinsicSizeInPixels)(RsvgHandle*, gdouble*, gdouble*) = nullptr;
  void (*intrinsicDimensions)(RsvgHandle*, gboolean*, RsvgLength*, gboolean*, RsvgLength*,
                              gboolean*, RsvgRectangle*) = nullptr;
  gboolean (*renderDocument)(RsvgHandle*, cairo_t*, const RsvgRectangle*, GError**) = nullptr;

  // The library, opened on first use; none (with the reason in `error`) when it cannot be opened.
  static const SvgLibrary* shared(std::string& error);
  // Whether it has been opened in this process.
  static bool isLoaded();
};

// The size an SVG file's root element states in plain pixels (width and height both unitless
// or "px"), read without parsing the document; none when it states anything else.
std::optional<CGSize> svgStatedPixelSize(const std::string& document);
