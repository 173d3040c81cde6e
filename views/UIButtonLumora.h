#pragma once

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIEvent.h"

// Buttons answer touches within their bounds grown by a margin on each side: the associated
// value "touchAreaMargin" when it holds a number, else 5 points.
class UIButtonLumora {
 public:
  static constexpr CGFloat kDefaultTouchMargin = 5.0;

  // The key of the associated value; the key row builder stores its keys' margins under it.
  static const void* touchAreaMarginKey();
  static CGFloat touchMargin(const UIButton& button);
  // A negative margin counts as none; the event is not used.
  static bool pointInside(const UIButton& button, const CGPoint& point, UIEvent* event);
};
