/*
 * Keeps a process-wide record of every system sound played, for tests to read, count and clear,
 * and forwards each sound to an optional host handler. The record and the handler share one mutex.
 */
#include "platform/uikit/AudioServices.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex gMutex;
std::vector<SystemSoundID>& played() {
  static std::vector<SystemSoundID> p;
  return p;
}
AudioServices::HostHandler& handler() {
  static AudioServices::HostHandler h;
  return h;
}
}  // namespace

void AudioServicesPlaySystemSound(SystemSoundID soundID) {
  AudioServices::HostHandler h;
  {
    std::lock_guard lock(gMutex);
    played().push_back(soundID);
    // The handler is copied under the lock and called after it is released, so a handler that
    // reads the record or replaces itself does not block on the non-recursive mutex.
    h = handler();
  }
  if (h) h(soundID);
}

// Returns a copy, so the caller can read it while further sounds are recorded.
std::vector<SystemSoundID> AudioServices::playedSounds() {
  std::lock_guard lock(gMutex);
  return played();
}

int AudioServices::playCount() {
  std::lock_guard lock(gMutex);
  return static_cast<int>(played().size());
}

int AudioServices::playCount(SystemSoundID soundID) {
  std::lock_guard lock(gMutex);
  return static_cast<int>(std::count(played().begin(), played().end(), soundID));
}

void AudioServices::resetRecord() {
  std::lock_guard lock(gMutex);
  played().clear();
}

void AudioServices::setHostHandler(HostHandler h) {
  std::lock_guard lock(gMutex);
  handler() = std::move(h);
}
