#pragma once

#include <memory>

#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"

// The display the keyboard is shown on. The host sets its bounds and scale (a phone in
// portrait, 390 x 844 points at 3x, until told otherwise).
class UIScreen : public NSObject {
  KB_DECLARE_CLASS(UIScreen)

 public:
  UIScreen() = default;
  static std::shared_ptr<UIScreen> mainScreen();

  CGRect bounds() const { return bounds_; }
  void setBounds(const CGRect& bounds) { bounds_ = bounds; }
  CGFloat scale() const { return scale_; }
  void setScale(CGFloat scale) { scale_ = scale > 0 ? scale : 1; }
  CGFloat nativeScale() const { return scale_; }

 private:
  CGRect bounds_{0, 0, 390, 844};
  CGFloat scale_ = 3;
};
