/*
 * An anchor pairs a weakly held view with one attribute. Each typed subclass accepts only an
 * anchor of its own kind, so x positions, y positions and sizes cannot be mixed at compile time.
 * Every constraint is made through the protected equalTo.
 */
#pragma once

#include <memory>

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/NSLayoutConstraint.h"

class UIView;

// One attribute of one view, for making constraints. The three kinds keep x positions, y
// positions and sizes apart, as on the platform.
class NSLayoutAnchor {
 public:
  // Held weakly, so an anchor never keeps its view alive; item() is null once the view is gone.
  NSLayoutAnchor(std::weak_ptr<UIView> item, NSLayoutAttribute attribute)
      : item_(std::move(item)), attribute_(attribute) {}

  std::shared_ptr<UIView> item() const { return item_.lock(); }
  NSLayoutAttribute attribute() const { return attribute_; }

 protected:
  NSLayoutConstraintPtr equalTo(const NSLayoutAnchor& other, CGFloat multiplier,
                                CGFloat constant) const;

  std::weak_ptr<UIView> item_;
  NSLayoutAttribute attribute_;
};

class NSLayoutXAxisAnchor : public NSLayoutAnchor {
 public:
  using NSLayoutAnchor::NSLayoutAnchor;
  NSLayoutConstraintPtr constraintEqualToAnchor(const NSLayoutXAxisAnchor& anchor,
                                                CGFloat constant = 0) const {
    // Position anchors always use multiplier 1.
    return equalTo(anchor, 1, constant);
  }
};

class NSLayoutYAxisAnchor : public NSLayoutAnchor {
 public:
  using NSLayoutAnchor::NSLayoutAnchor;
  NSLayoutConstraintPtr constraintEqualToAnchor(const NSLayoutYAxisAnchor& anchor,
                                                CGFloat constant = 0) const {
    return equalTo(anchor, 1, constant);
  }
};

class NSLayoutDimension : public NSLayoutAnchor {
 public:
  using NSLayoutAnchor::NSLayoutAnchor;
  NSLayoutConstraintPtr constraintEqualToAnchor(const NSLayoutDimension& anchor,
                                                CGFloat constant = 0) const {
    return equalTo(anchor, 1, constant);
  }
  // Only dimensions take a multiplier, for example width = 0.5 × other width + 10.
  NSLayoutConstraintPtr constraintEqualToAnchor(const NSLayoutDimension& anchor, CGFloat multiplier,
                                                CGFloat constant) const {
    return equalTo(anchor, multiplier, constant);
  }
  NSLayoutConstraintPtr constraintEqualToConstant(CGFloat constant) const;
};
