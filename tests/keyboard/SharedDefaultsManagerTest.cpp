/*
 * Checks the shared keyboard settings against a suite file kept in the folder named by
 * KEYBOARD_DEFAULTS_DIR, with the containing app played by a separate UserDefaults on the same
 * folder. Each test gets a fresh temporary folder from SetUp, which TearDown removes. Reads go to
 * the folder at every access: a change the other side makes shows at the next read, a read creates
 * nothing, a damaged file reads as false, and a failed write is held in memory until a later write
 * succeeds. The last two tests check that both singletons are made once under concurrent first
 * use, and that the screen width is kept.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "keyboard/KeyboardUtilities.h"
#include "keyboard/SharedDefaultsManager.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {
class SharedDefaultsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kb-shared-XXXXXX").string();
    // mkdtemp fills in the six X characters in place and returns null on failure, so the buffer
    // must be writable and the name is read back only after this check.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("KEYBOARD_DEFAULTS_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KEYBOARD_DEFAULTS_DIR");
    // Removes the suite file together with the folder, so no test sees another's values even
    // though shared() is one object for the whole process.
    fs::remove_all(dir_);
  }
  // What the containing app sees: its own view of the suite.
  UserDefaults containingApp() { return {SharedDefaultsManager::appGroupIdentifier, dir_}; }

  // The per-test folder, holding the actual name produced by mkdtemp.
  fs::path dir_;
};
}  // namespace

TEST_F(SharedDefaultsManagerTest, SettingsReadFalseBeforeTheContainingAppWritesThem) {
  auto& settings = SharedDefaultsManager::shared();
  EXPECT_FALSE(settings.isSoundEnabled());
  EXPECT_FALSE(settings.isHapticsEnabled());
  EXPECT_FALSE(settings.hasFullAccess());
  // The suite file name is fixed, so its absence proves that the three reads above created
  // nothing.
  EXPECT_FALSE(fs::exists(dir_ / "group.of.test.corvan.json")) << "reading writes nothing";
}

TEST_F(SharedDefaultsManagerTest, ContainingAppChangesAreSeenAtTheNextRead) {
  auto& settings = SharedDefaultsManager::shared();
  EXPECT_FALSE(settings.isSoundEnabled());
  // Each containingApp() call opens its own UserDefaults, so every write here comes from outside
  // the manager.
  containingApp().setBool(true, "isSoundEnabled");
  EXPECT_TRUE(settings.isSoundEnabled());
  EXPECT_FALSE(settings.isHapticsEnabled());
  containingApp().setBool(true, "isHapticsEnabled");
  containingApp().setBool(false, "isSoundEnabled");
  // Writing false must override the earlier true, so the manager cannot be answering from a value
  // it cached at the first read.
  EXPECT_FALSE(settings.isSoundEnabled());
  EXPECT_TRUE(settings.isHapticsEnabled());
}

TEST_F(SharedDefaultsManagerTest, FullAccessIsWrittenEveryTimeFalseAsWellAsTrue) {
  auto& settings = SharedDefaultsManager::shared();
  settings.setHasFullAccess(true);
  EXPECT_EQ(containingApp().objectForKey("hasFullAccess"), UserDefaults::Value(true));
  settings.setHasFullAccess(false);
  // The stored value must be an explicit false, not a removed key, so the containing app can tell
  // a revoked access from one never written.
  EXPECT_EQ(containingApp().objectForKey("hasFullAccess"), UserDefaults::Value(false));
  EXPECT_FALSE(settings.hasFullAccess());
  EXPECT_TRUE(fs::exists(dir_ / "group.of.test.corvan.json"));
}

TEST_F(SharedDefaultsManagerTest, ADamagedSuiteReadsFalseAndIsRepairedByTheNextWrite) {
  // Truncated JSON stands in for a file the containing app left half written.
  std::ofstream(dir_ / "group.of.test.corvan.json") << "{\"isSoundEnabled\": tr";
  auto& settings = SharedDefaultsManager::shared();
  ::testing::internal::CaptureStderr();
  // An unparsable suite reads as false rather than failing.
  EXPECT_FALSE(settings.isSoundEnabled());
  settings.setHasFullAccess(true);
  ::testing::internal::GetCapturedStderr();
  // The write replaced the damaged content, so this read parses and finds the stored true.
  EXPECT_TRUE(settings.hasFullAccess());
}

// A write that fails is kept in the process's memory, although each access opens the suite anew,
// and is written by the next write once the folder can be made.
TEST_F(SharedDefaultsManagerTest, AnUnwritableFolderKeepsTheWriteInMemory) {
  // The folder path runs through "file", which becomes a regular file at the next step, so the
  // folder can never be created.
  const fs::path folder = dir_ / "file" / "sub";
  ::setenv("KEYBOARD_DEFAULTS_DIR", folder.c_str(), 1);
  std::ofstream(dir_ / "file") << "in the way";
  auto& settings = SharedDefaultsManager::shared();
  ::testing::internal::CaptureStderr();
  settings.setHasFullAccess(true);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("kept in memory"), std::string::npos) << err;
  EXPECT_TRUE(settings.hasFullAccess());
  // The failed write must not remove the blocking file or create anything in its place.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "file")) << "nothing is made in its place";

  fs::remove(dir_ / "file");
  // With the blocker gone this write can create the folder, and it must carry the full-access
  // value still held in memory as well as its own key.
  settings.setIsSoundEnabled(true);
  std::ifstream file(folder / "group.of.test.corvan.json");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"hasFullAccess\": true"), std::string::npos) << text;
  EXPECT_NE(text.find("\"isSoundEnabled\": true"), std::string::npos) << text;
}

// Eight threads race to make each singleton; every pointer they got must equal the one seen
// afterwards.
TEST(SharedInstancesTest, MadeOnceFromAnyThread) {
  std::vector<SharedDefaultsManager*> managers(8);
  std::vector<KeyboardUtilities*> utilities(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      managers[i] = &SharedDefaultsManager::shared();
      utilities[i] = &KeyboardUtilities::shared();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(managers[i], &SharedDefaultsManager::shared());
    EXPECT_EQ(utilities[i], &KeyboardUtilities::shared());
  }
}

TEST(KeyboardUtilitiesTest, WidthIsZeroUntilStoredAndKeepsTheLastValue) {
  auto& metrics = KeyboardUtilities::shared();
  // Zero is the width before anything has been stored.
  EXPECT_EQ(metrics.screenWidth, 0.0);
  metrics.screenWidth = 390;
  metrics.screenWidth = 844;
  EXPECT_EQ(KeyboardUtilities::shared().screenWidth, 844.0);
  // Zero is restored so tests that run later in the same process see the initial width again.
  metrics.screenWidth = 0;  // leave the process as found when all tests share it
}
