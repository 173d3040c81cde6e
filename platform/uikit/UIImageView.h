#pragma once

#include <memory>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

// Shows an image as its layer's image content, placed by the content mode; template images
// (symbols, and images made templates) are drawn in the tint colour. Image views do not take
// touches by default.
class UIImageView : public UIView {
  KB_DECLARE_CLASS(UIImageView)

 public:
  UIImageView();
  explicit UIImageView(const CGRect& frame);
  explicit UIImageView(const UIImagePtr& image);

  const UIImagePtr& image() const { return image_; }
  void setImage(const UIImagePtr& image);
  const UIImagePtr& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(const UIImagePtr& image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // Whether automatic images draw as templates here (a system button's image view says yes).
  void setTemplateByDefault(bool yes);

  void setContentMode(UIViewContentMode mode) override;
  CGSize intrinsicContentSize() const override;
  CGSize sizeThatFits(const CGSize& size) const override;
  void tintColorDidChange() override;
  void traitCollectionDidChange() override;

 private:
  void updateLayer();

  UIImagePtr image_;
  UIImagePtr highlightedImage_;
  bool highlighted_ = false;
  bool templateByDefault_ = false;
};
