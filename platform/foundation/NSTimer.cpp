/*
 * Drives each timer through one run loop timer at a time. Each of these captures a shared pointer
 * to the NSTimer, which keeps it alive until it fires or is invalidated.
 */
#include "platform/foundation/NSTimer.h"

KB_DEFINE_CLASS(NSTimer, NSObject, [](ClassInfo&) {})

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(TimeInterval interval,
                                                                 bool repeats, Block block) {
  auto timer = std::make_shared<NSTimer>();
  timer->loop_ = RunLoop::current() ? RunLoop::current() : &RunLoop::main();
  // The platform treats intervals below 0.1 ms as 0.1 ms.
  timer->interval_ = interval < 0.0001 ? 0.0001 : interval;
  timer->repeats_ = repeats;
  timer->block_ = std::move(block);
  timer->valid_ = true;
  timer->nextFire_ = timer->loop_->now() + toDuration(timer->interval_);
  timer->scheduleNext();
  return timer;
}

void NSTimer::scheduleNext() {
  auto self = std::static_pointer_cast<NSTimer>(shared_from_this());
  pending_ = loop_->schedule(nextFire_, [self] {
    // Cleared first, so an invalidate() from inside the block does not cancel an id the loop has
    // already removed.
    self->pending_ = 0;
    if (!self->valid_) return;
    ClockTime fired = self->nextFire_;
    if (self->repeats_) {
      // Example: with an interval of 1 s, fired at 10 s and the loop now at 12.5 s, the next fire
      // becomes 11, then 12, then 13.
      self->nextFire_ = fired + toDuration(self->interval_);
      // A loop that fell behind skips the fires it missed instead of bursting.
      ClockTime now = self->loop_->now();
      while (self->nextFire_ <= now) self->nextFire_ += toDuration(self->interval_);
    } else {
      self->valid_ = false;
    }
    // A copy, because invalidate() inside the block clears block_ while it is still running.
    auto block = self->block_;
    block(*self);
    if (self->valid_ && self->repeats_ && self->pending_ == 0) self->scheduleNext();
    // Releases the block's captures once the timer can no longer fire.
    if (!self->valid_) self->block_ = nullptr;
  });
}

void NSTimer::invalidate() {
  if (!valid_) return;
  valid_ = false;
  if (pending_ != 0) {
    loop_->cancel(pending_);
    pending_ = 0;
  }
  block_ = nullptr;
}

void NSTimer::fire() {
  if (!valid_) return;
  auto block = block_;
  block(*this);
  if (!repeats_) invalidate();
}
