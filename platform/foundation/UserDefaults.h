#pragma once

#include <sys/types.h>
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
// keys. Reads notice when another process has replaced the file. Only a regular file of at most
// 4 MiB nested at most 64 levels deep is read (a link is not followed, a FIFO not opened);
// anything else is damaged: it reads as empty with one diagnostic line, and the next write
// replaces it and keeps it beside it as <file>.damaged (or .damaged.2, .3, ...: an older copy is
// never replaced). A change that would make the file larger than a read accepts is refused and
// changes nothing. A directory in its place, or a file that cannot be opened or read (EACCES,
// EPERM, EIO), is no damage: it is left alone, reads as empty, and changes are refused (kept in
// memory) while it is there. A write past the process's file-size limit fails like one on a full
// disk (SIGXFSZ is ignored). Diagnostics go to standard error. All methods are safe to call from
// any thread.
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

 private:
  struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
  };

  // Both require mutex_ held.
  void refreshLocked() const;
  bool writeLocked(const std::string& key, const std::optional<nlohmann::json>& value);
  std::optional<nlohmann::json> rawLocked(const std::string& key) const;

  // The JSON values live in the source file, so that the JSON library's header stays out of
  // every file that includes this one; onDisk_ and unsaved_ name them.
  struct Contents;

  std::string domain_;
  std::filesystem::path directory_;
  std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::unique_ptr<Contents> contents_;
  // The file's contents as last read.
  nlohmann::json& onDisk_;
  mutable std::optional<FileIdentity> loaded_;
  mutable std::optional<FileIdentity> reportedDamage_;
  // Changes that could not be written yet (none = removal), laid over the file's contents.
  std::map<std::string, std::optional<nlohmann::json>>& unsaved_;
};
