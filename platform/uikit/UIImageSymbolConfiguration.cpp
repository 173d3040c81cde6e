/*
 * Builds symbol configurations and works out the size a glyph is drawn at. Every factory funnels
 * into the three-argument configurationWithPointSize, filling what the caller leaves out with
 * unspecified or a point size of 0, and glyphPointSize later turns those into concrete numbers.
 */
#include "platform/uikit/UIImageSymbolConfiguration.h"

KB_DEFINE_CLASS(UIImageSymbolConfiguration, NSObject, [](ClassInfo&) {})

UIImageSymbolConfigurationPtr UIImageSymbolConfiguration::configurationWithPointSize(
    CGFloat pointSize) {
  return configurationWithPointSize(pointSize, UIImageSymbolWeight::unspecified,
                                    UIImageSymbolScale::unspecified);
}

UIImageSymbolConfigurationPtr UIImageSymbolConfiguration::configurationWithPointSize(
    CGFloat pointSize, UIImageSymbolWeight weight) {
  return configurationWithPointSize(pointSize, weight, UIImageSymbolScale::unspecified);
}

UIImageSymbolConfigurationPtr UIImageSymbolConfiguration::configurationWithPointSize(
    CGFloat pointSize, UIImageSymbolWeight weight, UIImageSymbolScale scale) {
  return std::make_shared<UIImageSymbolConfiguration>(pointSize, weight, scale);
}

UIImageSymbolConfigurationPtr UIImageSymbolConfiguration::configurationWithWeight(
    UIImageSymbolWeight weight) {
  // A point size of 0 means unspecified, so glyphPointSize falls back to 17 for weight-only
  // configurations.
  return configurationWithPointSize(0, weight, UIImageSymbolScale::unspecified);
}

UIImageSymbolConfigurationPtr UIImageSymbolConfiguration::configurationWithScale(
    UIImageSymbolScale scale) {
  return configurationWithPointSize(0, UIImageSymbolWeight::unspecified, scale);
}

CGFloat UIImageSymbolConfiguration::glyphPointSize() const {
  // Zero or negative sizes use 17. For example, large on 20 gives 25, and small with no size gives
  // 13.6; medium, unspecified and defaultScale keep the size as it is.
  CGFloat size = pointSize_ > 0 ? pointSize_ : 17;
  switch (scale_) {
    case UIImageSymbolScale::small:
      return size * 0.8;
    case UIImageSymbolScale::large:
      return size * 1.25;
    default:
      return size;
  }
}
