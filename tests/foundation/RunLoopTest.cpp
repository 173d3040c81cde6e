/*
 * Exercises the run loop driven by the ManualClockTest fixture, whose clock moves only while the
 * loop runs. runFor(d) leaves now() exactly d later, and it steps the clock through each timer
 * deadline on the way. Posted blocks, timers, DispatchQueue::main() work and NSTimer callbacks all
 * land on this loop. Each test asserts the order in which they run and the clock time at which
 * they run. Counters and vectors captured by reference are touched only on the loop's thread,
 * except where a serial queue owns them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/ManualClockFixture.h"

using RunLoopTest = ManualClockTest;

TEST_F(RunLoopTest, PostedBlocksRunFirstInFirstOutBeforeDueTimers) {
  std::vector<std::string> order;
  // A timer due at now() is already due, yet it runs after every block posted before runOnce
  // started. A block posted from inside a block waits for the next pass.
  loop().schedule(now(), [&] { order.push_back("timer"); });
  loop().post([&] { order.push_back("a"); });
  loop().post([&] {
    order.push_back("b");
    loop().post([&] { order.push_back("posted-later"); });
  });
  loop().runOnce();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "timer"}));
  loop().runOnce();
  EXPECT_EQ(order.back(), "posted-later");
}

TEST_F(RunLoopTest, TimersRunInDeadlineOrderWithTiesInSchedulingOrder) {
  std::vector<int> order;
  auto t0 = now();
  loop().schedule(t0 + toDuration(0.2), [&] { order.push_back(3); });
  loop().schedule(t0 + toDuration(0.1), [&] { order.push_back(1); });
  loop().schedule(t0 + toDuration(0.1), [&] { order.push_back(2); });
  // 0.15 covers both 0.1 deadlines but not 0.2. Ties run in scheduling order, and the clock ends
  // at 0.15 rather than at the last deadline it passed.
  loop().runFor(0.15);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(now(), t0 + toDuration(0.15));
  loop().runFor(0.05);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(RunLoopTest, RunUntilStepsTheClockToEachDeadline) {
  std::vector<ClockTime> seen;
  auto t0 = now();
  loop().schedule(t0 + toDuration(1.0), [&] {
    seen.push_back(now());
    // This timer is scheduled from inside a callback at 1.0, so it is due at 1.5, still within the
    // same runFor(3.0).
    loop().schedule(now() + toDuration(0.5), [&] { seen.push_back(now()); });
  });
  loop().runFor(3.0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], t0 + toDuration(1.0));
  EXPECT_EQ(seen[1], t0 + toDuration(1.5));
  EXPECT_EQ(now(), t0 + toDuration(3.0));
}

TEST_F(RunLoopTest, CancelledTimerNeverRuns) {
  bool ran = false;
  auto id = loop().schedule(now() + toDuration(0.1), [&] { ran = true; });
  loop().cancel(id);
  loop().runFor(1.0);
  EXPECT_FALSE(ran);
  // Once the loop has run, a cancelled timer leaves no pending entry behind.
  EXPECT_EQ(loop().pendingTimers(), 0u);
}

TEST_F(RunLoopTest, BlocksPostedFromOtherThreadsAllArrive) {
  constexpr int kThreads = 4, kEach = 200;
  std::atomic<int> sent{0};
  int received = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // Four threads post 800 blocks in all. received is a plain int because only the loop's
        // thread, which is this test's thread, increments and reads it.
        DispatchQueue::main().async([&] { ++received; });
        ++sent;
      }
    });
  }
  EXPECT_TRUE(loop().runUntil([&] { return received == kThreads * kEach; }));
  for (auto& t : threads) t.join();
  EXPECT_EQ(received, kThreads * kEach);
}

TEST_F(RunLoopTest, MainQueueAsyncAfterUsesTheRunLoopClock) {
  std::vector<int> order;
  // This block is queued before the plain async block, yet it must wait for 0.5 s of the fixture
  // clock: it has not run at 0.49 and has run at 0.50.
  DispatchQueue::main().asyncAfter(DispatchTime::now() + 0.5, [&] { order.push_back(2); });
  DispatchQueue::main().async([&] { order.push_back(1); });
  loop().runFor(0.49);
  EXPECT_EQ(order, (std::vector<int>{1}));
  loop().runFor(0.01);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(RunLoopTest, CancelledWorkItemNeverRunsButAStartedOneFinishes) {
  int runs = 0;
  auto waiting = std::make_shared<DispatchWorkItem>([&] { ++runs; });
  DispatchQueue::main().asyncAfter(DispatchTime::now() + 0.05, waiting);
  waiting->cancel();

  std::shared_ptr<DispatchWorkItem> self;
  self = std::make_shared<DispatchWorkItem>([&] {
    self->cancel();  // cancelling from inside does not stop the running block
    runs += 10;
  });
  DispatchQueue::main().async(self);
  loop().runFor(0.1);
  // The cancelled item would add 1 and the running one adds 10, so exactly 10 shows the first
  // never ran and the second ran to its end.
  EXPECT_EQ(runs, 10);
}

TEST_F(RunLoopTest, SerialQueueRunsInOrderOnItsOwnThreadAndHopsBack) {
  auto queue = DispatchQueue::makeSerial("test.serial");
  std::vector<int> order;  // touched only on the serial queue
  std::vector<int> delivered;
  for (int i = 0; i < 50; ++i) {
    // Each block captures queue by value, so every pending block keeps the queue alive. Only block
    // 49 hops back to the main queue, and because the queue is serial, blocks 0 to 48 have already
    // appended by then.
    queue->async([&, i, queue] {
      EXPECT_TRUE(queue->isCurrent());
      EXPECT_FALSE(RunLoop::isMainThread());
      order.push_back(i);
      if (i == 49) DispatchQueue::main().async([&] { delivered = order; });
    });
  }
  EXPECT_TRUE(loop().runUntil([&] { return delivered.size() == 50; }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(delivered[i], i);
}

TEST_F(RunLoopTest, RepeatingTimerFiresAtStartPlusMultiplesOfItsInterval) {
  auto t0 = now();
  std::vector<ClockTime> fires;
  auto timer = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [&](NSTimer& t) {
    fires.push_back(now());
    if (fires.size() == 5) t.invalidate();
  });
  loop().runFor(1.0);
  ASSERT_EQ(fires.size(), 5u);
  for (std::size_t k = 0; k < fires.size(); ++k) {
    // Exact equality means the fire at index k lands on t0 + 0.1·(k+1) with no drift. Invalidating
    // on the fifth fire stops what runFor(1.0) would otherwise stretch to ten.
    EXPECT_EQ(fires[k], t0 + toDuration(0.1) * static_cast<int>(k + 1)) << k;
  }
  EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, OneShotTimerAndInvalidateBeforeFire) {
  int fired = 0;
  auto once = NSTimer::scheduledTimerWithTimeInterval(0.2, false, [&](NSTimer&) { ++fired; });
  auto never = NSTimer::scheduledTimerWithTimeInterval(0.2, true, [&](NSTimer&) { fired += 100; });
  // This timer is invalidated before its first deadline, so its 100 never shows up in fired.
  never->invalidate();
  loop().runFor(1.0);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(once->isValid());
}

TEST_F(RunLoopTest, ARunLoopKeepsAValidTimerAlive) {
  int fired = 0;
  std::weak_ptr<NSTimer> weak;
  {
    auto t = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [&](NSTimer&) { ++fired; });
    weak = t;
  }
  // The only strong pointer has left its scope, yet the loop keeps the timer firing. 0.35 s covers
  // the deadlines 0.1, 0.2 and 0.3, which gives three fires.
  loop().runFor(0.35);
  EXPECT_EQ(fired, 3);
  ASSERT_FALSE(weak.expired());
  weak.lock()->invalidate();
  loop().runFor(0.2);
  EXPECT_EQ(fired, 3);
  // After invalidation and one more run, the loop drops its reference and the timer is destroyed.
  EXPECT_TRUE(weak.expired());
}
