#pragma once

#include <sys/types.h>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/runtime/NSObject.h"

// A settings domain: typed values by key, kept in one JSON file per domain.
//
// The standard defaults use the bundle identifier as their domain; a suite names its own (an app
// group shared with another process). The folder is $KEYBOARD_DEFAULTS_DIR, else
// $XDG_CONFIG_HOME/<bundle id>/, else ~/.config/<bundle id>/.
//
// Every change is written at once, atomically (temporary file, fsync, rename), after re-reading
// the file under a lock on the folder, so that writers in several processes keep each other's
// keys. The lock is waited for only a few milliseconds (lockWait()): when another process holds
// it longer (a containing app suspended while it writes), the change is kept in memory, seen by
// every object of the domain in this process, and written by the next change or synchronize,
// by a retry on the main run loop (after 50 ms, then twice as long each time up to 2 s), or at
// the latest as the process exits (waiting at most a second). Reads never take the lock.
// Reads notice when another process has replaced the file. Only a regular file of at most
// 4 MiB nested at most 64 levels deep is read (a link is not followed, a FIFO not opened);
// anything else is damaged: it reads as empty with one diagnostic line, and the next write
// replaces it and keeps it beside it as <file>.damaged (or .damaged.2, .3, ... up to .100, each
// one past the highest number there: an older copy is never replaced). When .damaged.100 is
// taken, the oldest copies are dropped (and named in a diagnostic) and the rest renumbered from
// .damaged, so the newest are kept and writes go on. A change that would make the file larger
// than a read accepts is refused and changes nothing. A directory in its place, or a file that
// cannot be opened or read (EACCES, EPERM, EIO), is no damage: it is left alone, reads as empty,
// and changes are refused (kept in memory) while it is there. A write past the process's
// file-size limit fails like one on a full disk (SIGXFSZ is ignored). Diagnostics go to standard
// error. All methods are safe to call from any thread.
// Defined in the source file, which keeps the JSON library's header out of every file that
// includes this one.
struct UserDefaultsStore;

class UserDefaults : public NSObject {
  KB_DECLARE_CLASS(UserDefaults)

 public:
  using Data = std::vector<std::uint8_t>;
  using Value = std::variant<bool, std::int64_t, double, std::string, Data>;

  // The process's standard defaults, made on first use.
  static std::shared_ptr<UserDefaults> standardUserDefaults();
  // Drops the standard defaults so that the next call opens them anew (tests, tools).
  static void resetStandardUserDefaults();
  // A suite; none when the name is empty or is the bundle identifier (that is the standard
  // domain, which is not opened as a suite).
  static std::shared_ptr<UserDefaults> initWithSuiteName(const std::string& suiteName);
  // The folder that holds every domain's file, from the environment.
  static std::filesystem::path defaultsDirectory();
  // What a write does when another process holds the folder's lock for longer than the wait.
  enum class WhenBusy {
    keepAndRetry,  // keep the change in memory and write it later (the default)
    refuse,        // drop the change: the caller reports that the settings are busy
  };
  // How long a write waits for the folder's lock (default 5 ms), process-wide.
  static void setLockWait(std::chrono::milliseconds wait, WhenBusy whenBusy);
  static std::chrono::milliseconds lockWait();
  // The file name used for a domain: characters other than letters, digits, '-', '_' and '.'
  // (and a leading '.') are %-escaped, so no domain can name a path outside the folder.
  static std::string fileNameForDomain(const std::string& domain);

  // A domain kept in `directory` (the suite and standard constructors use defaultsDirectory()).
  UserDefaults(std::string domain, std::filesystem::path directory);
  ~UserDefaults() override;

  const std::string& domain() const { return domain_; }
  const std::filesystem::path& filePath() const { return path_; }

  // Reading. An absent key gives false / 0 / 0.0 / none. Numbers convert between each other
  // and to false or true; a string of a number converts to that number.
  std::optional<Value> objectForKey(const std::string& key) const;
  bool boolForKey(const std::string& key) const;
  std::int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  // A string value, or a number written out; none otherwise.
  std::optional<std::string> stringForKey(const std::string& key) const;
  // A data value; none when absent or of another type.
  std::optional<Data> dataForKey(const std::string& key) const;
  std::map<std::string, Value> dictionaryRepresentation() const;

  // Writing. Each call persists at once; returns false when it could not be written (the value
  // is then kept in memory and written by the next change or synchronize).
  bool setObject(const Value& value, const std::string& key);
  bool setObject(bool value, const std::string& key) { return setObject(Value(value), key); }
  template <std::integral T>
  requires(!std::same_as<T, bool>) bool setObject(T value, const std::string& key) {
    return setObject(Value(static_cast<std::int64_t>(value)), key);
  }
  bool setObject(double value, const std::string& key) { return setObject(Value(value), key); }
  bool setObject(const char* value, const std::string& key) {
    return setObject(Value(std::string(value)), key);
  }
  bool setObject(const std::string& value, const std::string& key) {
    return setObject(Value(value), key);
  }
  bool setObject(const Data& value, const std::string& key) { return setObject(Value(value), key); }
  bool setBool(bool value, const std::string& key) { return setObject(Value(value), key); }
  bool setInteger(std::int64_t value, const std::string& key) {
    return setObject(Value(value), key);
  }
  bool setDouble(double value, const std::string& key) { return setObject(Value(value), key); }
  bool removeObjectForKey(const std::string& key);
  // Writes what could not be written before and re-reads the file. Returns whether everything
  // is on disk.
  bool synchronize();
  // Whether the domain has changes in memory that are not on disk yet.
  bool hasUnsavedChanges() const;
  // Whether the last write of this domain failed because another process held the lock.
  bool lastWriteFoundTheLockHeld() const;
  // Forgets the changes not written yet, for every object of the domain (tests, and programs
  // that start each run afresh).
  void discardUnsavedChanges();

 private:
  // All require the store's mutex held.
  void refreshLocked() const;
  bool writeLocked(const std::string& key, const std::optional<nlohmann::json>& value);
  std::optional<nlohmann::json> rawLocked(const std::string& key) const;

  std::string domain_;
  std::filesystem::path directory_;
  std::filesystem::path path_;
  // The state of the file, shared by every object of this process that names it, so that a
  // change that waits for the lock outlives the object that made it.
  std::shared_ptr<UserDefaultsStore> store_;
};
