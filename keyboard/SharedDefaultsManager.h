#pragma once

#include <string>

// The settings the keyboard shares with its containing app, kept in an app-group suite. The
// suite is opened anew on every access, so a change made by the containing app is seen at the
// next read. A suite that cannot be opened reads false and drops writes, silently.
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

  SharedDefaultsManager(const SharedDefaultsManager&) = delete;
  SharedDefaultsManager& operator=(const SharedDefaultsManager&) = delete;

 private:
  SharedDefaultsManager() = default;
  bool read(const std::string& key) const;
  void write(const std::string& key, bool value);
};
