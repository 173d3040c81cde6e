#pragma once

#include "platform/uikit/UIView.h"

enum class UIActivityIndicatorViewStyle { medium = 100, large = 101 };

// The platform's spinner: spokes of fading opacity on a sublayer that turns (an endless
// rotation animation the renderer plays). Hidden while stopped when hidesWhenStopped is on.
class UIActivityIndicatorView : public UIView {
  KB_DECLARE_CLASS(UIActivityIndicatorView)

 public:
  UIActivityIndicatorView();
  explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style);
  explicit UIActivityIndicatorView(const CGRect& frame);

  UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
  // Never none: unset gives the system grey.
  UIColorPtr color() const { return color_ ? color_ : UIColor::systemGrayColor(); }
  void setColor(const UIColorPtr& color);
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }

  CGSize intrinsicContentSize() const override;
  CGSize sizeThatFits(const CGSize& size) const override;
  void layoutSubviews() override;
  void traitCollectionDidChange() override;

  static constexpr int kSpokeCount = 8;
  static constexpr const char* kRotationKey = "spin";

 private:
  void buildSpokes();

  UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyle::medium;
  UIColorPtr color_;
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
  CALayerPtr spinner_;
};
