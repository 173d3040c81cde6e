/*
 * Reads and writes boolean settings in the app-group suite through UserDefaults, opening the suite
 * afresh for every call, and caches the two key feedback settings for the per-press path.
 * keyFeedbackSettings keeps the suite's file path and a stat stamp of that file. It rereads the
 * suite only when the defaults folder, the file or its stamp has changed, and counts each reread
 * in a process-wide counter.
 */
#include "keyboard/SharedDefaultsManager.h"

#include <sys/stat.h>

#include "platform/foundation/UserDefaults.h"

namespace {
// Counts rereads for the whole process, as keyFeedbackReads() reports them; a call answered from
// the cache leaves it unchanged.
std::uint64_t feedbackReads = 0;
}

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

// A failed stat, as for a file not yet written, leaves the default stamp with exists false, so two
// looks at a missing file compare equal and the cache holds until the file appears.
SharedDefaultsManager::FileStamp SharedDefaultsManager::stampOf(const std::string& path) {
  FileStamp stamp;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  stamp.modifiedNs = ns(info.st_mtim);
  stamp.changedNs = ns(info.st_ctim);
  return stamp;
}

SharedDefaultsManager::KeyFeedbackSettings SharedDefaultsManager::keyFeedbackSettings() {
  // The folder comes from the environment, which may name another one since the last press.
  const std::filesystem::path directory = UserDefaults::defaultsDirectory();
  // The path is learned on the first call, and again whenever the defaults folder differs from the
  // cached path's parent; forgetting the stamp then forces a reread.
  if (!feedbackSuitePath_ || feedbackSuitePath_->parent_path() != directory) {
    auto suite = UserDefaults::initWithSuiteName(appGroupIdentifier);
    if (!suite) return {};
    feedbackSuitePath_ = suite->filePath();
    feedbackStamp_.reset();
  }
  // Taken before reading: a change made during the read is seen by the next call.
  FileStamp stamp = stampOf(feedbackSuitePath_->string());
  if (feedbackStamp_ && *feedbackStamp_ == stamp) return feedback_;
  ++feedbackReads;
  // Cleared first, so a suite that cannot be opened yields both settings false, and that result is
  // cached under the stamp.
  feedback_ = {};
  if (auto suite = UserDefaults::initWithSuiteName(appGroupIdentifier)) {
    feedback_.isSoundEnabled = suite->boolForKey("isSoundEnabled");
    feedback_.isHapticsEnabled = suite->boolForKey("isHapticsEnabled");
  }
  feedbackStamp_ = std::move(stamp);
  return feedback_;
}

std::uint64_t SharedDefaultsManager::keyFeedbackReads() {
  return feedbackReads;
}
