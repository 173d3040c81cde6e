#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/foundation/Clock.h"

// The main thread's event loop. Each turn runs the blocks that were posted when the turn began
// (first in, first out), then the timers that are due, in deadline order (ties in the order they
// were scheduled). Posting and scheduling are safe from any thread.
class RunLoop {
 public:
  using Block = std::function<void()>;
  using TimerId = std::uint64_t;

  explicit RunLoop(std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>());
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The process's main run loop, bound to the thread that first asks for it.
  static RunLoop& main();
  static bool isMainThread();
  // The main run loop on the main thread, else the loop running on this thread, else null.
  static RunLoop* current();

  std::shared_ptr<Clock> clock() const;
  // Tests swap in a ManualClock. Pending work keeps its deadlines.
  void setClock(std::shared_ptr<Clock> clock);
  // The manual clock in use, or null with the steady clock.
  ManualClock* manualClock() const;
  ClockTime now() const;

  void post(Block block);
  TimerId schedule(ClockTime deadline, Block block);
  // Called on the posting or scheduling thread after each post() and schedule(), so that a loop
  // that sleeps somewhere else (a window's event wait) is woken when work arrives. It must be
  // safe to call from any thread; an empty hook removes it.
  void setWakeHook(Block hook);
  void cancel(TimerId id);
  // Drops every pending block and timer (tests start from a clean loop).
  void reset();
  std::size_t pendingBlocks() const;
  // Blocks posted since the loop was made: each one from another thread is a wake-up.
  std::uint64_t postedBlocks() const { return postedBlocks_.load(); }
  std::size_t pendingTimers() const;
  // The earliest timer deadline, if any.
  std::optional<ClockTime> nextDeadline() const;

  // One turn. Returns whether anything ran.
  bool runOnce();
  // Runs turns until nothing is ready at the current time.
  void runUntilIdle();
  // Runs until the clock reaches `deadline`: a manual clock jumps from one timer deadline to the
  // next, the steady clock waits.
  void runUntil(ClockTime deadline);
  void runFor(ClockDuration d);
  void runFor(TimeInterval seconds) { runFor(toDuration(seconds)); }
  // Runs until `done()` holds or `realTimeout` passes, waiting for blocks posted by other
  // threads. Timers run as they fall due on the loop's clock. Returns done().
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds realTimeout = std::chrono::seconds(10));
  // Runs until stop().
  void run();
  void stop();

 private:
  struct TimerKey {
    ClockTime deadline;
    std::uint64_t seq;
    bool operator<(const TimerKey& o) const {
      return deadline != o.deadline ? deadline < o.deadline : seq < o.seq;
    }
  };
  bool runDueTimers(std::uint64_t seqLimit);
  void waitForWork(std::optional<ClockTime> until, std::chrono::milliseconds maxWait);
  void callWakeHook() const;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Clock> clock_;
  std::deque<Block> posted_;
  std::map<TimerKey, Block> timers_;
  std::unordered_map<TimerId, TimerKey> timerIds_;
  std::uint64_t nextSeq_ = 1;
  bool stopped_ = false;
  std::atomic<std::uint64_t> postedBlocks_{0};
  // Copied out under its own lock and called outside every lock.
  mutable std::mutex hookMutex_;
  std::shared_ptr<const Block> wakeHook_;
};
