#pragma once

#include <atomic>
#include <chrono>

// Seconds, as the platform counts them.
using TimeInterval = double;
using ClockTime = std::chrono::steady_clock::time_point;
using ClockDuration = std::chrono::steady_clock::duration;

inline ClockDuration toDuration(TimeInterval seconds) {
  return std::chrono::duration_cast<ClockDuration>(std::chrono::duration<double>(seconds));
}
inline TimeInterval toSeconds(ClockDuration d) { return std::chrono::duration<double>(d).count(); }

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockTime now() const = 0;
  virtual bool isManual() const { return false; }
};

class SteadyClock final : public Clock {
 public:
  ClockTime now() const override { return std::chrono::steady_clock::now(); }
};

// A clock that only moves when told to; readable from any thread.
class ManualClock final : public Clock {
 public:
  ManualClock();
  explicit ManualClock(ClockTime start);
  ClockTime now() const override;
  bool isManual() const override { return true; }
  void advance(ClockDuration d);
  void advance(TimeInterval seconds) { advance(toDuration(seconds)); }
  // Moves the clock to `t`; a time in the past is ignored (time never runs backwards).
  void set(ClockTime t);

 private:
  std::atomic<ClockDuration::rep> ticks_;
};
