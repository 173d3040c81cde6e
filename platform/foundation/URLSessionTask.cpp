/*
 * Keeps a task's state, response and error under mutex_, moving from Suspended to Running on
 * resume, to Canceling on cancel, and to Completed once through markCompleted. resume and cancel
 * both work through the session: a started task, or a cancelled one that never started, goes to
 * startTask, while a running one is woken by wakeUp. cancel takes deliveryMutex_ before mutex_,
 * the same order as deliverUnlessCancelled, so no delivery starts after it returns.
 */
#include "platform/foundation/URLSessionTask.h"

#include "platform/foundation/URLSession.h"

URLSessionTask::URLSessionTask(std::shared_ptr<URLSession> session, std::uint64_t identifier,
                               NSURLRequest request)
    : session_(std::move(session)), identifier_(identifier), request_(std::move(request)) {}

URLSessionTaskState URLSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::optional<URLResponse> URLSessionTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

std::optional<NSError> URLSessionTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void URLSessionTask::resume() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != URLSessionTaskState::Suspended || cancelled_.load()) return;
    state_ = URLSessionTaskState::Running;
  }
  // Called after the lock's scope ends, so mutex_ is not held across the session call.
  session_->startTask(sharedAs<URLSessionTask>());
}

void URLSessionTask::cancel() {
  bool wasSuspended;
  {
    // On the delegate queue no delivery can be under way (it may be the caller itself).
    std::unique_lock delivery(deliveryMutex_, std::defer_lock);
    // std::mutex is not recursive: a cancel from inside deliverUnlessCancelled on the delegate
    // queue would deadlock on this lock.
    if (!session_->delegateQueue()->isCurrent()) delivery.lock();
    std::lock_guard lock(mutex_);
    if (state_ == URLSessionTaskState::Completed || cancelled_.load()) return;
    // Set while deliveryMutex_ is held, so any later deliverUnlessCancelled sees it and returns
    // false.
    cancelled_.store(true);
    wasSuspended = state_ == URLSessionTaskState::Suspended;
    state_ = URLSessionTaskState::Canceling;
  }
  // A task that never started still reports its end to the delegate.
  if (wasSuspended) {
    session_->startTask(sharedAs<URLSessionTask>());
  } else {
    session_->wakeUp();
  }
}

void URLSessionTask::setResponse(URLResponse response) {
  std::lock_guard lock(mutex_);
  response_ = std::move(response);
}

bool URLSessionTask::markCompleted(const std::optional<NSError>& error) {
  std::lock_guard lock(mutex_);
  // Only the first completion counts; its error is kept and later calls report false.
  if (state_ == URLSessionTaskState::Completed) return false;
  state_ = URLSessionTaskState::Completed;
  error_ = error;
  return true;
}
