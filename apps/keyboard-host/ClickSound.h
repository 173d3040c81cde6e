#pragma once

#include <cstdint>
#include <vector>

#include "platform/uikit/AudioServices.h"

// Key clicks through SDL audio: a short synthesized tick (a slightly lower one for delete and
// the modifier keys). The device opens on the first click; when there is no audio the clicks
// are counted but silent, with one diagnostic line, never an error.
class ClickSound {
 public:
  static constexpr int kSampleRate = 48000;
  // The platform's sound ids of the keyboard: a character key, delete, a modifier key.
  static constexpr SystemSoundID kKeyClick = 1104;
  static constexpr SystemSoundID kDeleteClick = 1155;
  static constexpr SystemSoundID kModifierClick = 1156;

  ClickSound() = default;
  ~ClickSound();
  ClickSound(const ClickSound&) = delete;
  ClickSound& operator=(const ClickSound&) = delete;

  void play(SystemSoundID sound);
  int playCount() const { return played_; }
  bool isAudible() const { return device_ != 0; }

  // The samples of one click (mono, signed 16-bit): a decaying tone with a little noise.
  static std::vector<std::int16_t> synthesize(SystemSoundID sound);

 private:
  bool open();

  std::uint32_t device_ = 0;
  bool failed_ = false;
  bool ownsSubsystem_ = false;
  int played_ = 0;
};
