#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/quartz/CAMediaTiming.h"
#include "platform/runtime/NSObject.h"

class CABasicAnimation;
using CABasicAnimationPtr = std::shared_ptr<CABasicAnimation>;

enum class CAFillMode { removed, forwards, backwards, both };

// A single-property animation, timed linearly. Values are numbers (opacity, angles in radians,
// stroke ends, ...). Interpolation follows the platform: from+to, from+by, by+to, from alone
// (to the model value), to alone (from the model value), by alone (model to model+by).
//
// addAnimation(anim, key) on a layer stores a copy; when the copy's beginTime is 0 it becomes
// CACurrentMediaTime() at that moment. Evaluate with CALayer::presentationValue.
class CABasicAnimation : public NSObject {
  KB_DECLARE_CLASS(CABasicAnimation)

 public:
  CABasicAnimation() = default;
  explicit CABasicAnimation(std::string keyPath) : keyPath(std::move(keyPath)) {}
  static CABasicAnimationPtr animationWithKeyPath(const std::string& keyPath);

  CABasicAnimationPtr copy() const;

  std::string keyPath;
  std::optional<double> fromValue;
  std::optional<double> toValue;
  std::optional<double> byValue;
  // Seconds of one cycle; 0 means the platform default of 0.25 s.
  CFTimeInterval duration = 0;
  // Cycles to run; 0 means one; may be fractional; infinity repeats for ever.
  float repeatCount = 0;
  // Absolute media time the animation starts at (0 = when added to a layer).
  CFTimeInterval beginTime = 0;
  bool removedOnCompletion = true;
  CAFillMode fillMode = CAFillMode::removed;

  CFTimeInterval effectiveDuration() const { return duration > 0 ? duration : 0.25; }
  // Total active time (infinite for an endless animation).
  CFTimeInterval activeDuration() const;
  bool isFinished(CFTimeInterval time) const;
  // The animated value at `time` given the layer's model value, or none when the animation does
  // not apply then (not started, or ended without filling forwards).
  std::optional<double> valueAt(CFTimeInterval time, double modelValue) const;
  // The value at a fraction 0...1 of one cycle.
  double interpolate(double fraction, double modelValue) const;
};
