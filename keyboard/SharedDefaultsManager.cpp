#include "keyboard/SharedDefaultsManager.h"

#include "platform/foundation/UserDefaults.h"

SharedDefaultsManager& SharedDefaultsManager::shared() {
  // Never destroyed: it may be reached until the process ends.
  static SharedDefaultsManager* instance = new SharedDefaultsManager();
  return *instance;
}

bool SharedDefaultsManager::read(const std::string& key) const {
  auto suite = UserDefaults::initWithSuiteName(appGroupIdentifier);
  if (!suite) return false;
  return suite->boolForKey(key);
}

void SharedDefaultsManager::write(const std::string& key, bool value) {
  if (auto suite = UserDefaults::initWithSuiteName(appGroupIdentifier)) suite->setBool(value, key);
  if (auto suite = UserDefaults::initWithSuiteName(appGroupIdentifier)) suite->synchronize();
}

bool SharedDefaultsManager::hasFullAccess() const {
  return read("hasFullAccess");
}
void SharedDefaultsManager::setHasFullAccess(bool value) {
  write("hasFullAccess", value);
}
bool SharedDefaultsManager::isSoundEnabled() const {
  return read("isSoundEnabled");
}
void SharedDefaultsManager::setIsSoundEnabled(bool value) {
  write("isSoundEnabled", value);
}
bool SharedDefaultsManager::isHapticsEnabled() const {
  return read("isHapticsEnabled");
}
void SharedDefaultsManager::setIsHapticsEnabled(bool value) {
  write("isHapticsEnabled", value);
}
