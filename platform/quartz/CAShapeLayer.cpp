/*
 * Adds the stroke range and line width as animatable values and passes other keys to the base
 * layer.
 */
#include "platform/quartz/CAShapeLayer.h"

KB_DEFINE_CLASS(CAShapeLayer, CALayer, [](ClassInfo&) {})

std::optional<double> CAShapeLayer::modelValue(const std::string& k) const {
  if (k == "strokeStart") return strokeStart_;
  if (k == "strokeEnd") return strokeEnd_;
  if (k == "lineWidth") return lineWidth_;
  return CALayer::modelValue(k);
}
