/*
 * Implements the two queue kinds. The main queue hands blocks and deadlines straight to the main
 * run loop. A serial queue owns a thread that drains a shared State of ready and delayed blocks
 * under one mutex. Each deadline is read on the main loop's clock and turned into a real
 * steady-clock wait.
 */
#include "platform/foundation/DispatchQueue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/runtime/ProgrammingError.h"

// Reads the main loop's clock, so a test's manual clock also drives deadlines built from now().
DispatchTime DispatchTime::now() {
  return {RunLoop::main().now()};
}

void DispatchWorkItem::perform() {
  if (!isCancelled() && block_) block_();
}

// The block captures the shared pointer, keeping the item alive until it runs; a cancel() before
// then makes the run a no-op.
void DispatchQueue::async(const std::shared_ptr<DispatchWorkItem>& item) {
  async([item] { item->perform(); });
}

void DispatchQueue::asyncAfter(DispatchTime deadline,
                               const std::shared_ptr<DispatchWorkItem>& item) {
  asyncAfter(deadline, [item] { item->perform(); });
}

namespace {

class MainQueue final : public DispatchQueue {
 public:
  MainQueue() : DispatchQueue("com.apple.main-thread") {}
  void async(std::function<void()> block) override { RunLoop::main().post(std::move(block)); }
  void asyncAfter(DispatchTime deadline, std::function<void()> block) override {
    RunLoop::main().schedule(deadline.time, std::move(block));
  }
  bool isCurrent() const override { return RunLoop::isMainThread(); }
  void stopAndJoin() override { programmingError("the main queue cannot be stopped"); }
};

// Delays on a background queue run on real time: the main clock may be a test's manual clock,
// so the wait is measured from the main clock's now and then slept for real.
class SerialQueue final : public DispatchQueue {
 public:
  explicit SerialQueue(std::string label)
      : DispatchQueue(std::move(label)), state_(std::make_shared<State>()) {
    // The thread holds its own reference to the state, so the state stays valid if this object
    // dies first and the thread is detached.
    thread_ = std::thread([state = state_] { loop(*state); });
    threadId_ = thread_.get_id();
  }

  ~SerialQueue() override {
    stop();
    if (std::this_thread::get_id() == threadId_) {
      thread_.detach();  // last reference dropped by one of our own blocks; the state outlives us
    } else if (thread_.joinable()) {
      thread_.join();
    }
  }

  void stopAndJoin() override {
    if (isCurrent()) programmingError("a serial queue cannot wait for its own end: " + label());
    stop();
    if (thread_.joinable()) thread_.join();
    // Drops the delayed blocks the loop left behind, so their captures are released now rather
    // than with the state.
    std::lock_guard lock(state_->mutex);
    state_->ready.clear();
    state_->delayed.clear();
  }

  void async(std::function<void()> block) override {
    {
      std::lock_guard lock(state_->mutex);
      // Checks ended, not stopping: blocks queued while the queue is stopping still run, including
      // those queued by its own running blocks.
      if (state_->ended) return;
      state_->ready.push_back(std::move(block));
    }
    state_->wake.notify_all();
  }

  void asyncAfter(DispatchTime deadline, std::function<void()> block) override {
    // Example: a deadline 2 s after the main clock's now waits 2 s of real time; a deadline
    // already past gives a negative delay, clamped to zero, so it runs on the next pass.
    auto delay = deadline.time - RunLoop::main().now();
    auto when = std::chrono::steady_clock::now() + std::max(delay, ClockDuration::zero());
    {
      std::lock_guard lock(state_->mutex);
      if (state_->ended) return;
      // The sequence number breaks ties, so blocks with the same real deadline run in the order
      // they were queued.
      state_->delayed.emplace(std::make_pair(when, state_->seq++), std::move(block));
    }
    state_->wake.notify_all();
  }

  bool isCurrent() const override { return std::this_thread::get_id() == threadId_; }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> ready;
    std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, std::function<void()>>
        delayed;
    std::uint64_t seq = 0;
    bool stopping = false;
    bool ended = false;  // the thread has returned: nothing more runs
  };

  void stop() {
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->wake.notify_all();
  }

  static void loop(State& s) {
    std::unique_lock lock(s.mutex);
    for (;;) {
      auto now = std::chrono::steady_clock::now();
      // Moves each due delayed block to the back of ready, earliest first, before the next block
      // is picked.
      while (!s.delayed.empty() && s.delayed.begin()->first.first <= now) {
        s.ready.push_back(std::move(s.delayed.begin()->second));
        s.delayed.erase(s.delayed.begin());
      }
      if (!s.ready.empty()) {
        auto block = std::move(s.ready.front());
        s.ready.pop_front();
        // The lock is released while the block runs, so the block can queue more work without
        // deadlocking.
        lock.unlock();
        block();
        block = nullptr;  // release captures outside the lock
        lock.lock();
        continue;
      }
      // Finish what was queued before stopping; pending delays are dropped.
      if (s.stopping) {
        s.ended = true;
        return;
      }
      if (s.delayed.empty()) {
        s.wake.wait(lock);
      } else {
        // A new async or asyncAfter notifies the condition, so a ready block or an earlier
        // deadline cuts this wait short.
        s.wake.wait_until(lock, s.delayed.begin()->first.first);
      }
    }
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
  std::thread::id threadId_;
};

}  // namespace

DispatchQueue& DispatchQueue::main() {
  // Allocated and never freed, so the main queue stays usable from other threads during exit.
  static MainQueue* queue = new MainQueue();
  return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(std::string label) {
  return std::make_shared<SerialQueue>(std::move(label));
}
