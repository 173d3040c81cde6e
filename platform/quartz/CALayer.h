#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/quartz/CABasicAnimation.h"
#include "platform/quartz/CALayerContent.h"
#include "platform/quartz/CGAffineTransform.h"
#include "platform/quartz/CGColor.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/quartz/CGPath.h"
#include "platform/runtime/NSObject.h"

class CALayer;
using CALayerPtr = std::shared_ptr<CALayer>;

// A node of the drawn tree. Hold layers by shared_ptr: a layer holds its sublayers strongly and
// its superlayer weakly.
//
// Geometry as on the platform: `bounds` is the layer's own coordinate space, `position` is where
// `anchorPoint` (unit coordinates of the bounds, default centre) sits in the superlayer, and
// `frame` is derived from them and `transform` (the bounding box when transformed). Setting the
// frame sets the bounds' size and the position.
//
// Drawing order (the renderer's contract): shadow, background (rounded by cornerRadius with
// cornerCurve), image content, text content, subclass content (shape, gradient), sublayers in
// order (clipped to the rounded bounds when masksToBounds), then the border on top. Hidden layers
// and their sublayers are skipped; opacity applies to the layer with its sublayers as a group.
class CALayer : public NSObject {
  KB_DECLARE_CLASS(CALayer)

 public:
  CALayer() = default;
  static CALayerPtr layer() { return std::make_shared<CALayer>(); }

  // Geometry
  CGRect bounds() const { return bounds_; }
  void setBounds(const CGRect& bounds);
  CGPoint position() const { return position_; }
  void setPosition(const CGPoint& p) { update(position_, p); }
  CGPoint anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(const CGPoint& p) { update(anchorPoint_, p); }
  CGRect frame() const;
  void setFrame(const CGRect& frame);
  const CGAffineTransform& transform() const { return transform_; }
  void setTransform(const CGAffineTransform& t) { update(transform_, t); }
  // Maps between this layer's coordinates and another's; a null layer means the coordinates of
  // this layer's root (the top of its tree, i.e. window coordinates for a view tree).
  CGPoint convertPointToLayer(const CGPoint& p, const CALayer* layer) const;
  CGPoint convertPointFromLayer(const CGPoint& p, const CALayer* layer) const;
  CGRect convertRectToLayer(const CGRect& r, const CALayer* layer) const;
  CGRect convertRectFromLayer(const CGRect& r, const CALayer* layer) const;

  // Tree
  const std::vector<CALayerPtr>& sublayers() const { return sublayers_; }
  CALayerPtr superlayer() const { return superlayer_.lock(); }
  // Each of these first removes `layer` from its current superlayer. Adding a layer to itself or
  // to one of its own sublayers is refused with a diagnostic. Indices are clamped to the count.
  void addSublayer(const CALayerPtr& layer);
  void insertSublayerAtIndex(const CALayerPtr& layer, std::size_t index);
  void insertSublayerBelow(const CALayerPtr& layer, const CALayer* sibling);
  void insertSublayerAbove(const CALayerPtr& layer, const CALayer* sibling);
  void removeFromSuperlayer();
  // Replaces every sublayer (the old ones are detached); empty removes all.
  void setSublayers(const std::vector<CALayerPtr>& layers);
  // The object (a view) this layer belongs to, if any.
  std::shared_ptr<NSObject> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSObject>& d) { delegate_ = d; }

  // Appearance
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::optional<CGColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<CGColor> c) { update(backgroundColor_, c); }
  CGFloat cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(CGFloat r) { update(cornerRadius_, r); }
  CALayerCornerCurve cornerCurve() const { return cornerCurve_; }
  void setCornerCurve(CALayerCornerCurve c) { update(cornerCurve_, c); }
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool m) { update(masksToBounds_, m); }
  const std::optional<CGColor>& borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<CGColor> c) { update(borderColor_, c); }
  CGFloat borderWidth() const { return borderWidth_; }
  void setBorderWidth(CGFloat w) { update(borderWidth_, w); }
  float opacity() const { return opacity_; }
  void setOpacity(float o) { update(opacity_, o); }
  bool isHidden() const { return hidden_; }
  void setHidden(bool h) { update(hidden_, h); }

  // Shadow: drawn when shadowOpacity > 0 and a shadow colour is set, blurred by shadowRadius,
  // shaped by shadowPath when set, else by the layer's rounded bounds.
  const std::optional<CGColor>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<CGColor> c) { update(shadowColor_, c); }
  CGSize shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(CGSize s) { update(shadowOffset_, s); }
  float shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(float o) { update(shadowOpacity_, o); }
  CGFloat shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(CGFloat r) { update(shadowRadius_, r); }
  const std::optional<CGPath>& shadowPath() const { return shadowPath_; }
  void setShadowPath(std::optional<CGPath> p) { update(shadowPath_, std::move(p)); }
  bool shouldRasterize() const { return shouldRasterize_; }
  void setShouldRasterize(bool r) { shouldRasterize_ = r; }
  CGFloat rasterizationScale() const { return rasterizationScale_; }
  void setRasterizationScale(CGFloat s) { rasterizationScale_ = s; }

  // Content the renderer draws inside the bounds (see CALayerContent.h).
  const std::optional<CALayerTextContent>& textContent() const { return textContent_; }
  void setTextContent(std::optional<CALayerTextContent> c) { update(textContent_, std::move(c)); }
  const std::optional<CALayerImageContent>& imageContent() const { return imageContent_; }
  void setImageContent(std::optional<CALayerImageContent> c) {
    update(imageContent_, std::move(c));
  }

  // Animations by key. addAnimation stores a copy (beginTime 0 becomes CACurrentMediaTime());
  // an existing animation under the same key is replaced. An empty key stores the animation
  // without a key: it runs but cannot be looked up.
  void addAnimation(const CABasicAnimationPtr& animation, const std::string& key);
  CABasicAnimationPtr animationForKey(const std::string& key) const;
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  // Keys in the order they were added.
  std::vector<std::string> animationKeys() const;
  // Drops the animations that have ended by `time` and are removed on completion.
  void removeFinishedAnimations(CFTimeInterval time);
  // Whether some animation still changes a value after `time` (the renderer keeps redrawing).
  bool hasRunningAnimations(CFTimeInterval time) const;

  // Model value of an animatable key path, none for unknown ones. The layer knows "opacity",
  // "transform.rotation" / "transform.rotation.z", "cornerRadius", "borderWidth",
  // "shadowOpacity" and "shadowRadius"; subclasses add their own.
  virtual std::optional<double> modelValue(const std::string& keyPath) const;
  // The value shown at `time`: the model value, overridden by the last added animation of that
  // key path that applies at `time`.
  std::optional<double> presentationValue(const std::string& keyPath, CFTimeInterval time) const;
  float presentationOpacity(CFTimeInterval time) const;
  // The model transform with its rotation replaced by the animated angle, if any.
  CGAffineTransform presentationTransform(CFTimeInterval time) const;

  // Changes whenever what this layer itself draws changes (its geometry, appearance, content or
  // animations; not its sublayers), and differs between any two layers, so a renderer that keeps
  // the last frame redraws only where layers changed.
  std::uint64_t drawingVersion() const { return drawingVersion_; }
  // Changes whenever a sublayer is added, removed or moved.
  std::uint64_t sublayersVersion() const { return sublayersVersion_; }

 protected:
  void drawingChanged();
  // Sets a drawn property; only a different value is a change.
  template <class T, class V>
  void update(T& field, V&& value) {
    if (field == value) return;
    field = std::forward<V>(value);
    drawingChanged();
  }

 private:
  struct KeyedAnimation {
    std::optional<std::string> key;
    CABasicAnimationPtr animation;
  };
  CGPoint toSuperlayer(const CGPoint& p) const;
  CGPoint fromSuperlayer(const CGPoint& p) const;
  bool isAncestorOrSelf(const CALayer* layer) const;
  CALayerPtr self();
  void detachFromParent();

  CGRect bounds_;
  CGPoint position_;
  CGPoint anchorPoint_{0.5, 0.5};
  CGAffineTransform transform_;
  std::vector<CALayerPtr> sublayers_;
  std::weak_ptr<CALayer> superlayer_;
  std::weak_ptr<NSObject> delegate_;
  std::string name_;
  std::optional<CGColor> backgroundColor_;
  CGFloat cornerRadius_ = 0;
  CALayerCornerCurve cornerCurve_ = CALayerCornerCurve::circular;
  bool masksToBounds_ = false;
  std::optional<CGColor> borderColor_ = CGColor::black();
  CGFloat borderWidth_ = 0;
  float opacity_ = 1;
  bool hidden_ = false;
  std::optional<CGColor> shadowColor_ = CGColor::black();
  CGSize shadowOffset_{0, -3};
  float shadowOpacity_ = 0;
  CGFloat shadowRadius_ = 3;
  std::optional<CGPath> shadowPath_;
  bool shouldRasterize_ = false;
  CGFloat rasterizationScale_ = 1;
  std::optional<CALayerTextContent> textContent_;
  std::optional<CALayerImageContent> imageContent_;
  std::vector<KeyedAnimation> animations_;
  std::uint64_t drawingVersion_ = nextDrawingVersion();
  std::uint64_t sublayersVersion_ = 0;

  static std::uint64_t nextDrawingVersion();
};
