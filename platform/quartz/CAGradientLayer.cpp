/*
 * Turns the gradient's colours and optional locations into (colour, location) stops for the
 * renderer.
 */
#include "platform/quartz/CAGradientLayer.h"

KB_DEFINE_CLASS(CAGradientLayer, CALayer, [](ClassInfo&) {})

std::vector<std::pair<CGColor, double>> CAGradientLayer::colorStops() const {
  std::vector<std::pair<CGColor, double>> stops;
  std::size_t n = colors_.size();
  bool useLocations = locations_ && locations_->size() == n;
  for (std::size_t i = 0; i < n; ++i) {
    // Three colours without matching locations sit at 0, 0.5 and 1.
    double at = useLocations ? (*locations_)[i] : (n == 1 ? 0.0 : double(i) / double(n - 1));
    stops.emplace_back(colors_[i], at);
  }
  return stops;
}
