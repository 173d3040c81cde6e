/*
 * Checks Throttle on the manual clock and main queue from ManualClockTest, where time moves only
 * when a test runs the loop. A throttle starts with its last fire time set to its creation. A
 * request made more than the delay after that time runs on the next turn of the queue; otherwise
 * it waits until last fire time plus the delay. A newer request replaces one that is still
 * waiting, so only the last of a burst runs. An action that has already started finishes, and a
 * waiting action still runs after its throttle is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keyboard/Throttle.h"
#include "platform/foundation/DispatchQueue.h"
#include "tests/support/ManualClockFixture.h"

namespace {
// Fifty milliseconds, so checks at 0.049 fall one millisecond before an action is due.
constexpr TimeInterval kDelay = 0.05;

class ThrottleTest : public ManualClockTest {
 protected:
  // One call of an action: its name and the clock time at which it ran.
  struct Run {
    std::string name;
    ClockTime at;
  };
  std::function<void()> action(const std::string& name) {
    // Records the manual clock's time, so times compare exactly with the expected deadlines.
    return [this, name] { runs_.push_back({name, now()}); };
  }
  ClockTime after(ClockTime t, TimeInterval seconds) { return t + toDuration(seconds); }
  void runUntil(ClockTime t) { loop().runUntil(t); }

  std::vector<Run> runs_;
};
}  // namespace

TEST_F(ThrottleTest, StartsWithTheCreationTimeAndAnIdleWorkItem) {
  auto created = now();
  Throttle throttle;
  EXPECT_EQ(throttle.lastFireTime().time, created);
  ASSERT_NE(throttle.workItem(), nullptr);
  EXPECT_FALSE(throttle.workItem()->isCancelled());
}

TEST_F(ThrottleTest, IdleThenTwoRequestsTwentyMillisecondsApart) {
  Throttle throttle;
  runFor(1.0);
  auto first = now();
  throttle.throttle(DispatchQueue::main(), kDelay, action("a"));
  // A single turn, with no time passing, is enough for a request made long after creation.
  loop().runOnce();  // the next turn of the queue
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].at, first);
  // Running an action moves the last fire time to that moment.
  EXPECT_EQ(throttle.lastFireTime().time, first);

  runFor(0.02);
  // Made 20 ms after "a" ran, so it must wait 30 ms more, until first + 0.05.
  throttle.throttle(DispatchQueue::main(), kDelay, action("b"));
  runUntil(after(first, 0.049));
  EXPECT_EQ(runs_.size(), 1u) << "waits for the delay since the first started";
  runFor(0.1);
  ASSERT_EQ(runs_.size(), 2u);
  EXPECT_EQ(runs_[1].name, "b");
  // Due 50 ms after "a" started, not 50 ms after "b" was requested.
  EXPECT_EQ(runs_[1].at, (DispatchTime{first} + kDelay).time);
}

TEST_F(ThrottleTest, ThreeRequestsInQuickSuccessionRunOnlyTheLast) {
  Throttle throttle;
  runFor(1.0);
  // Idle: nothing runs before the queue's next turn, so the later requests replace the first.
  throttle.throttle(DispatchQueue::main(), kDelay, action("1"));
  throttle.throttle(DispatchQueue::main(), kDelay, action("2"));
  // All three come at the same clock time before the queue turns, so "1" and "2" are replaced.
  throttle.throttle(DispatchQueue::main(), kDelay, action("3"));
  runFor(1.0);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].name, "3");
}

TEST_F(ThrottleTest, ThreeRequestsWhileTheFirstWaitsForTheDelayOfCreation) {
  auto created = now();
  Throttle throttle;
  // Requests come at creation + 0, 0.01 and 0.02 s, all inside the first 0.05 s, so each waits for
  // creation + 0.05 and replaces the one before.
  for (const char* name : {"1", "2", "3"}) {
    throttle.throttle(DispatchQueue::main(), kDelay, action(name));
    runFor(0.01);
  }
  runFor(1.0);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].name, "3");
  // The deadline is counted from creation, not from the first request.
  EXPECT_EQ(runs_[0].at, (DispatchTime{created} + kDelay).time);
}

TEST_F(ThrottleTest, RequestsSoonAfterAnActionWaitAndReplaceEachOther) {
  Throttle throttle;
  runFor(1.0);
  throttle.throttle(DispatchQueue::main(), kDelay, action("1"));
  loop().runOnce();
  auto first = now();
  // Requests at first + 0.01, 0.02 and 0.03 each replace the waiting one, and only "4" runs, at
  // first + 0.05.
  for (const char* name : {"2", "3", "4"}) {
    runFor(0.01);
    throttle.throttle(DispatchQueue::main(), kDelay, action(name));
  }
  runFor(1.0);
  ASSERT_EQ(runs_.size(), 2u);
  EXPECT_EQ(runs_[1].name, "4");
  EXPECT_EQ(runs_[1].at, (DispatchTime{first} + kDelay).time);
}

TEST_F(ThrottleTest, ARequestWithinTheDelayOfCreationWaitsForIt) {
  auto created = now();
  Throttle throttle;
  // At creation + 0.03 the request is still 20 ms short of the delay since creation.
  runFor(0.03);
  throttle.throttle(DispatchQueue::main(), kDelay, action("a"));
  runUntil(after(created, 0.049));
  EXPECT_TRUE(runs_.empty());
  runFor(1.0);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].at, (DispatchTime{created} + kDelay).time);
}

TEST_F(ThrottleTest, AStartedActionIsNotStoppedByTheNextRequest) {
  Throttle throttle;
  runFor(1.0);
  bool finished = false;
  throttle.throttle(DispatchQueue::main(), kDelay, [&] {
    runs_.push_back({"outer", now()});
    // This replaces the running item from inside its own action, and "finished" being set shows
    // the outer action was not stopped partway.
    throttle.throttle(DispatchQueue::main(), kDelay, action("inner"));  // cancels the running item
    finished = true;
  });
  runFor(1.0);
  EXPECT_TRUE(finished);
  ASSERT_EQ(runs_.size(), 2u);
  EXPECT_EQ(runs_[1].name, "inner");
  // The inner deadline counts from the moment the outer action started.
  EXPECT_EQ(runs_[1].at, (DispatchTime{runs_[0].at} + kDelay).time);
}

TEST_F(ThrottleTest, AWaitingActionStillRunsAfterTheThrottleIsGone) {
  auto throttle = std::make_unique<Throttle>();
  // Taken right after construction with no time passing, so it equals the creation time.
  auto created = now();
  throttle->throttle(DispatchQueue::main(), kDelay, action("orphan"));
  // The queued action outlives the throttle; it still runs at the deadline counted from creation.
  throttle.reset();
  runFor(1.0);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].at, (DispatchTime{created} + kDelay).time);
}
