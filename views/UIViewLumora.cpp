/*
 * Adds layer-backed Interface-Builder properties to views: drop shadow, corners, border, border
 * colour, gradient colours and shadow offset. Each setter writes straight to the view's layer and
 * each getter reads it back. The exceptions are the gradient colours, which are not kept, so their
 * getters return none. Small helpers turn layer colours into UIColors and back, and build the
 * parsers that registerProperties pairs with each setter and JSON getter.
 */
#include "views/UIViewLumora.h"

#include "platform/quartz/CAGradientLayer.h"
#include "platform/quartz/UIBezierPath.h"
#include "platform/uikit/NibValues.h"
#include "platform/uikit/UIScreen.h"
#include "views/InspectableValues.h"

namespace {
// A layer with no colour set comes back as clear rather than null, so the JSON getter always has a
// colour to convert.
UIColorPtr colorOrClear(const std::optional<CGColor>& color) {
  return color ? UIColor::colorWithCGColor(*color) : UIColor::clearColor();
}
// A null UIColorPtr removes the layer's colour instead of being rejected.
std::optional<CGColor> cgColorOf(const UIColorPtr& color) {
  if (!color) return std::nullopt;
  return color->cgColor();
}

// Each call makes a fresh parser, so every binding gets its own.
auto colorParser() {
  return [](const nlohmann::json& v, std::string& e) { return NibValues::color(v, e); };
}
auto numberParser() {
  return NibValues::simple<double>(&NibValues::number, "a number");
}
auto boolParser() {
  return NibValues::simple<bool>(&NibValues::boolean, "a boolean");
}
}  // namespace

// Opacity and radius must both be above zero. A shadow with opacity 1 but radius 0 reads as
// disabled.
bool UIViewLumora::isDropShadowEnabled(const UIView& view) {
  const auto& layer = *view.layer();
  return layer.shadowOpacity() > 0 && layer.shadowRadius() > 0;
}

void UIViewLumora::setIsDropShadowEnabled(UIView& view, bool enabled) {
  auto& layer = *view.layer();
  // The offset is zeroed in both branches, so a customShadowOffset set before this call is lost.
  layer.setShadowOffset({0, 0});
  if (enabled) {
    layer.setShadowColor(CGColor::black());
    // Enabling always sets black at opacity 0.5 and radius 4, replacing any shadow colour, opacity
    // or radius set earlier.
    layer.setShadowOpacity(0.5);
    layer.setShadowRadius(4);
    // Taken from the bounds and corners of this moment; it does not follow them later.
    layer.setShadowPath(
        UIBezierPath::bezierPathWithRoundedRect(view.bounds(), layer.cornerRadius())->CGPath());
    // The layer is cached as a bitmap, and the main screen's scale sizes that bitmap in device
    // pixels.
    layer.setShouldRasterize(true);
    layer.setRasterizationScale(UIScreen::mainScreen()->scale());
  } else {
    // Disabling clears colour, opacity, radius and path, and stops rasterizing. The rasterization
    // scale is left as it was.
    layer.setShadowColor(CGColor::clear());
    layer.setShadowOpacity(0);
    layer.setShadowRadius(0);
    layer.setShadowPath(std::nullopt);
    layer.setShouldRasterize(false);
  }
}

UIColorPtr UIViewLumora::shadowColor(const UIView& view) {
  return colorOrClear(view.layer()->shadowColor());
}

void UIViewLumora::setShadowColor(UIView& view, const UIColorPtr& color) {
  view.layer()->setShadowColor(cgColorOf(color));
}

float UIViewLumora::shadowOpacity(const UIView& view) {
  return view.layer()->shadowOpacity();
}

void UIViewLumora::setShadowOpacity(UIView& view, float opacity) {
  view.layer()->setShadowOpacity(opacity);
}

CGFloat UIViewLumora::shadowRadius(const UIView& view) {
  return view.layer()->shadowRadius();
}

void UIViewLumora::setShadowRadius(UIView& view, CGFloat radius) {
  view.layer()->setShadowRadius(radius);
}

bool UIViewLumora::hasRoundedCorners(const UIView& view) {
  // True only when the radius is exactly half the current height, for example height 40 and radius
  // 20. After a resize, this reads false.
  return view.layer()->cornerRadius() == view.bounds().size.height / 2;
}

void UIViewLumora::setHasRoundedCorners(UIView& view, bool rounded) {
  // Uses half the height at the moment of the call, so a 30-point-high view gets 15. Passing false
  // sets the radius to 0.
  const CGFloat radius = rounded ? view.bounds().size.height / 2 : 0;
  view.layer()->setCornerRadius(radius);
  // Clipping to the bounds follows the radius: it is on for any radius above zero and off at zero.
  view.layer()->setMasksToBounds(radius > 0);
}

CGFloat UIViewLumora::cornerRadius(const UIView& view) {
  return view.layer()->cornerRadius();
}

void UIViewLumora::setCornerRadius(UIView& view, CGFloat radius) {
  // Any radius works here, but hasRoundedCorners reads true only when it equals half the height.
  view.layer()->setCornerRadius(radius);
  view.layer()->setMasksToBounds(radius > 0);
}

UIColorPtr UIViewLumora::borderColor(const UIView& view) {
  return colorOrClear(view.layer()->borderColor());
}

// Setting a null colour removes the border colour, and the getter then reads clear.
void UIViewLumora::setBorderColor(UIView& view, const UIColorPtr& color) {
  view.layer()->setBorderColor(cgColorOf(color));
}

CGFloat UIViewLumora::borderWidth(const UIView& view) {
  return view.layer()->borderWidth();
}

void UIViewLumora::setBorderWidth(UIView& view, CGFloat width) {
  view.layer()->setBorderWidth(width);
}

UIColorPtr UIViewLumora::gradientStartColor(const UIView&) {
  return nullptr;
}

void UIViewLumora::setGradientStartColor(UIView& view, const UIColorPtr& color) {
  // The other end is clear, since the other colour always reads as none.
  if (color) addGradient(view, color->cgColor(), CGColor::clear());
}

UIColorPtr UIViewLumora::gradientEndColor(const UIView&) {
  return nullptr;
}

void UIViewLumora::setGradientEndColor(UIView& view, const UIColorPtr& color) {
  if (color) addGradient(view, CGColor::clear(), color->cgColor());
}

// Builds a two-stop layer with start at location 0 and end at 1, framed to the view's bounds at
// this moment. Inserting at index 0 puts it beneath every existing sublayer, including gradients
// added before.
void UIViewLumora::addGradient(UIView& view, const CGColor& start, const CGColor& end) {
  auto gradient = CAGradientLayer::layer();
  gradient->setFrame(view.bounds());
  gradient->setColors({start, end});
  gradient->setLocations(std::vector<double>{0, 1});
  view.layer()->insertSublayerAtIndex(gradient, 0);
}

CGSize UIViewLumora::customShadowOffset(const UIView& view) {
  return view.layer()->shadowOffset();
}

void UIViewLumora::setCustomShadowOffset(UIView& view, const CGSize& offset) {
  view.layer()->setShadowOffset(offset);
}

// Both gradient getters return JSON null because the colours are not kept anywhere.
void UIViewLumora::registerProperties(ClassInfo& c) {
  using json = nlohmann::json;
  NibValues::bind<UIView, bool>(
      c, "isDropShadowEnabled", boolParser(),
      [](UIView& v, const bool& b) { setIsDropShadowEnabled(v, b); },
      [](const UIView& v) -> json { return isDropShadowEnabled(v); });
  NibValues::bind<UIView, UIColorPtr>(
      c, "shadowColor", colorParser(),
      [](UIView& v, const UIColorPtr& col) { setShadowColor(v, col); },
      [](const UIView& v) { return InspectableValues::color(shadowColor(v)); });
  // The parsed double is narrowed to float to match the layer's opacity type.
  NibValues::bind<UIView, double>(
      c, "shadowOpacity", numberParser(),
      [](UIView& v, const double& o) { setShadowOpacity(v, static_cast<float>(o)); },
      [](const UIView& v) -> json { return shadowOpacity(v); });
  NibValues::bind<UIView, double>(
      c, "shadowRadius", numberParser(), [](UIView& v, const double& r) { setShadowRadius(v, r); },
      [](const UIView& v) -> json { return shadowRadius(v); });
  NibValues::bind<UIView, bool>(
      c, "hasRoundedCorners", boolParser(),
      [](UIView& v, const bool& b) { setHasRoundedCorners(v, b); },
      [](const UIView& v) -> json { return hasRoundedCorners(v); });
  NibValues::bind<UIView, double>(
      c, "cornerRadius", numberParser(), [](UIView& v, const double& r) { setCornerRadius(v, r); },
      [](const UIView& v) -> json { return cornerRadius(v); });
  NibValues::bind<UIView, UIColorPtr>(
      c, "borderColor", colorParser(),
      [](UIView& v, const UIColorPtr& col) { setBorderColor(v, col); },
      [](const UIView& v) { return InspectableValues::color(borderColor(v)); });
  NibValues::bind<UIView, double>(
      c, "borderWidth", numberParser(), [](UIView& v, const double& w) { setBorderWidth(v, w); },
      [](const UIView& v) -> json { return borderWidth(v); });
  NibValues::bind<UIView, UIColorPtr>(
      c, "gradientStartColor", colorParser(),
      [](UIView& v, const UIColorPtr& col) { setGradientStartColor(v, col); },
      [](const UIView&) -> json { return nullptr; });
  NibValues::bind<UIView, UIColorPtr>(
      c, "gradientEndColor", colorParser(),
      [](UIView& v, const UIColorPtr& col) { setGradientEndColor(v, col); },
      [](const UIView&) -> json { return nullptr; });
  // Sizes are read back through InspectableValues. A later drop-shadow setting resets this offset
  // to zero.
  NibValues::bind<UIView, CGSize>(
      c, "customShadowOffset", NibValues::simple<CGSize>(&NibValues::size, "a size"),
      [](UIView& v, const CGSize& s) { setCustomShadowOffset(v, s); },
      [](const UIView& v) { return InspectableValues::size(customShadowOffset(v)); });
}
