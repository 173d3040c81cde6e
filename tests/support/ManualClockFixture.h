#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/RunLoop.h"

// Runs a test on the main run loop with a manual clock and leaves a clean loop behind.
class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    loop().reset();
    loop().setClock(clock_);
  }
  void TearDown() override {
    loop().reset();
    loop().setClock(std::make_shared<SteadyClock>());
  }
  static RunLoop& loop() { return RunLoop::main(); }
  ManualClock& clock() { return *clock_; }
  ClockTime now() const { return clock_->now(); }
  void runFor(TimeInterval seconds) { loop().runFor(seconds); }
  void runUntilIdle() { loop().runUntilIdle(); }

  std::shared_ptr<ManualClock> clock_;
};
