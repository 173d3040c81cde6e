#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/quartz/CAMediaTiming.h"
#include "platform/quartz/CGGeometry.h"

class UIEvent;
class UITouch;
class UIView;

// One tap, one action. A touch that begins where the tap that closed a panel was, within the
// double-tap time of that closing, is the second tap of a double tap on the panel's button:
// whatever the closing uncovered there (a key, another panel's button) must not take it. A
// touch elsewhere, or later, is left alone, so a fast typist's next key still types.
class PanelTouchGuard {
 public:
  static constexpr CFTimeInterval kDoubleTapTime = 0.3;
  // How far apart, in points, the two taps of a double tap may be.
  static constexpr CGFloat kDoubleTapDistance = 20;

  // Called as each touch begins, with its event. `inPanel` tells whether a view lies in a panel,
  // that is, goes off screen when its panel closes. True when the touch is to do nothing.
  bool swallows(const UIEvent& event, const std::function<bool(const UIView&)>& inPanel);

 private:
  // The touches of the last double-tap time, and those still going on.
  std::vector<std::shared_ptr<UITouch>> recent_;
};
