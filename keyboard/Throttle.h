#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"

// Runs an action on a queue no sooner than a delay after the start of the last action it ran;
// a newer request replaces one still waiting, which then never runs.
class Throttle {
 public:
  Throttle();
  // Cancels nothing: an action still waiting runs, only its time stamp is skipped.
  ~Throttle() = default;
  Throttle(const Throttle&) = delete;
  Throttle& operator=(const Throttle&) = delete;

  void throttle(DispatchQueue& queue, TimeInterval delay, std::function<void()> action);

  // At creation the current time, afterwards the time the last of its work items started.
  DispatchTime lastFireTime() const;
  // At creation one that does nothing, afterwards the last one scheduled.
  std::shared_ptr<DispatchWorkItem> workItem() const;

 private:
  // Held weakly by the work items, so that they can tell whether the throttle still exists.
  struct State {
    mutable std::mutex mutex;
    DispatchTime lastFireTime;
    std::shared_ptr<DispatchWorkItem> workItem;
  };
  std::shared_ptr<State> state_;
};
