/*
 * VelocityTracker keeps the touch samples of the last kWindow seconds and turns the oldest and
 * newest of them into a speed. Glide caps such a speed and, on a repeating frame timer, asks Move
 * to shift the content by the distance the decaying speed covers since the previous frame. An axis
 * that Move could not take in full is stopped, and once the speed falls below kRestingSpeed the
 * glide stops and runs Done.
 */
#include "platform/uikit/Momentum.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSTimer.h"

void VelocityTracker::add(CFTimeInterval time, const CGPoint& point) {
  samples_.push_back({time, point});
  while (samples_.size() > 1 && samples_.front().time < time - kWindow) samples_.pop_front();
}

CGPoint VelocityTracker::velocity(CFTimeInterval now) const {
  // The oldest and newest positions within the window before `now`.
  const Sample* first = nullptr;
  const Sample* last = nullptr;
  for (const auto& s : samples_) {
    if (s.time < now - kWindow) continue;
    if (!first) first = &s;
    last = &s;
  }
  // Fewer than two samples inside the window give no speed.
  if (!first || first == last) return {};
  CFTimeInterval elapsed = last->time - first->time;
  // Moves that took (next to) no time say nothing about speed.
  if (elapsed < 0.001) return {};
  // Example: moving 30 points in 0.05 s gives 600 points per second.
  return {(last->point.x - first->point.x) / elapsed, (last->point.y - first->point.y) / elapsed};
}

Glide::~Glide() {
  stop();
}

void Glide::start(const CGPoint& velocity, Move move, Done done) {
  stop();
  CGFloat speed = std::hypot(velocity.x, velocity.y);
  if (!std::isfinite(speed) || speed < kRestingSpeed) {
    if (done) done();
    return;
  }
  // Example: a 12000 points per second flick is scaled by 0.5, keeping its direction.
  CGFloat scale = speed > kMaximumSpeed ? kMaximumSpeed / speed : 1;
  velocity_ = {velocity.x * scale, velocity.y * scale};
  move_ = std::move(move);
  done_ = std::move(done);
  last_ = CACurrentMediaTime();
  timer_ =
      NSTimer::scheduledTimerWithTimeInterval(kFrameInterval, true, [this](NSTimer&) { step(); });
}

void Glide::stop() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
  move_ = nullptr;
  done_ = nullptr;
}

void Glide::step() {
  CFTimeInterval now = CACurrentMediaTime();
  double ms = std::max(0.0, (now - last_) * 1000);
  last_ = now;
  // The distance covered while the speed decays over the frame: v·(1 − f^t)/(−ln f).
  double decay = std::pow(kDecelerationPerMs, ms);
  double perMs = -std::log(kDecelerationPerMs);
  CGPoint wanted = {velocity_.x / 1000 * (1 - decay) / perMs,
                    velocity_.y / 1000 * (1 - decay) / perMs};
  // A copy keeps the callable alive even if it calls stop, which clears move_; after a stop
  // nothing more happens this frame.
  Move move = move_;
  CGPoint moved = move ? move(wanted) : CGPoint{};
  if (!timer_) return;
  velocity_ = {velocity_.x * decay, velocity_.y * decay};
  // An axis that hit its edge stops there.
  if (std::fabs(moved.x - wanted.x) > 1e-6) velocity_.x = 0;
  if (std::fabs(moved.y - wanted.y) > 1e-6) velocity_.y = 0;
  if (std::hypot(velocity_.x, velocity_.y) >= kRestingSpeed) return;
  // done_ is taken before stop clears it, and runs after stop, so it may start a new glide.
  Done done = std::move(done_);
  stop();
  if (done) done();
}
