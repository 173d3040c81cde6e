/*
 * Evaluates a basic animation's numeric value over time. activeDuration multiplies the effective
 * cycle length by the repeat count. valueAt maps a media time to a fraction of the current cycle
 * and applies the fill mode before and after the active span. interpolate turns that fraction into
 * a value from whichever of fromValue, toValue and byValue are set, using the layer's model value
 * for any missing end. copy duplicates every setting into a new object with the same key path.
 */
#include "platform/quartz/CABasicAnimation.h"

#include <cmath>
#include <limits>

KB_DEFINE_CLASS(CABasicAnimation, NSObject, [](ClassInfo&) {})

CABasicAnimationPtr CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
  return std::make_shared<CABasicAnimation>(keyPath);
}

CABasicAnimationPtr CABasicAnimation::copy() const {
  auto c = std::make_shared<CABasicAnimation>(keyPath);
  c->fromValue = fromValue;
  c->toValue = toValue;
  c->byValue = byValue;
  c->duration = duration;
  c->repeatCount = repeatCount;
  c->beginTime = beginTime;
  c->removedOnCompletion = removedOnCompletion;
  c->fillMode = fillMode;
  return c;
}

CFTimeInterval CABasicAnimation::activeDuration() const {
  if (std::isinf(repeatCount)) return std::numeric_limits<CFTimeInterval>::infinity();
  // A zero or negative count means one cycle; duration 0.4 with repeatCount 2.5 gives 1.0 s.
  double cycles = repeatCount > 0 ? repeatCount : 1.0;
  return effectiveDuration() * cycles;
}

bool CABasicAnimation::isFinished(CFTimeInterval time) const {
  // An infinite active duration is never finished.
  return time - beginTime >= activeDuration();
}

double CABasicAnimation::interpolate(double f, double model) const {
  double from = model, to = model;
  if (fromValue && toValue) {
    from = *fromValue;
    to = *toValue;
  } else if (fromValue && byValue) {
    from = *fromValue;
    to = *fromValue + *byValue;
  } else if (byValue && toValue) {
    from = *toValue - *byValue;
    to = *toValue;
  } else if (fromValue) {
    from = *fromValue;
  } else if (toValue) {
    to = *toValue;
  } else if (byValue) {
    to = model + *byValue;
  }
  // Linear blend: from 10 to 20 at fraction 0.25 gives 12.5.
  return from + (to - from) * f;
}

std::optional<double> CABasicAnimation::valueAt(CFTimeInterval time, double model) const {
  CFTimeInterval local = time - beginTime;
  bool fillsBackwards = fillMode == CAFillMode::backwards || fillMode == CAFillMode::both;
  bool fillsForwards = fillMode == CAFillMode::forwards || fillMode == CAFillMode::both;
  if (local < 0) {
    if (!fillsBackwards) return std::nullopt;
    return interpolate(0, model);
  }
  CFTimeInterval active = activeDuration();
  CFTimeInterval d = effectiveDuration();
  if (local >= active) {
    // Holding the end value needs both a forwards fill and removedOnCompletion set to false.
    if (!fillsForwards || removedOnCompletion) return std::nullopt;
    // Where the last cycle stopped: its end, or part way for a fractional count.
    double cycles = active / d;
    double frac = cycles - std::floor(cycles);
    return interpolate(frac > 1e-12 ? frac : 1.0, model);
  }
  // The fraction within the current cycle: local 0.5 with d 0.4 gives 0.1 / 0.4 = 0.25 of the
  // second cycle.
  return interpolate(std::fmod(local, d) / d, model);
}
