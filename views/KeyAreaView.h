#pragma once

#include <memory>

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UIView.h"

class UIButton;

// The part of the keyboard that holds the key rows. Every point of it belongs to the nearest
// key, as on a phone keyboard: a touch in a gap between keys or rows, or at the edges of the
// area, goes to the key closest to it. It also knows how tall it must be for its rows to keep
// their height with phone-like gaps between them.
class KeyAreaView : public UIView {
  KB_DECLARE_CLASS(KeyAreaView)

 public:
  KeyAreaView() = default;

  UIViewPtr hitTest(const CGPoint& point, UIEvent* event) override;

  // The key on screen nearest to the point (in this view's coordinates), if there is one.
  std::shared_ptr<UIButton> nearestKey(const CGPoint& point) const;

  // Points between two key rows: less on a wide screen, whose keys are lower.
  static CGFloat rowGap();
  // The height that holds the rows with rowGap() between them and the margins the rows have
  // now; none before the rows are in place.
  std::optional<CGFloat> requiredHeight() const;
};
