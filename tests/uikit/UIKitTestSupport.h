#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/NSObject.h"
#include "tests/support/TestSupport.h"

// A folder of its own for one test, removed afterwards.
class TempDir : public TemporaryDirectory {
 public:
  TempDir() : TemporaryDirectory("uikit-test-") {}
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories((path() / name).parent_path());
    std::ofstream(path() / name, std::ios::binary) << text;
  }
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
