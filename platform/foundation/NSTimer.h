#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/runtime/NSObject.h"

// A block timer on the current run loop. The run loop keeps a valid timer alive; a repeating
// timer fires at start + k × interval, like the platform's (it does not drift with late blocks).
class NSTimer : public NSObject {
  KB_DECLARE_CLASS(NSTimer)

 public:
  using Block = std::function<void(NSTimer&)>;

  NSTimer() = default;
  static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(TimeInterval interval,
                                                                 bool repeats, Block block);

  void invalidate();
  bool isValid() const { return valid_; }
  TimeInterval timeInterval() const { return interval_; }
  // Runs the block now, without changing the schedule; a one-shot timer is then invalid.
  void fire();

 private:
  void scheduleNext();

  RunLoop* loop_ = nullptr;
  TimeInterval interval_ = 0;
  bool repeats_ = false;
  bool valid_ = false;
  Block block_;
  ClockTime nextFire_{};
  RunLoop::TimerId pending_ = 0;
};
