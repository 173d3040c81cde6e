#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLResponse.h"
#include "platform/runtime/NSObject.h"

class URLSession;

enum class URLSessionTaskState { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };

// One load made by a session. Created suspended; `resume` starts it. Safe to use from any thread.
class URLSessionTask : public NSObject {
 public:
  URLSessionTask(std::shared_ptr<URLSession> session, std::uint64_t identifier,
                 NSURLRequest request);

  // Unique within its session.
  std::uint64_t taskIdentifier() const { return identifier_; }
  const NSURLRequest& originalRequest() const { return request_; }
  URLSessionTaskState state() const;
  // The response once its header has arrived.
  std::optional<URLResponse> response() const;
  // Set when the task completed with an error.
  std::optional<NSError> error() const;

  // Starts a suspended task; does nothing otherwise.
  void resume();
  // Stops the task within a few milliseconds: once this returns no further data is delivered
  // (a delivery already under way on the delegate queue is waited for), and the delegate is told
  // of completion with a cancelled error. Does nothing once the task has completed.
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }

 private:
  friend class URLSession;
  friend struct URLSessionTransfer;
  void setResponse(URLResponse response);
  // Runs `deliver` unless the task is cancelled; cancel() waits for a delivery under way.
  template <class F>
  bool deliverUnlessCancelled(F&& deliver) {
    std::lock_guard lock(deliveryMutex_);
    if (cancelled_.load()) return false;
    deliver();
    return true;
  }
  // Returns false if the task had already completed.
  bool markCompleted(const std::optional<NSError>& error);

  // Held strongly: a task keeps its session alive.
  const std::shared_ptr<URLSession> session_;
  const std::uint64_t identifier_;
  const NSURLRequest request_;
  std::atomic<bool> cancelled_{false};
  // Held while data is handed to the delegate; taken before mutex_.
  std::mutex deliveryMutex_;
  mutable std::mutex mutex_;
  URLSessionTaskState state_ = URLSessionTaskState::Suspended;
  std::optional<URLResponse> response_;
  std::optional<NSError> error_;
};
