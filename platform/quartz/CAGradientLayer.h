#pragma once

#include <vector>

#include "platform/quartz/CALayer.h"

// An axial gradient filling the bounds. startPoint/endPoint are unit coordinates of the bounds
// (default top centre to bottom centre). Without locations the colours are spread evenly; with
// locations of a different count than the colours, they are ignored the same way.
class CAGradientLayer : public CALayer {
  KB_DECLARE_CLASS(CAGradientLayer)

 public:
  CAGradientLayer() = default;
  static std::shared_ptr<CAGradientLayer> layer() { return std::make_shared<CAGradientLayer>(); }

  const std::vector<CGColor>& colors() const { return colors_; }
  void setColors(std::vector<CGColor> c) { update(colors_, std::move(c)); }
  const std::optional<std::vector<double>>& locations() const { return locations_; }
  void setLocations(std::optional<std::vector<double>> l) { update(locations_, std::move(l)); }
  CGPoint startPoint() const { return startPoint_; }
  void setStartPoint(CGPoint p) { update(startPoint_, p); }
  CGPoint endPoint() const { return endPoint_; }
  void setEndPoint(CGPoint p) { update(endPoint_, p); }

  // (colour, location) pairs the renderer uses: the given locations when they match the colours
  // one to one, otherwise even spacing (a single colour fills the whole layer).
  std::vector<std::pair<CGColor, double>> colorStops() const;

 private:
  std::vector<CGColor> colors_;
  std::optional<std::vector<double>> locations_;
  CGPoint startPoint_{0.5, 0};
  CGPoint endPoint_{0.5, 1};
};
