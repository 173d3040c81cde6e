/*
 * Plays key clicks through SDL audio. Each sound is generated as a short burst of 16-bit mono
 * samples. `play` opens the device on first use and queues one burst per call, clearing the queue
 * first when it holds too much. A failure to open is kept in `failed_`, so its message is printed
 * once and later plays return at once. The destructor closes the device, and shuts down the audio
 * subsystem only when `open` started it.
 */
#include "apps/keyboard-host/ClickSound.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>

namespace {
constexpr double kDurationSeconds = 0.03;
// Clicks pile up no further than this (fast typing must not lag behind the keys).
constexpr std::uint32_t kMaxQueuedBytes = ClickSound::kSampleRate * 2 / 10;
}  // namespace

ClickSound::~ClickSound() {
  if (device_) SDL_CloseAudioDevice(device_);
  // `ownsSubsystem_` is set only when `open` started the audio subsystem itself, so a subsystem
  // already in use elsewhere is left running.
  if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<std::int16_t> ClickSound::synthesize(SystemSoundID sound) {
  // kKeyClick gets a 2400 Hz tone and any other sound gets 1500 Hz. Each burst lasts kSampleRate ×
  // 0.03 samples.
  double frequency = sound == kKeyClick ? 2400 : 1500;
  int count = static_cast<int>(kSampleRate * kDurationSeconds);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  // The noise starts from the same seed on every call, so every click of one kind has identical
  // samples.
  std::uint32_t noise = 0x9E3779B9u;
  for (int i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    // The decay is steep. At the burst's end, t = 0.03, the envelope is exp(-5.4) ≈ 0.0045, so the
    // click ends near silence.
    double envelope = std::exp(-t * 180.0);
    noise = noise * 1664525u + 1013904223u;
    // The top 24 bits of the 32-bit state, divided by 2^24, fall in [0, 1). Doubling and
    // subtracting 1 maps them to [-1, 1).
    double hiss = (static_cast<double>(noise >> 8) / (1u << 24)) * 2 - 1;
    double value = envelope * (0.7 * std::sin(2 * M_PI * frequency * t) + 0.3 * hiss);
    // The tone and hiss weights add up to 1, so |value| ≤ 1. Scaling by 0.45 × 32767 keeps the
    // peaks near 14745, well inside int16.
    samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(value * 0.45 * 32767);
  }
  return samples;
}

bool ClickSound::open() {
  if (device_) return true;
  if (failed_) return false;
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "keyboard-host: no audio (%s); key clicks are silent\n", SDL_GetError());
      failed_ = true;
      return false;
    }
    ownsSubsystem_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  SDL_AudioSpec have{};
  // With no changes allowed, SDL converts to the requested format itself, so the queued int16 mono
  // samples always match the device.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    std::fprintf(stderr, "keyboard-host: no audio device (%s); key clicks are silent\n",
                 SDL_GetError());
    failed_ = true;
    return false;
  }
  // A newly opened device is paused. Unpausing it lets queued clicks play as soon as they arrive.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void ClickSound::play(SystemSoundID sound) {
  // Counted before `open`, so plays are counted even when there is no audio.
  ++played_;
  if (!open()) return;
  // Once more than 0.1 s is waiting, the backlog is dropped, so the new click sounds with its key
  // instead of after the old ones.
  if (SDL_GetQueuedAudioSize(device_) > kMaxQueuedBytes) SDL_ClearQueuedAudio(device_);
  auto samples = synthesize(sound);
  // A failed queue only prints a message. The device stays open and the next click tries again.
  if (SDL_QueueAudio(device_, samples.data(),
                     static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t))) != 0) {
    std::fprintf(stderr, "keyboard-host: a key click could not be played (%s)\n", SDL_GetError());
  }
}
