// The key pop-up: a balloon in the key colour with the key's character enlarged, drawn into the
// keyboard view's main view while a character key is down.

#include <algorithm>

#include "keyboard/KeyboardViewModelImp.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/quartz/CABasicAnimation.h"
#include "platform/quartz/CATransaction.h"
#include "platform/quartz/UIBezierPath.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIScreen.h"

const std::vector<std::string>& KeyboardViewModelImp::leftEdgeKeys() {
  static const std::vector<std::string> keys = {"q", "1", "-", "[", "_"};
  return keys;
}

const std::vector<std::string>& KeyboardViewModelImp::rightEdgeKeys() {
  static const std::vector<std::string> keys = {"p", "0", "\"", "=", "\u00B7"};
  return keys;
}

void KeyboardViewModelImp::buttonTouchDown(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  const std::optional<std::string> title = button->titleForState(UIControlStateNormal);
  if (!title) return;
  if (button->tag() != KeyType::character) return;
  removeKeyPopUp();
  // Shown at once and kept while the finger is down, so that the frames drawn meanwhile show it.
  showKeyPopUp(button, *title);
  popUpKey_ = button;
}

void KeyboardViewModelImp::buttonTouchUp(const std::shared_ptr<UIButton>& button) {
  // A finger lifted from an earlier key leaves a later key's balloon alone.
  if (!button || popUpKey_ != button) return;
  popUpKey_.reset();
  removeKeyPopUp();
}

void KeyboardViewModelImp::showKeyPopUp(const std::shared_ptr<UIButton>& button,
                                        const std::string& title) {
  if (!button) return;
  auto mainView = mainViewRef.lock();
  CGRect frame = button->frame();
  // Without a main view the frame ends up in window coordinates.
  if (auto superview = button->superview()) frame = superview->convertRectToView(frame, mainView);
  const CGFloat x = frame.origin.x, w = frame.size.width, h = frame.size.height;
  // A balloon that would rise above the main view is made lower, so that it is never cut off:
  // its part above the key shrinks, the key's own bottom stays where it is.
  const CGFloat keyBottom = frame.origin.y + h;
  const CGFloat squeeze =
      h > 0 ? std::clamp((keyBottom - kPopUpTopInset) / (2.125 * h), 0.5, 1.0) : 1.0;
  const CGFloat balloonUnit = h * squeeze;
  const CGFloat y = keyBottom - balloonUnit;

  std::shared_ptr<UIBezierPath> path;
  const PopUpPosition position = popUpPosition(title);
  switch (position) {
    case PopUpPosition::left:
      path = leftPopUpPath(x, y, w, balloonUnit);
      break;
    case PopUpPosition::right:
      path = rightPopUpPath(x, y, w, balloonUnit);
      break;
    case PopUpPosition::center:
      path = centerPopUpPath(x, y, w, balloonUnit);
      break;
  }

  // One balloon and one letter, made once and moved: a press then adds nothing to the main
  // view and leaves its constraints alone.
  if (!keyPopLayer) keyPopLayer = CAShapeLayer::layer();
  if (keyPopLayer->name() != kPopUpLayerName) {
    keyPopLayer->setLineWidth(0);
    keyPopLayer->setName(kPopUpLayerName);
  }
  keyPopLayer->setPath(path->CGPath());
  // Resolved at every show: the appearance may have changed since the last one.
  std::optional<CGColor> balloonColor;
  if (auto color = UIColor::colorNamed("key-bg-color")) balloonColor = color->cgColor();
  keyPopLayer->setFillColor(balloonColor);
  keyPopLayer->setStrokeColor(balloonColor);

  if (!keyPopChar) keyPopChar = std::make_shared<UILabel>();
  if (keyPopChar->tag() != kPopUpLabelTag) {
    keyPopChar->setFont(UIFont::systemFontOfSize(26, UIFontWeightMedium));
    keyPopChar->setTextAlignment(NSTextAlignment::center);
    keyPopChar->setTag(kPopUpLabelTag);
  }
  keyPopChar->setFrame({0, 0, w, h});
  keyPopChar->setText(title);
  if (auto color = UIColor::colorNamed("key-title-color")) keyPopChar->setTextColor(color);
  const CGFloat lift = UIScreen::mainScreen()->bounds().size.width > 450 ? 34 : 50;
  // The edge balloons widen to one side: the letter sits in the middle of the wide part.
  CGFloat centreX = frame.midX();
  if (position == PopUpPosition::left) centreX = x + (1 + widthMultiplier) * w / 2;
  if (position == PopUpPosition::right) centreX = x + (1 - widthMultiplier) * w / 2;
  keyPopChar->setCenter({centreX, frame.midY() - lift * squeeze});
  if (mainView) popUpOverlay(*mainView)->setHidden(false);

  CATransaction::begin();
  auto opacity = CABasicAnimation::animationWithKeyPath("opacity");
  opacity->fromValue = 1;
  opacity->toValue = 1;
  opacity->duration = 0.5;
  keyPopLayer->addAnimation(opacity, "opacity");
  CATransaction::commit();
}

void KeyboardViewModelImp::removeKeyPopUp() {
  if (!mainViewRef.lock()) return;
  if (popUpOverlay_) popUpOverlay_->setHidden(true);
}

const std::shared_ptr<UIView>& KeyboardViewModelImp::popUpOverlay(UIView& mainView) {
  if (!popUpOverlay_) {
    popUpOverlay_ = std::make_shared<KeyPopUpOverlay>();
    // The balloon is a picture: touches go to the keys under it.
    popUpOverlay_->setUserInteractionEnabled(false);
    popUpOverlay_->layer()->addSublayer(keyPopLayer);
    popUpOverlay_->addSubview(keyPopChar);
  }
  if (popUpOverlay_->superview().get() != &mainView) {
    mainView.addSubview(popUpOverlay_);
  } else if (mainView.layer()->sublayers().back() != popUpOverlay_->layer()) {
    // Something was put on top since the last balloon; the balloon rises above it.
    mainView.bringSubviewToFront(popUpOverlay_);
  }
  popUpOverlay_->setFrame(mainView.bounds());
  return popUpOverlay_;
}

KeyboardViewModelImp::PopUpPosition KeyboardViewModelImp::popUpPosition(const std::string& title) {
  const auto& left = leftEdgeKeys();
  if (std::find(left.begin(), left.end(), title) != left.end()) return PopUpPosition::left;
  const auto& right = rightEdgeKeys();
  if (std::find(right.begin(), right.end(), title) != right.end()) return PopUpPosition::right;
  return PopUpPosition::center;
}

void KeyboardViewModelImp::setUpPopUpGeometry(const std::string& position, CGFloat x, CGFloat y,
                                              CGFloat h) {
  horizStart = x;
  vertStart = y + h;
  widthMultiplier = 0.24;
  maxHeightMultiplier = 2.125;
  // The edge forms widen to one side only, twice as far.
  if (position != "center") widthMultiplier = 0.48;
  maxHeight = vertStart - maxHeightMultiplier * h;
  heightBeforeTopCurves = vertStart - 1.8 * h;
  maxHeightCurveControl = vertStart - 2.0 * h;
  minHeightCurveControl = vertStart - 0.005 * h;
}

std::shared_ptr<UIBezierPath> KeyboardViewModelImp::centerPopUpPath(CGFloat x, CGFloat y, CGFloat w,
                                                                    CGFloat h) {
  setUpPopUpGeometry("center", x, y, h);
  const CGFloat X = horizStart, B = vertStart, m = widthMultiplier;
  const CGFloat T = maxHeight, HB = heightBeforeTopCurves;
  const CGFloat CT = maxHeightCurveControl, CB = minHeightCurveControl;
  auto path = UIBezierPath::bezierPath();
  path->moveToPoint({X + 0.075 * w, B});
  path->addCurveToPoint({X, B - 0.075 * h}, {X + 0.075 * w, CB}, {X, CB});
  path->addLineToPoint({X, B - 0.85 * h});
  path->addCurveToPoint({X - m * w, B - 1.2 * h}, {X, B - 0.9 * h}, {X - m * w, B - 1.05 * h});
  path->addLineToPoint({X - m * w, HB});
  path->addCurveToPoint({X + 0.075 * w, T}, {X - m * w, CT}, {X - 0.25 * w, T});
  path->addLineToPoint({X + 0.925 * w, T});
  path->addCurveToPoint({X + (1 + m) * w, HB}, {X + 1.25 * w, T}, {X + (1 + m) * w, CT});
  path->addLineToPoint({X + (1 + m) * w, B - 1.2 * h});
  path->addCurveToPoint({X + w, B - 0.85 * h}, {X + (1 + m) * w, B - 1.05 * h},
                        {X + w, B - 0.9 * h});
  path->addLineToPoint({X + w, B - 0.075 * h});
  path->addCurveToPoint({X + 0.925 * w, B}, {X + w, CB}, {X + 0.925 * w, CB});
  path->closePath();
  return path;
}

std::shared_ptr<UIBezierPath> KeyboardViewModelImp::leftPopUpPath(CGFloat x, CGFloat y, CGFloat w,
                                                                  CGFloat h) {
  setUpPopUpGeometry("left", x, y, h);
  const CGFloat X = horizStart, B = vertStart, m = widthMultiplier;
  const CGFloat T = maxHeight, HB = heightBeforeTopCurves;
  const CGFloat CT = maxHeightCurveControl, CB = minHeightCurveControl;
  auto path = UIBezierPath::bezierPath();
  path->moveToPoint({X + 0.075 * w, B});
  path->addCurveToPoint({X, B - 0.075 * h}, {X + 0.075 * w, CB}, {X, CB});
  path->addLineToPoint({X, HB});
  path->addCurveToPoint({X + 0.35 * w, T}, {X, CT}, {X + 0.2 * w, T});
  path->addLineToPoint({X + (1 + 0.35 * m) * w, T});
  // The end's y is 1.15 times the coordinate itself, so it depends on the key's distance from
  // the top of the main view.
  path->addCurveToPoint({X + (1 + m) * w, 1.15 * HB}, {X + (1 + 0.75 * m) * w, T},
                        {X + (1 + m) * w, CT});
  path->addLineToPoint({X + (1 + m) * w, B - 1.3 * h});
  path->addCurveToPoint({X + w, B - 0.5 * h}, {X + (1 + m) * w, B - 1.05 * h},
                        {X + w, B - 0.9 * h});
  path->addLineToPoint({X + w, B - 0.075 * h});
  path->addCurveToPoint({X + 0.925 * w, B}, {X + w, CB}, {X + 0.925 * w, CB});
  path->closePath();
  return path;
}

std::shared_ptr<UIBezierPath> KeyboardViewModelImp::rightPopUpPath(CGFloat x, CGFloat y, CGFloat w,
                                                                   CGFloat h) {
  setUpPopUpGeometry("right", x, y, h);
  const CGFloat X = horizStart, B = vertStart, m = widthMultiplier;
  const CGFloat T = maxHeight, HB = heightBeforeTopCurves;
  const CGFloat CT = maxHeightCurveControl, CB = minHeightCurveControl;
  auto path = UIBezierPath::bezierPath();
  path->moveToPoint({X + 0.075 * w, B});
  path->addCurveToPoint({X, B - 0.075 * h}, {X + 0.075 * w, CB}, {X, CB});
  path->addLineToPoint({X, B - 0.5 * h});
  path->addCurveToPoint({X - m * w, B - 1.3 * h}, {X, B - 0.9 * h}, {X - m * w, B - 1.05 * h});
  path->addLineToPoint({X - m * w, HB});
  path->addCurveToPoint({X - 0.35 * m * w, T}, {X - m * w, CT}, {X - 0.75 * m * w, T});
  path->addLineToPoint({X + 0.5 * w, T});
  path->addCurveToPoint({X + w, HB}, {X + 0.95 * w, T}, {X + w, CT});
  path->addLineToPoint({X + w, B - 0.075 * h});
  path->addCurveToPoint({X + 0.925 * w, B}, {X + w, CB}, {X + 0.925 * w, CB});
  path->closePath();
  return path;
}
