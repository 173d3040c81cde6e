#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/NSObject.h"

// A folder of its own for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("uikit-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
};

// An action target that records which selectors reached it, with their senders.
class RecordingTarget : public NSObject {
  KB_DECLARE_CLASS(RecordingTarget)

 public:
  void tapped(const NSObjectPtr& sender) { record("tapped:", sender); }
  void pressed(const NSObjectPtr& sender) { record("pressed:", sender); }
  void held(const NSObjectPtr& sender) { record("held:", sender); }

  std::vector<std::string> calls;
  std::vector<NSObjectPtr> senders;

 private:
  void record(const char* what, const NSObjectPtr& sender) {
    calls.push_back(what);
    senders.push_back(sender);
  }
};
