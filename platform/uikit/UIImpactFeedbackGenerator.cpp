/*
 * Records haptic taps in process-wide atomic counters and forwards each impact to a single host
 * handler shared by every generator.
 */
#include "platform/uikit/UIImpactFeedbackGenerator.h"

#include <atomic>
#include <mutex>

KB_DEFINE_CLASS(UIImpactFeedbackGenerator, NSObject, [](ClassInfo&) {})

namespace {
std::atomic<int> gImpacts{0};
std::atomic<int> gPrepares{0};
std::mutex gHandlerMutex;
UIImpactFeedbackGenerator::HostHandler& handler() {
  static UIImpactFeedbackGenerator::HostHandler h;
  return h;
}
}  // namespace

std::shared_ptr<UIImpactFeedbackGenerator> UIImpactFeedbackGenerator::initWithStyle(
    UIImpactFeedbackStyle style) {
  return std::make_shared<UIImpactFeedbackGenerator>(style);
}

void UIImpactFeedbackGenerator::prepare() {
  ++gPrepares;
}

void UIImpactFeedbackGenerator::impactOccurred() {
  impactOccurredWithIntensity(1.0);
}

void UIImpactFeedbackGenerator::impactOccurredWithIntensity(CGFloat intensity) {
  ++gImpacts;
  // The handler is copied under the lock and called after the lock is released. A handler that
  // calls setHostHandler therefore does not deadlock on the non-recursive mutex, and a replacement
  // made mid-call does not destroy the running copy.
  HostHandler h;
  {
    std::lock_guard lock(gHandlerMutex);
    h = handler();
  }
  if (h) h(style_, intensity);
}

int UIImpactFeedbackGenerator::impactCount() {
  return gImpacts.load();
}
int UIImpactFeedbackGenerator::prepareCount() {
  return gPrepares.load();
}

void UIImpactFeedbackGenerator::resetRecord() {
  gImpacts = 0;
  gPrepares = 0;
}

void UIImpactFeedbackGenerator::setHostHandler(HostHandler h) {
  std::lock_guard lock(gHandlerMutex);
  handler() = std::move(h);
}
