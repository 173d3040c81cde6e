#include "platform/foundation/Clock.h"

// Start well away from zero so that "now minus a little" is still a valid time.
ManualClock::ManualClock() : ManualClock(ClockTime{} + std::chrono::hours(24)) {}

ManualClock::ManualClock(ClockTime start) : ticks_(start.time_since_epoch().count()) {}

ClockTime ManualClock::now() const { return ClockTime(ClockDuration(ticks_.load())); }

void ManualClock::advance(ClockDuration d) {
  if (d.count() > 0) ticks_.fetch_add(d.count());
}

void ManualClock::set(ClockTime t) {
  auto want = t.time_since_epoch().count();
  auto cur = ticks_.load();
  while (want > cur && !ticks_.compare_exchange_weak(cur, want)) {
  }
}
