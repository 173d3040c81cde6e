#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/quartz/CAMediaTiming.h"
#include "platform/quartz/CGGeometry.h"

class NSTimer;

// The speed of a finger at lift, from where it was over the last moments (touch timestamps on
// the run loop clock). A finger that rested before lifting, or moves that took no time, give no
// speed: only a flick glides.
class VelocityTracker {
 public:
  // How far back the moves count.
  static constexpr CFTimeInterval kWindow = 0.1;

  void reset() { samples_.clear(); }
  void add(CFTimeInterval time, const CGPoint& point);
  // Points per second, in the finger's direction.
  CGPoint velocity(CFTimeInterval now) const;

 private:
  struct Sample {
    CFTimeInterval time;
    CGPoint point;
  };
  std::deque<Sample> samples_;
};

// Content that keeps moving after a flick and slows down frame by frame, as on a phone: the
// speed falls by kDecelerationPerMs each millisecond of the run loop clock, and the glide ends
// once it is below kRestingSpeed or nothing moves any more.
class Glide {
 public:
  static constexpr double kDecelerationPerMs = 0.998;
  static constexpr CGFloat kRestingSpeed = 15;
  // Faster flicks are taken at this speed (points per second).
  static constexpr CGFloat kMaximumSpeed = 6000;
  static constexpr CFTimeInterval kFrameInterval = 1.0 / 60;

  // Asked to move by a delta; returns how far it did move (less on an axis at its edge).
  using Move = std::function<CGPoint(const CGPoint& delta)>;
  using Done = std::function<void()>;

  Glide() = default;
  ~Glide();
  Glide(const Glide&) = delete;
  Glide& operator=(const Glide&) = delete;

  // Starts from `velocity` (points per second, the direction the content moves). A velocity
  // below the resting speed does not start; then `done` runs at once. Stops a glide under way.
  void start(const CGPoint& velocity, Move move, Done done);
  // Ends the glide where it is, without `done`.
  void stop();
  bool isActive() const { return timer_ != nullptr; }

 private:
  void step();

  std::shared_ptr<NSTimer> timer_;
  CGPoint velocity_;
  CFTimeInterval last_ = 0;
  Move move_;
  Done done_;
};
