#pragma once

#include "platform/quartz/CALayer.h"

enum class CALineCap { butt, round, square };
enum class CALineJoin { miter, round, bevel };
enum class CAFillRule { nonZero, evenOdd };

// Draws `path` (in the layer's coordinates) filled, then stroked centred on the path. Only the
// part of the path between strokeStart and strokeEnd (fractions of its length) is stroked; the
// fill always uses the whole path. Neither is clipped to the bounds unless masksToBounds.
class CAShapeLayer : public CALayer {
  KB_DECLARE_CLASS(CAShapeLayer)

 public:
  CAShapeLayer() = default;
  static std::shared_ptr<CAShapeLayer> layer() { return std::make_shared<CAShapeLayer>(); }

  const std::optional<CGPath>& path() const { return path_; }
  void setPath(std::optional<CGPath> p) { update(path_, std::move(p)); }
  // Default opaque black, as on the platform; none = no fill.
  const std::optional<CGColor>& fillColor() const { return fillColor_; }
  void setFillColor(std::optional<CGColor> c) { update(fillColor_, c); }
  CAFillRule fillRule() const { return fillRule_; }
  void setFillRule(CAFillRule r) { update(fillRule_, r); }
  // Default none = no stroke.
  const std::optional<CGColor>& strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<CGColor> c) { update(strokeColor_, c); }
  CGFloat lineWidth() const { return lineWidth_; }
  void setLineWidth(CGFloat w) { update(lineWidth_, w); }
  CALineCap lineCap() const { return lineCap_; }
  void setLineCap(CALineCap c) { update(lineCap_, c); }
  CALineJoin lineJoin() const { return lineJoin_; }
  void setLineJoin(CALineJoin j) { update(lineJoin_, j); }
  CGFloat strokeStart() const { return strokeStart_; }
  void setStrokeStart(CGFloat s) { update(strokeStart_, s); }
  CGFloat strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(CGFloat e) { update(strokeEnd_, e); }

  // Adds "strokeStart", "strokeEnd" and "lineWidth".
  std::optional<double> modelValue(const std::string& keyPath) const override;

 private:
  std::optional<CGPath> path_;
  std::optional<CGColor> fillColor_ = CGColor::black();
  CAFillRule fillRule_ = CAFillRule::nonZero;
  std::optional<CGColor> strokeColor_;
  CGFloat lineWidth_ = 1;
  CALineCap lineCap_ = CALineCap::butt;
  CALineJoin lineJoin_ = CALineJoin::miter;
  CGFloat strokeStart_ = 0;
  CGFloat strokeEnd_ = 1;
};
