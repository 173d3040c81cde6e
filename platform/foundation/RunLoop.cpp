/*
 * Implements the run loop. One mutex guards the posted blocks, the timers ordered by deadline and
 * then sequence, and the id index used by cancel. A turn swaps out the posted blocks and runs
 * them, then runs the due timers that existed when the turn began, always with the lock released.
 * The run and wait methods combine turns with condition-variable waits on real time. A manual
 * clock is instead set straight to the next deadline.
 */
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/RunLoopMain.h"

#include <optional>

namespace {
std::thread::id& mainThreadId() {
  static std::thread::id id;
  return id;
}
// The loop whose runOnce is active on this thread, restored by RunningScope when turns nest.
thread_local RunLoop* tRunning = nullptr;
std::atomic<RunLoop*> madeMain{nullptr};

struct RunningScope {
  RunLoop* previous;
  explicit RunningScope(RunLoop* loop) : previous(tRunning) { tRunning = loop; }
  ~RunningScope() { tRunning = previous; }
};
}  // namespace

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
  // Never destroyed: blocks posted from other threads at exit must find it alive.
  static RunLoop* loop = [] {
    // Whichever thread first calls main(), directly or through isMainThread or current, becomes
    // the main thread.
    mainThreadId() = std::this_thread::get_id();
    auto* made = new RunLoop();
    madeMain = made;
    return made;
  }();
  return *loop;
}

RunLoop* mainRunLoopIfMade() {
  return madeMain.load();
}

bool RunLoop::isMainThread() {
  // Ensures the main thread's id is recorded before the comparison.
  main();
  return std::this_thread::get_id() == mainThreadId();
}

RunLoop* RunLoop::current() {
  if (isMainThread()) return &main();
  return tRunning;
}

std::shared_ptr<Clock> RunLoop::clock() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

ManualClock* RunLoop::manualClock() const {
  std::lock_guard lock(mutex_);
  return clock_->isManual() ? static_cast<ManualClock*>(clock_.get()) : nullptr;
}

ClockTime RunLoop::now() const {
  return clock()->now();
}

void RunLoop::post(Block block) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(block));
  }
  ++postedBlocks_;
  wake_.notify_all();
}

RunLoop::TimerId RunLoop::schedule(ClockTime deadline, Block block) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    // Timer ids and sequence numbers share one counter, so ids never repeat and runOnce can tell
    // which timers were scheduled after a turn began.
    id = nextSeq_++;
    TimerKey key{deadline, id};
    timers_.emplace(key, std::move(block));
    timerIds_.emplace(id, key);
  }
  wake_.notify_all();
  return id;
}

void RunLoop::cancel(TimerId id) {
  Block dropped;  // destroyed outside the lock: it may own objects that schedule in their dtor
  std::lock_guard lock(mutex_);
  auto it = timerIds_.find(id);
  // Unknown ids and ids of timers that already fired are ignored.
  if (it == timerIds_.end()) return;
  auto t = timers_.find(it->second);
  if (t != timers_.end()) {
    dropped = std::move(t->second);
    timers_.erase(t);
  }
  timerIds_.erase(it);
}

void RunLoop::reset() {
  // Swapped into locals, so the dropped blocks are destroyed after the lock is released.
  std::deque<Block> posted;
  std::map<TimerKey, Block> timers;
  {
    std::lock_guard lock(mutex_);
    posted.swap(posted_);
    timers.swap(timers_);
    timerIds_.clear();
    stopped_ = false;
  }
}

std::size_t RunLoop::pendingBlocks() const {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

std::size_t RunLoop::pendingTimers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

std::optional<ClockTime> RunLoop::nextDeadline() const {
  std::lock_guard lock(mutex_);
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.deadline;
}

bool RunLoop::runDueTimers(std::uint64_t seqLimit) {
  bool ran = false;
  for (;;) {
    Block block;
    {
      std::lock_guard lock(mutex_);
      // Reads clock_ directly, because clock() would lock mutex_ a second time.
      ClockTime now = clock_->now();
      auto it = timers_.begin();
      // Timers scheduled during this turn wait for the next one.
      while (it != timers_.end() && it->first.deadline <= now && it->first.seq >= seqLimit) ++it;
      if (it == timers_.end() || it->first.deadline > now) break;
      block = std::move(it->second);
      timerIds_.erase(it->first.seq);
      timers_.erase(it);
    }
    ran = true;
    block();
  }
  return ran;
}

bool RunLoop::runOnce() {
  RunningScope scope(this);
  std::deque<Block> batch;
  std::uint64_t seqLimit;
  {
    std::lock_guard lock(mutex_);
    batch.swap(posted_);
    seqLimit = nextSeq_;
  }
  bool ran = !batch.empty();
  while (!batch.empty()) {
    Block block = std::move(batch.front());
    batch.pop_front();
    block();
  }
  return runDueTimers(seqLimit) || ran;
}

void RunLoop::runUntilIdle() {
  while (runOnce()) {
  }
}

void RunLoop::waitForWork(std::optional<ClockTime> until, std::chrono::milliseconds maxWait) {
  std::unique_lock lock(mutex_);
  if (!posted_.empty() || stopped_) return;
  auto realDeadline = std::chrono::steady_clock::now() + maxWait;
  if (!clock_->isManual()) {
    ClockTime wakeAt = until.value_or(realDeadline);
    if (!timers_.empty()) wakeAt = std::min(wakeAt, timers_.begin()->first.deadline);
    wakeAt = std::min(wakeAt, realDeadline);
    // Example: with the steady clock, no limit and a timer due in 30 ms, a 50 ms cap ends the wait
    // after 30 ms.
    wake_.wait_until(lock, wakeAt, [&] { return !posted_.empty() || stopped_; });
  } else {
    // A manual clock does not move while waiting, so only a post, stop() or the real limit ends
    // this wait.
    wake_.wait_until(lock, realDeadline, [&] { return !posted_.empty() || stopped_; });
  }
}

void RunLoop::runUntil(ClockTime deadline) {
  for (;;) {
    runUntilIdle();
    if (ManualClock* manual = manualClock()) {
      auto next = nextDeadline();
      if (next && *next <= deadline) {
        // Steps to each timer deadline in turn, so timers fire at their own times and can schedule
        // others before the target.
        manual->set(*next);
        continue;
      }
      // Then lands exactly on the target and runs whatever is due there.
      manual->set(deadline);
      runUntilIdle();
      return;
    }
    if (now() >= deadline) return;
    waitForWork(deadline, std::chrono::hours(1));
  }
}

void RunLoop::runFor(ClockDuration d) {
  runUntil(now() + d);
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
  auto realDeadline = std::chrono::steady_clock::now() + realTimeout;
  for (;;) {
    runUntilIdle();
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        realDeadline - std::chrono::steady_clock::now());
    // Past the real limit, a last check of done() is returned.
    if (left.count() <= 0) return done();
    // Waits in slices of at most 50 ms, so timers falling due on the clock still run when nothing
    // is posted.
    waitForWork(std::nullopt, std::min(left, std::chrono::milliseconds(50)));
  }
}

void RunLoop::run() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = false;
  }
  for (;;) {
    runUntilIdle();
    {
      std::lock_guard lock(mutex_);
      if (stopped_) {
        // Cleared on the way out, so waitForWork does not keep returning at once after run() ends.
        stopped_ = false;
        return;
      }
    }
    waitForWork(std::nullopt, std::chrono::milliseconds(100));
  }
}

void RunLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}
