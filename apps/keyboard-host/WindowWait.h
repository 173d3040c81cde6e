#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

class RunLoop;
union SDL_Event;

// How keyboard-host's window loop sleeps: in SDL's event wait, for as long as nothing is due on
// the main run loop (no timeout when nothing is), so an idle window does not wake at all. Work
// queued on the run loop from another thread (a streamed piece) pushes an SDL event that ends the
// wait at once; work queued on the main thread is run before the next wait anyway.
class WindowWait {
 public:
  // Registers the wake event with SDL (whose event queue must be started) and hooks the run loop.
  explicit WindowWait(RunLoop& loop);
  ~WindowWait();
  WindowWait(const WindowWait&) = delete;
  WindowWait& operator=(const WindowWait&) = delete;

  // Milliseconds the loop may sleep before something on `loop` falls due: none when nothing will
  // (sleep until an event), 0 when blocks wait. While `animating`, at most one display frame.
  static std::optional<int> timeoutMilliseconds(const RunLoop& loop, bool animating);

  // Waits for the next SDL event or the timeout; false when the time passed without one. The
  // wake event is returned like any other.
  bool wait(SDL_Event& event, bool animating);
  // Whether `event` is the wake event; taking it lets the next queued work push another.
  bool takeWake(const SDL_Event& event);
  // Wake events pushed (at most one waits in SDL's queue at a time).
  std::uint64_t wakesPushed() const { return pushed_.load(); }

  static constexpr int kFrameMilliseconds = 16;

 private:
  void wake();

  RunLoop& loop_;
  std::uint32_t eventType_ = 0;
  std::atomic<bool> pending_{false};
  std::atomic<std::uint64_t> pushed_{0};
};
