#pragma once

#include <functional>
#include <memory>

#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"

enum class UIImpactFeedbackStyle { light = 0, medium = 1, heavy = 2, soft = 3, rigid = 4 };

// Haptic taps. There is no motor here: every tap is counted (tests read the counts) and handed
// to the host's handler, which may show it.
class UIImpactFeedbackGenerator : public NSObject {
  KB_DECLARE_CLASS(UIImpactFeedbackGenerator)

 public:
  using HostHandler = std::function<void(UIImpactFeedbackStyle style, CGFloat intensity)>;

  UIImpactFeedbackGenerator() = default;
  explicit UIImpactFeedbackGenerator(UIImpactFeedbackStyle style) : style_(style) {}
  static std::shared_ptr<UIImpactFeedbackGenerator> initWithStyle(UIImpactFeedbackStyle style);

  UIImpactFeedbackStyle style() const { return style_; }
  void prepare();
  void impactOccurred();
  void impactOccurredWithIntensity(CGFloat intensity);

  // Process-wide record of what every generator did.
  static int impactCount();
  static int prepareCount();
  static void resetRecord();
  static void setHostHandler(HostHandler handler);

 private:
  UIImpactFeedbackStyle style_ = UIImpactFeedbackStyle::medium;
};
