#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

// Another process that holds a settings folder's lock, as a writer does that is stopped (or
// suspended) in the middle of a write. One process only: `sleep` keeps the locked descriptor, so
// release() frees the lock at once and nothing is left running.
class SettingsLockHolder {
 public:
  explicit SettingsLockHolder(const std::filesystem::path& folder, int seconds = 10) {
    std::string error;
    child_ = ChildProcess::start(
        {"/bin/sh", "-c", "exec 9<\"$0\" && flock -x 9 && echo held && exec sleep \"$1\"",
         folder.string(), std::to_string(seconds)},
        ChildProcess::Environment{}, error);
    held_ = child_ && child_->waitForLine([](const std::string& line) { return line == "held"; },
                                          std::chrono::seconds(10));
  }
  ~SettingsLockHolder() { release(); }
  SettingsLockHolder(const SettingsLockHolder&) = delete;
  SettingsLockHolder& operator=(const SettingsLockHolder&) = delete;

  // Whether the lock was taken.
  bool held() const { return held_; }
  // Whether it is held still (the process has not ended).
  bool stillHolding() { return held_ && child_ && !child_->hasExited(); }
  void release() {
    if (child_) child_->terminate();
    child_.reset();
  }

 private:
  std::unique_ptr<ChildProcess> child_;
  bool held_ = false;
};
