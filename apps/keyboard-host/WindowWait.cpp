#include "apps/keyboard-host/WindowWait.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "platform/foundation/RunLoop.h"

WindowWait::WindowWait(RunLoop& loop) : loop_(loop) {
  eventType_ = SDL_RegisterEvents(1);
  if (eventType_ == static_cast<std::uint32_t>(-1)) {
    // SDL has no user events left: the loop falls back to waking once a frame.
    eventType_ = 0;
    return;
  }
  loop_.setWakeHook([this] { wake(); });
}

WindowWait::~WindowWait() {
  if (eventType_ != 0) loop_.setWakeHook(nullptr);
}

void WindowWait::wake() {
  // The main thread runs its own queued work before it waits again.
  if (RunLoop::isMainThread()) return;
  if (pending_.exchange(true)) return;
  SDL_Event event{};
  event.type = eventType_;
  ++pushed_;
  if (SDL_PushEvent(&event) != 1) pending_ = false;
}

std::optional<int> WindowWait::timeoutMilliseconds(const RunLoop& loop, bool animating) {
  if (loop.pendingBlocks() > 0) return 0;
  std::optional<int> wait;
  if (animating) wait = kFrameMilliseconds;
  if (auto deadline = loop.nextDeadline()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - loop.now()).count();
    int ms = static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
    wait = wait ? std::min(*wait, ms) : ms;
  }
  return wait;
}

bool WindowWait::wait(SDL_Event& event, bool animating) {
  auto timeout = timeoutMilliseconds(loop_, animating);
  // Without a wake event, work from other threads is noticed at the next frame.
  if (eventType_ == 0) timeout = std::min(timeout.value_or(kFrameMilliseconds), kFrameMilliseconds);
  return timeout ? SDL_WaitEventTimeout(&event, *timeout) != 0 : SDL_WaitEvent(&event) != 0;
}

bool WindowWait::takeWake(const SDL_Event& event) {
  if (eventType_ == 0 || event.type != eventType_) return false;
  // Cleared before the loop runs the queued work, so work queued after this pushes a new one.
  pending_ = false;
  return true;
}
