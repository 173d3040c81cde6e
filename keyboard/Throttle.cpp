/*
 * Schedules actions on a DispatchQueue through a shared State: a mutex, the start time of the last
 * run and the last scheduled work item. Each request cancels the previous item and falls due a
 * delay after that start time, which the item itself updates when it begins.
 */
#include "keyboard/Throttle.h"

// Starting from now makes a first request wait a full delay after construction.
Throttle::Throttle() : state_(std::make_shared<State>()) {
  state_->lastFireTime = DispatchTime::now();
  state_->workItem = std::make_shared<DispatchWorkItem>([] {});
}

void Throttle::throttle(DispatchQueue& queue, TimeInterval delay, std::function<void()> action) {
  std::weak_ptr<State> weakState = state_;
  auto item = std::make_shared<DispatchWorkItem>([weakState, action = std::move(action)] {
    if (auto state = weakState.lock()) {
      std::lock_guard lock(state->mutex);
      state->lastFireTime = DispatchTime::now();
    }
    action();
  });
  DispatchTime deadline;
  {
    std::lock_guard lock(state_->mutex);
    // Cancelling one that has started or run changes nothing; a waiting one never runs.
    state_->workItem->cancel();
    state_->workItem = item;
    deadline = state_->lastFireTime + delay;
  }
  queue.asyncAfter(deadline, item);
}

DispatchTime Throttle::lastFireTime() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastFireTime;
}

std::shared_ptr<DispatchWorkItem> Throttle::workItem() const {
  std::lock_guard lock(state_->mutex);
  return state_->workItem;
}
