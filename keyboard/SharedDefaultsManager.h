#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The settings the keyboard shares with its containing app, kept in an app-group suite. The
// suite is opened anew on every access, so a change made by the containing app is seen at the
// next read. A suite that cannot be opened reads false. A write never holds up the keyboard: one
// that cannot be made at once (another process holds the settings lock) stays in the process's
// memory, where the next read sees it, and is written later (see UserDefaults).
//
// The key feedback settings are read at every key press: they are kept, and read again only when
// the suite's file is another file or has another size or time than when they were read (one
// stat per press), so that another process's change still applies from the next press.
class SharedDefaultsManager {
 public:
  static constexpr const char* appGroupIdentifier = "group.of.test.corvan";

  // The one instance, made on first use.
  static SharedDefaultsManager& shared();

  // Written by the keyboard, read by the containing app.
  bool hasFullAccess() const;
  void setHasFullAccess(bool value);
  // Written by the containing app, read at every key press.
  bool isSoundEnabled() const;
  void setIsSoundEnabled(bool value);
  bool isHapticsEnabled() const;
  void setIsHapticsEnabled(bool value);

  struct KeyFeedbackSettings {
    bool isSoundEnabled = false;
    bool isHapticsEnabled = false;
  };
  // Both feedback settings as the suite holds them now. Main thread only.
  KeyFeedbackSettings keyFeedbackSettings();
  // How many times keyFeedbackSettings() has read the suite in this process.
  static std::uint64_t keyFeedbackReads();

  SharedDefaultsManager(const SharedDefaultsManager&) = delete;
  SharedDefaultsManager& operator=(const SharedDefaultsManager&) = delete;

 private:
  SharedDefaultsManager() = default;
  bool read(const std::string& key) const;
  void write(const std::string& key, bool value);

  // What tells one version of the suite's file from another; an absent file has its own.
  struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp stampOf(const std::string& path);
  std::optional<std::filesystem::path> feedbackSuitePath_;
  std::optional<FileStamp> feedbackStamp_;
  KeyFeedbackSettings feedback_;
};
