/*
 * Implements the spinner view. Nib keys map onto its setters, and the view keeps one spinner
 * sublayer centred in its bounds. That sublayer is rebuilt with kSpokeCount fading spokes whenever
 * the colour, the layout or the traits change. startAnimating shows the view and adds an endless
 * rotation animation to the sublayer under kRotationKey; stopAnimating removes it and hides the
 * view again if hidesWhenStopped is on. animating_ guards both calls, so a repeated start or stop
 * does nothing, and the size follows only from the style.
 */
#include "platform/uikit/UIActivityIndicatorView.h"

#include <cmath>

#include "platform/quartz/CABasicAnimation.h"
#include "platform/uikit/NibValues.h"

namespace {
void registerUIActivityIndicatorViewProperties(ClassInfo& c) {
  NibValues::bind<UIActivityIndicatorView, UIColorPtr>(
      c, "color", [](const nlohmann::json& v, std::string& e) { return NibValues::color(v, e); },
      [](UIActivityIndicatorView& a, const UIColorPtr& color) { a.setColor(color); });
  NibValues::bind<UIActivityIndicatorView, bool>(
      c, "hidesWhenStopped", NibValues::simple<bool>(&NibValues::boolean, "a boolean"),
      [](UIActivityIndicatorView& a, const bool& b) { a.setHidesWhenStopped(b); });
  // Only the two strings are accepted; any other value returns the error text and leaves the style
  // as it was, while an empty return string means success.
  c.property("style", [](NSObject& self, const nlohmann::json& v) -> std::string {
    auto& a = static_cast<UIActivityIndicatorView&>(self);
    if (v == "medium") {
      a.setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle::medium);
    } else if (v == "large") {
      a.setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle::large);
    } else {
      return "expected \"medium\" or \"large\"";
    }
    return {};
  });
  // Goes through the guarded start and stop methods, so a nib value equal to the current state
  // changes nothing.
  NibValues::bind<UIActivityIndicatorView, bool>(
      c, "animating", NibValues::simple<bool>(&NibValues::boolean, "a boolean"),
      [](UIActivityIndicatorView& a, const bool& b) {
        if (b) {
          a.startAnimating();
        } else {
          a.stopAnimating();
        }
      });
}
}  // namespace

KB_DEFINE_CLASS(UIActivityIndicatorView, UIView, registerUIActivityIndicatorViewProperties)

UIActivityIndicatorView::UIActivityIndicatorView()
    : UIActivityIndicatorView(CGRect{0, 0, 20, 20}) {}

// Built at a zero frame, then given the style's own size at the origin, e.g. large gives a 37 by
// 37 frame.
UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIActivityIndicatorView(CGRect{}) {
  setActivityIndicatorViewStyle(style);
  CGSize s = intrinsicContentSize();
  setFrame({0, 0, s.width, s.height});
}

UIActivityIndicatorView::UIActivityIndicatorView(const CGRect& frame)
    : UIView(frame), spinner_(CALayer::layer()) {
  setUserInteractionEnabled(false);
  // Starts hidden because it is not animating and hidesWhenStopped_ starts true.
  setHidden(true);
  layer()->addSublayer(spinner_);
  buildSpokes();
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
  style_ = style;
  invalidateIntrinsicContentSize();
  setNeedsLayout();
}

void UIActivityIndicatorView::setColor(const UIColorPtr& color) {
  color_ = color;
  buildSpokes();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // While animating the view stays visible; the new flag takes effect at the next stop.
  if (!animating_) setHidden(hides);
}

void UIActivityIndicatorView::startAnimating() {
  if (animating_) return;
  animating_ = true;
  setHidden(false);
  // byValue turns the layer one full turn relative to its current rotation each second, repeated
  // without end.
  auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation");
  spin->byValue = 2 * M_PI;
  spin->duration = 1.0;
  spin->repeatCount = INFINITY;
  spinner_->addAnimation(spin, kRotationKey);
}

void UIActivityIndicatorView::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  spinner_->removeAnimationForKey(kRotationKey);
  if (hidesWhenStopped_) setHidden(true);
}

CGSize UIActivityIndicatorView::intrinsicContentSize() const {
  return style_ == UIActivityIndicatorViewStyle::large ? CGSize{37, 37} : CGSize{20, 20};
}

CGSize UIActivityIndicatorView::sizeThatFits(const CGSize&) const {
  return intrinsicContentSize();
}

void UIActivityIndicatorView::layoutSubviews() {
  UIView::layoutSubviews();
  buildSpokes();
}

void UIActivityIndicatorView::traitCollectionDidChange() {
  UIView::traitCollectionDidChange();
  buildSpokes();
}

void UIActivityIndicatorView::buildSpokes() {
  // The spinner's frame uses the style's box, not the bounds, so a bigger view keeps a style-sized
  // spinner in its centre: bounds 100 by 100 with medium give (40, 40, 20, 20).
  CGSize box = intrinsicContentSize();
  CGRect b = bounds();
  spinner_->setFrame({b.midX() - box.width / 2, b.midY() - box.height / 2, box.width, box.height});
  std::vector<CALayerPtr> spokes;
  CGFloat radius = box.width / 2;
  // Medium gives radius 10, spokes 5.5 long and max(1.5, 2) = 2 wide; large gives radius 18.5,
  // length 10.175 and width 3.7.
  CGFloat spokeLength = radius * 0.55, spokeWidth = std::max(1.5, box.width / 10);
  CGColor base = color()->cgColor();
  for (int i = 0; i < kSpokeCount; ++i) {
    auto spoke = CALayer::layer();
    spoke->setBounds({0, 0, spokeWidth, spokeLength});
    double angle = 2 * M_PI * i / kSpokeCount;
    // mid is the distance from the centre to each spoke's centre, so the spoke's outer end reaches
    // the box edge (medium: 10 - 2.75 = 7.25); spoke 0 sits at (radius, radius - mid), and each
    // next one is 45 degrees further round.
    CGFloat mid = radius - spokeLength / 2;
    spoke->setPosition({radius + mid * std::sin(angle), radius - mid * std::cos(angle)});
    spoke->setTransform(CGAffineTransform::rotation(angle));
    spoke->setCornerRadius(spokeWidth / 2);
    // The leading spoke is solid; the ones behind it fade.
    spoke->setBackgroundColor(base.withAlpha(base.alpha * (1.0 - 0.75 * i / kSpokeCount)));
    spokes.push_back(spoke);
  }
  // Replaces every sublayer, so each rebuild drops the old spokes; the rotation lives on spinner_
  // itself and is not touched.
  spinner_->setSublayers(spokes);
}
