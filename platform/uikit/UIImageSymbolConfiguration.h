/*
 * Declares the weight and scale choices for symbol images and the configuration that carries them
 * along with a point size. Configurations are made through the static factories and shared by
 * pointer. A symbol image keeps one, and the size it draws at comes from glyphPointSize.
 */
#pragma once

#include <memory>

#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"

enum class UIImageSymbolWeight {
  unspecified = 0,
  ultraLight = 1,
  thin = 2,
  light = 3,
  regular = 4,
  medium = 5,
  semibold = 6,
  bold = 7,
  heavy = 8,
  black = 9,
};

// defaultScale and unspecified are distinct values, but glyphPointSize treats both of them, and
// medium, as a factor of 1.
enum class UIImageSymbolScale {
  defaultScale = -1,
  unspecified = 0,
  small = 1,
  medium = 2,
  large = 3
};

class UIImageSymbolConfiguration;
using UIImageSymbolConfigurationPtr = std::shared_ptr<UIImageSymbolConfiguration>;

// How a symbol image is drawn: point size, weight and scale (small, medium, large).
class UIImageSymbolConfiguration : public NSObject {
  KB_DECLARE_CLASS(UIImageSymbolConfiguration)

 public:
  // A default-constructed configuration leaves all three values unspecified, the same as
  // configurationWithPointSize(0).
  UIImageSymbolConfiguration() = default;
  UIImageSymbolConfiguration(CGFloat pointSize, UIImageSymbolWeight weight,
                             UIImageSymbolScale scale)
      : pointSize_(pointSize), weight_(weight), scale_(scale) {}

  static UIImageSymbolConfigurationPtr configurationWithPointSize(CGFloat pointSize);
  static UIImageSymbolConfigurationPtr configurationWithPointSize(CGFloat pointSize,
                                                                  UIImageSymbolWeight weight);
  static UIImageSymbolConfigurationPtr configurationWithPointSize(CGFloat pointSize,
                                                                  UIImageSymbolWeight weight,
                                                                  UIImageSymbolScale scale);
  static UIImageSymbolConfigurationPtr configurationWithWeight(UIImageSymbolWeight weight);
  static UIImageSymbolConfigurationPtr configurationWithScale(UIImageSymbolScale scale);

  // 0 = unspecified (the body size, 17).
  CGFloat pointSize() const { return pointSize_; }
  UIImageSymbolWeight weight() const { return weight_; }
  UIImageSymbolScale scale() const { return scale_; }
  // The glyph size the configuration draws at: the point size times the scale's factor.
  CGFloat glyphPointSize() const;

 private:
  // Stored as given: negative sizes are not clamped here, only read as unspecified by
  // glyphPointSize.
  CGFloat pointSize_ = 0;
  UIImageSymbolWeight weight_ = UIImageSymbolWeight::unspecified;
  UIImageSymbolScale scale_ = UIImageSymbolScale::unspecified;
};
