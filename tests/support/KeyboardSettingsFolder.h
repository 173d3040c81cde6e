#pragma once

#include "keyboard/SharedDefaultsManager.h"
#include "tests/support/TestSupport.h"

// A settings folder of the keyboard's tests, with the containing app's view of the shared suite.
class KeyboardSettingsFolder : public SettingsFolder {
 public:
  using SettingsFolder::SettingsFolder;
  UserDefaults containingApp() const { return suite(SharedDefaultsManager::appGroupIdentifier); }
};
