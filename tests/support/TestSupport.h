#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/UserDefaults.h"

// What the tests share: their settings folder, files and ports.

// Settings of one test in a folder of their own ($KEYBOARD_DEFAULTS_DIR, with the standard
// defaults opened anew), removed afterwards.
class SettingsFolder {
 public:
  explicit SettingsFolder(const std::string& prefix = "kb-test-defaults-");
  ~SettingsFolder();
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A suite of the folder as another process (the containing app) sees it.
  UserDefaults suite(const std::string& name) const { return {name, path_}; }

 private:
  std::filesystem::path path_;
};

// The temporary folder of one test program. Made by the program's main before any test runs and
// named in TMPDIR, so that whatever the program, its death-test children (which run a test again
// from its start and die before they tidy up) and the programs its tests start put in the
// temporary folder lands inside it; removed with all it holds when the program exits. A program
// that finds KB_TEST_TEMP_ROOT naming a folder (a death-test child, a test program a test starts)
// works in that one and leaves its removal to the program that made it. Returns the folder.
std::filesystem::path useTemporaryRootOfTheProgram();

// A fresh folder of its own under the temporary directory (mkdtemp), named from `prefix`.
std::filesystem::path makeTemporaryDirectory(const std::string& prefix);

// A fresh temporary folder, removed with what it holds when dropped.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& prefix = "kb-test-")
      : path_(makeTemporaryDirectory(prefix)) {}
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable (clears it for nullopt) while it lives, then puts back what was.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  // A null `value` clears the variable.
  ScopedEnv(std::string name, const char* value)
      : ScopedEnv(std::move(name), value ? std::optional<std::string>(value) : std::nullopt) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  // Another value for the rest of its life; what was before it comes back all the same.
  void set(const std::optional<std::string>& value);

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// A port on 127.0.0.1 that was free a moment ago and has nobody listening.
int closedPort();
// A socket listening on a free port of 127.0.0.1 (its port in `port`); throws when none can be
// made.
int listeningSocket(int backlog, int& port);

// Runs `work` on a thread of its own and tells whether it ended within `timeout`. Work held at
// the open of the FIFO `fifo` (which waits for a writer) is let go by opening and closing the
// FIFO's writing end until it ends, so that a test of it fails instead of hanging.
bool endsWithoutWaitingOnFifo(const std::filesystem::path& fifo, const std::function<void()>& work,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));
