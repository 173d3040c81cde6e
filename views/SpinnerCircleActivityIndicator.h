#pragma once

#include <memory>

#include "platform/quartz/CABasicAnimation.h"
#include "platform/quartz/CAShapeLayer.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIView.h"

// The busy indicator: a faint full ring with an opaque arc turning on top of it. The turning is
// one endless rotation animation on the arc's layer; nothing runs per frame. The public fields
// are read when a start builds the rings: changing them while running shows after a restart.
class SpinnerCircleActivityIndicator : public UIView {
  KB_DECLARE_CLASS(SpinnerCircleActivityIndicator)

 public:
  // Both start hidden, on a clear background.
  SpinnerCircleActivityIndicator();
  explicit SpinnerCircleActivityIndicator(const CGRect& frame);

  // Shows the view and starts turning; does nothing while running.
  void startAnimating();
  // Hides the view and removes the rings; does nothing while stopped.
  void stopAnimating();
  bool isAnimating() const { return isAnimating_; }

  // A nib may set the view's background and hidden state; the spinner keeps its own.
  void awakeFromNib() override;

  // Stroke colour of the turning arc.
  UIColorPtr color;
  // Stroke colour of the full ring behind the arc, and its opacity.
  UIColorPtr bgColor;
  float bgColorAlpha = 0.3f;
  // Seconds per full turn.
  double AnimationSpeed = 1.2;
  double circleWidth = 2.0;

  static constexpr const char* kRotationAnimationKey = "rotationAnimation";

 private:
  void commonInit();
  void setUpAnimation();
  static CABasicAnimationPtr makeRotationAnimation(double duration);
  static std::shared_ptr<CAShapeLayer> makeCircleLayer(const UIColorPtr& color, const CGSize& size,
                                                       double lineWidth);

  bool isAnimating_ = false;
};
