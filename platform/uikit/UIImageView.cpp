/*
 * Displays a UIImage by handing it to the view's layer as image content. Every setter that can
 * change what is drawn, and every tint or trait change, funnels into updateLayer. That method
 * rebuilds the whole content from the image, highlight state, content mode and tint. Only a change
 * of the main image also invalidates the intrinsic size.
 */
#include "platform/uikit/UIImageView.h"

#include "platform/uikit/NibValues.h"

namespace {
// The nib keys image and highlightedImage both decode through NibValues::image and go through the
// public setters, so nib loading renders the same way code does.
void registerUIImageViewProperties(ClassInfo& c) {
  NibValues::bind<UIImageView, UIImagePtr>(
      c, "image", [](const nlohmann::json& v, std::string& e) { return NibValues::image(v, e); },
      [](UIImageView& v, const UIImagePtr& img) { v.setImage(img); });
  NibValues::bind<UIImageView, UIImagePtr>(
      c, "highlightedImage",
      [](const nlohmann::json& v, std::string& e) { return NibValues::image(v, e); },
      [](UIImageView& v, const UIImagePtr& img) { v.setHighlightedImage(img); });
}
}  // namespace

KB_DEFINE_CLASS(UIImageView, UIView, registerUIImageViewProperties)

UIImageView::UIImageView() : UIImageView(CGRect{}) {}

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) {
  setUserInteractionEnabled(false);
}

UIImageView::UIImageView(const UIImagePtr& image) : UIImageView(CGRect{}) {
  setImage(image);
  // The frame takes the image's size at the origin; with no image it stays zero.
  if (image) setFrame({CGPoint{}, image->size()});
}

void UIImageView::setImage(const UIImagePtr& image) {
  // Compares by pointer identity: setting the same shared image again skips the re-render, but an
  // equal yet distinct image does not.
  if (image == image_) return;
  image_ = image;
  updateLayer();
  invalidateIntrinsicContentSize();
}

void UIImageView::setHighlightedImage(const UIImagePtr& image) {
  highlightedImage_ = image;
  updateLayer();
}

void UIImageView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  updateLayer();
}

void UIImageView::setTemplateByDefault(bool yes) {
  templateByDefault_ = yes;
  updateLayer();
}

void UIImageView::setContentMode(UIViewContentMode mode) {
  UIView::setContentMode(mode);
  updateLayer();
}

void UIImageView::updateLayer() {
  // The highlighted image shows only while the view is highlighted and that image is set;
  // otherwise the normal image is used.
  const UIImagePtr& shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
  if (!shown || !shown->CGImage()) {
    layer()->setImageContent(std::nullopt);
    return;
  }
  CALayerImageContent content;
  content.image = shown->CGImage();
  content.contentMode = contentMode();
  content.isTemplate = shown->drawsAsTemplate(templateByDefault_);
  if (content.isTemplate) {
    // The image's own tint wins over the view's inherited tint, so an image made with
    // imageWithTintColor keeps its colour whatever the view's tint.
    UIColorPtr tint = shown->tintColor() ? shown->tintColor() : tintColor();
    content.tintColor = tint->cgColor();
  }
  layer()->setImageContent(content);
}

CGSize UIImageView::intrinsicContentSize() const {
  // Only the normal image sizes the view, even while a highlighted image is showing.
  if (!image_) return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
  return image_->size();
}

CGSize UIImageView::sizeThatFits(const CGSize&) const {
  return image_ ? image_->size() : CGSize{};
}

void UIImageView::tintColorDidChange() {
  updateLayer();
}

void UIImageView::traitCollectionDidChange() {
  UIView::traitCollectionDidChange();
  updateLayer();
}
