#pragma once

#include <cstdint>
#include <functional>
#include <vector>

using SystemSoundID = std::uint32_t;

// Plays a system sound: recorded (tests read what played) and handed to the host's handler,
// which may play a click.
void AudioServicesPlaySystemSound(SystemSoundID soundID);

class AudioServices {
 public:
  using HostHandler = std::function<void(SystemSoundID)>;

  static std::vector<SystemSoundID> playedSounds();
  static int playCount();
  static int playCount(SystemSoundID soundID);
  static void resetRecord();
  static void setHostHandler(HostHandler handler);
};
