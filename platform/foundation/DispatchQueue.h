#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"

// A point in time on the main run loop's clock.
struct DispatchTime {
  ClockTime time;

  static DispatchTime now();
  DispatchTime operator+(TimeInterval seconds) const { return {time + toDuration(seconds)}; }
  bool operator<(const DispatchTime& o) const { return time < o.time; }
  bool operator<=(const DispatchTime& o) const { return time <= o.time; }
};

// A block that can be cancelled while it waits; a block already started runs to its end.
class DispatchWorkItem {
 public:
  explicit DispatchWorkItem(std::function<void()> block) : block_(std::move(block)) {}
  void perform();
  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }

 private:
  std::function<void()> block_;
  std::atomic<bool> cancelled_{false};
};

class DispatchQueue {
 public:
  virtual ~DispatchQueue() = default;

  // The main queue: the main run loop.
  static DispatchQueue& main();
  // A serial queue running its blocks one after another on a thread of its own.
  static std::shared_ptr<DispatchQueue> makeSerial(std::string label);

  virtual void async(std::function<void()> block) = 0;
  virtual void asyncAfter(DispatchTime deadline, std::function<void()> block) = 0;
  void async(const std::shared_ptr<DispatchWorkItem>& item);
  void asyncAfter(DispatchTime deadline, const std::shared_ptr<DispatchWorkItem>& item);
  // Whether the calling thread is this queue's.
  virtual bool isCurrent() const = 0;
  // A serial queue: runs what is queued (and what that queues in turn), then ends its thread and
  // waits for it; later blocks are dropped. A program stops its queues before it exits, so that
  // no thread of theirs runs while the process tears its libraries down. Not from the queue
  // itself, nor on the main queue.
  virtual void stopAndJoin() = 0;
  const std::string& label() const { return label_; }

 protected:
  explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

 private:
  std::string label_;
};
