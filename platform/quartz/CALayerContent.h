#pragma once

#include <optional>
#include <string>

#include "platform/quartz/CGColor.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/quartz/CGImage.h"
#include "platform/quartz/FontDescription.h"

// What a layer shows inside its bounds besides its background and border. uikit sets these on
// a view's layer (a label's text, an image view's image); the renderer draws them, so views
// never draw by themselves.

// Values as on the platform. Natural follows the text's direction (left for left-to-right).
enum class NSTextAlignment { left = 0, center = 1, right = 2, justified = 3, natural = 4 };

enum class NSLineBreakMode {
  byWordWrapping = 0,
  byCharWrapping = 1,
  byClipping = 2,
  byTruncatingHead = 3,
  byTruncatingTail = 4,
  byTruncatingMiddle = 5,
};

// A label centres its text block vertically; a text view starts at the top.
enum class CALayerTextVerticalAlignment { center, top };

struct CALayerTextContent {
  std::string text;
  FontDescription font;
  CGColor color = CGColor::black();
  NSTextAlignment alignment = NSTextAlignment::natural;
  // 0 = as many lines as the text needs.
  int numberOfLines = 1;
  NSLineBreakMode lineBreakMode = NSLineBreakMode::byTruncatingTail;
  CALayerTextVerticalAlignment verticalAlignment = CALayerTextVerticalAlignment::center;
  // Room kept free inside the bounds (a text view's container inset).
  UIEdgeInsets insets;
  // Scrolled text: the text is drawn moved up/left by this amount, clipped to the bounds.
  CGPoint contentOffset;
  // The text's language as a BCP 47 tag ("ta", "zh-Hant"); empty: the default language. It
  // chooses the font of each script run, so that a script that several fonts cover is drawn
  // with the one made for that language.
  std::string language;

  bool operator==(const CALayerTextContent&) const = default;
};

// Values as on the platform (only scaleToFill, scaleAspectFit, scaleAspectFill and center are
// drawn differently; the edge modes place the image without scaling).
enum class UIViewContentMode {
  scaleToFill = 0,
  scaleAspectFit = 1,
  scaleAspectFill = 2,
  redraw = 3,
  center = 4,
  top = 5,
  bottom = 6,
  left = 7,
  right = 8,
  topLeft = 9,
  topRight = 10,
  bottomLeft = 11,
  bottomRight = 12,
};

struct CALayerImageContent {
  CGImageRef image;
  UIViewContentMode contentMode = UIViewContentMode::scaleToFill;
  // A template image is drawn as a mask filled with tintColor (black when unset).
  bool isTemplate = false;
  std::optional<CGColor> tintColor;

  // Where the image goes inside `bounds` (in the same coordinates) for the content mode.
  CGRect imageRect(const CGRect& bounds) const;

  // Images are immutable: the same image object draws the same.
  bool operator==(const CALayerImageContent&) const = default;
};

// Same, for any image size.
CGRect CGRectForContentMode(UIViewContentMode mode, CGSize imageSize, const CGRect& bounds);
