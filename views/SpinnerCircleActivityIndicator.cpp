/*
 * Draws a busy spinner as two layers on one circle: a full ring in bgColor at bgColorAlpha
 * opacity, and an arc over 45% of the circle in color that turns without end. The five inspectable
 * values come from nib attributes through the bindings registered with the class. startAnimating
 * shows the view and builds both layers afresh; stopAnimating removes them and hides it. The
 * isAnimating_ flag turns a repeated start or stop into a no-op. The layers are sized from the
 * bounds at start, so a later size change shows only after the next start.
 */
#include "views/SpinnerCircleActivityIndicator.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/quartz/UIBezierPath.h"
#include "platform/uikit/NibValues.h"
#include "views/InspectableValues.h"

namespace {
void registerSpinnerProperties(ClassInfo& c) {
  using Spinner = SpinnerCircleActivityIndicator;
  using json = nlohmann::json;
  auto colorParser = [](const json& v, std::string& e) { return NibValues::color(v, e); };
  auto numberParser = NibValues::simple<double>(&NibValues::number, "a number");
  // Each binding pairs a nib key with a parser, a setter, and a getter that gives the value back
  // as JSON.
  NibValues::bind<Spinner, UIColorPtr>(
      c, "color", colorParser, [](Spinner& s, const UIColorPtr& v) { s.color = v; },
      [](const Spinner& s) { return InspectableValues::color(s.color); });
  NibValues::bind<Spinner, UIColorPtr>(
      c, "bgColor", colorParser, [](Spinner& s, const UIColorPtr& v) { s.bgColor = v; },
      [](const Spinner& s) { return InspectableValues::color(s.bgColor); });
  // The nib's number is a double; it is narrowed to the member's float, which becomes the ring's
  // layer opacity.
  NibValues::bind<Spinner, double>(
      c, "bgColorAlpha", numberParser,
      [](Spinner& s, const double& v) { s.bgColorAlpha = static_cast<float>(v); },
      [](const Spinner& s) -> json { return s.bgColorAlpha; });
  // AnimationSpeed is the duration of one full turn in seconds, so a larger value spins slower.
  NibValues::bind<Spinner, double>(
      c, "AnimationSpeed", numberParser, [](Spinner& s, const double& v) { s.AnimationSpeed = v; },
      [](const Spinner& s) -> json { return s.AnimationSpeed; });
  NibValues::bind<Spinner, double>(
      c, "circleWidth", numberParser, [](Spinner& s, const double& v) { s.circleWidth = v; },
      [](const Spinner& s) -> json { return s.circleWidth; });
}
}  // namespace

KB_DEFINE_CLASS(SpinnerCircleActivityIndicator, UIView, registerSpinnerProperties)

SpinnerCircleActivityIndicator::SpinnerCircleActivityIndicator() {
  commonInit();
}

SpinnerCircleActivityIndicator::SpinnerCircleActivityIndicator(const CGRect& frame)
    : UIView(frame) {
  commonInit();
}

// These defaults hold until nib values replace them, and the spinner stays hidden until it is
// started.
void SpinnerCircleActivityIndicator::commonInit() {
  color = UIColor::colorWithRed(0, 1, 0);
  bgColor = UIColor::grayColor();
  setBackgroundColor(UIColor::clearColor());
  setHidden(true);
}

void SpinnerCircleActivityIndicator::awakeFromNib() {
  UIView::awakeFromNib();
  // A spinner already started before the nib woke stays visible.
  if (isAnimating_) return;
  setBackgroundColor(UIColor::clearColor());
  setHidden(true);
}

void SpinnerCircleActivityIndicator::startAnimating() {
  if (isAnimating_) return;
  setHidden(false);
  isAnimating_ = true;
  // Removing any earlier layers first leaves the new ring and arc as the only ones.
  layer()->setSublayers({});
  setUpAnimation();
}

void SpinnerCircleActivityIndicator::stopAnimating() {
  if (!isAnimating_) return;
  setHidden(true);
  isAnimating_ = false;
  // The rotation goes with the arc.
  layer()->setSublayers({});
}

void SpinnerCircleActivityIndicator::setUpAnimation() {
  auto rotation = makeRotationAnimation(AnimationSpeed);
  const CGRect b = bounds();
  const CGSize size = b.size;
  // Since size equals the bounds' size, both offsets are zero: bounds of 40 by 40 give the frame
  // 0, 0, 40, 40.
  const CGRect frame{(b.size.width - size.width) / 2, (b.size.height - size.height) / 2, size.width,
                     size.height};

  auto ring = makeCircleLayer(bgColor, size, circleWidth);
  ring->setFrame(frame);
  ring->setStrokeStart(0);
  ring->setStrokeEnd(1);
  ring->setOpacity(bgColorAlpha);
  layer()->addSublayer(ring);

  auto arc = makeCircleLayer(color, size, circleWidth);
  arc->setFrame(frame);
  arc->setStrokeStart(0);
  arc->setStrokeEnd(0.45);
  arc->setOpacity(1.0);
  arc->addAnimation(rotation, kRotationAnimationKey);
  layer()->addSublayer(arc);
}

CABasicAnimationPtr SpinnerCircleActivityIndicator::makeRotationAnimation(double duration) {
  auto rotation = CABasicAnimation::animationWithKeyPath("transform.rotation");
  // One full turn, clockwise on screen, as a 32-bit float.
  rotation->byValue = static_cast<double>(static_cast<float>(2 * std::numbers::pi));
  rotation->duration = duration;
  // An infinite repeat count keeps the turn going until stopAnimating removes the layer.
  rotation->repeatCount = std::numeric_limits<float>::infinity();
  return rotation;
}

std::shared_ptr<CAShapeLayer> SpinnerCircleActivityIndicator::makeCircleLayer(
    const UIColorPtr& color, const CGSize& size, double lineWidth) {
  auto circle = CAShapeLayer::layer();
  // The radius follows the width alone; the angle runs clockwise from the top.
  auto path =
      UIBezierPath::bezierPathWithArcCenter({size.width / 2, size.height / 2}, size.width / 2,
                                            -std::numbers::pi / 2, 3 * std::numbers::pi / 2, true);
  circle->setPath(path->CGPath());
  // No fill, so only the stroke draws; without a color neither does the stroke.
  circle->setFillColor(std::nullopt);
  if (color)
    circle->setStrokeColor(color->cgColor());
  else
    circle->setStrokeColor(std::nullopt);
  circle->setLineWidth(lineWidth);
  return circle;
}
