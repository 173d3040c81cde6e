/*
 * Places an image inside a layer's bounds according to a content mode, and imageRect uses this for
 * the layer's image content.
 */
#include "platform/quartz/CALayerContent.h"

#include <algorithm>

CGRect CALayerImageContent::imageRect(const CGRect& bounds) const {
  if (!image) return CGRect::null();
  return CGRectForContentMode(contentMode, image->size(), bounds);
}

CGRect CGRectForContentMode(UIViewContentMode mode, CGSize s, const CGRect& b) {
  CGRect r = b.standardized();
  switch (mode) {
    case UIViewContentMode::scaleToFill:
    case UIViewContentMode::redraw:
      return r;
    case UIViewContentMode::scaleAspectFit:
    case UIViewContentMode::scaleAspectFill: {
      // A zero-size image collapses to an empty rect at the centre.
      if (s.width <= 0 || s.height <= 0) return {r.center(), CGSize{}};
      CGFloat sx = r.width() / s.width, sy = r.height() / s.height;
      // Example: bounds 200x100 and image 50x50 give sx 4 and sy 2. Fit scales by 2 to (50, 0,
      // 100, 100); fill scales by 4 to (0, -50, 200, 200).
      CGFloat k = mode == UIViewContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      CGSize fitted{s.width * k, s.height * k};
      return {r.midX() - fitted.width / 2, r.midY() - fitted.height / 2, fitted.width,
              fitted.height};
    }
    default:
      break;
  }
  // Other modes keep the natural size, centred unless a case below pins one or both axes. The
  // image may spill outside the bounds.
  CGFloat x = r.midX() - s.width / 2, y = r.midY() - s.height / 2;
  switch (mode) {
    case UIViewContentMode::top:
      y = r.minY();
      break;
    case UIViewContentMode::bottom:
      y = r.maxY() - s.height;
      break;
    case UIViewContentMode::left:
      x = r.minX();
      break;
    case UIViewContentMode::right:
      x = r.maxX() - s.width;
      break;
    case UIViewContentMode::topLeft:
      x = r.minX();
      y = r.minY();
      break;
    case UIViewContentMode::topRight:
      x = r.maxX() - s.width;
      y = r.minY();
      break;
    case UIViewContentMode::bottomLeft:
      x = r.minX();
      y = r.maxY() - s.height;
      break;
    case UIViewContentMode::bottomRight:
      x = r.maxX() - s.width;
      y = r.maxY() - s.height;
      break;
    default:
      break;
  }
  return {x, y, s.width, s.height};
}
