/*
 * Implements the layer tree: geometry from bounds, position, anchor point and transform,
 * conversions between layers, sublayer edits, and keyed animations over model values. Sublayers
 * are held strongly and the superlayer weakly, so tree edits keep a local strong reference while
 * detaching. Setters stamp drawingVersion_ from one shared counter, while tree edits stamp the
 * parent's sublayersVersion_. Conversions compose toSuperlayer/fromSuperlayer one level at a time,
 * with the root's own space as the common reference.
 */
#include "platform/quartz/CALayer.h"

#include <algorithm>
#include <atomic>
#include <iostream>

#include "platform/runtime/ProgrammingError.h"

KB_DEFINE_CLASS(CALayer, NSObject, [](ClassInfo&) {})

namespace {
bool isRotationKeyPath(const std::string& k) {
  return k == "transform.rotation" || k == "transform.rotation.z";
}
bool sameKeyPath(const std::string& a, const std::string& b) {
  return a == b || (isRotationKeyPath(a) && isRotationKeyPath(b));
}
}  // namespace

// One atomic counter serves every layer, so stamps never repeat; a new layer takes one when it is
// constructed.
std::uint64_t CALayer::nextDrawingVersion() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

void CALayer::drawingChanged() {
  drawingVersion_ = nextDrawingVersion();
}

// Geometry

void CALayer::setBounds(const CGRect& b) {
  update(bounds_, b);
}

// Example: size 100x50, the default anchor and position (200, 100) give local (-50, -25, 100, 50)
// and frame (150, 75, 100, 50). The bounds' origin plays no part.
CGRect CALayer::frame() const {
  CGSize s = bounds_.size;
  CGRect local{-anchorPoint_.x * s.width, -anchorPoint_.y * s.height, s.width, s.height};
  if (!transform_.isIdentity()) local = transform_.apply(local);
  return local.offsetBy(position_.x, position_.y);
}

void CALayer::setFrame(const CGRect& f) {
  // Untransformed, frame (10, 20, 100, 50) with the default anchor sets size 100x50 and position
  // (60, 45), and keeps the bounds' origin.
  CGRect r = f.standardized();
  if (transform_.isIdentity()) {
    update(bounds_.size, r.size);
    update(position_, CGPoint{r.minX() + anchorPoint_.x * r.size.width,
                              r.minY() + anchorPoint_.y * r.size.height});
    return;
  }
  // Transformed: keep the size, move so the frame's centre lands where asked.
  CGRect current = frame();
  update(position_, position_ + (r.center() - current.center()));
}

CGPoint CALayer::toSuperlayer(const CGPoint& p) const {
  // This is the anchor in the layer's own coordinates, bounds origin included; points turn about
  // it, then land at position.
  CGPoint anchor{bounds_.origin.x + anchorPoint_.x * bounds_.size.width,
                 bounds_.origin.y + anchorPoint_.y * bounds_.size.height};
  return position_ + transform_.apply(p - anchor);
}

CGPoint CALayer::fromSuperlayer(const CGPoint& p) const {
  CGPoint anchor{bounds_.origin.x + anchorPoint_.x * bounds_.size.width,
                 bounds_.origin.y + anchorPoint_.y * bounds_.size.height};
  // A singular transform shows nothing; map as if untransformed rather than fail.
  CGAffineTransform inv = transform_.inverted().value_or(CGAffineTransform::identity());
  return anchor + inv.apply(p - position_);
}

CGPoint CALayer::convertPointToLayer(const CGPoint& p, const CALayer* target) const {
  // Up to the nearest layer that is the target or holds it, then down to the target: a view
  // converts to its neighbours without passing through the root.
  constexpr std::size_t kInline = 32;
  const CALayer* targetChain[kInline];
  std::size_t chainLength = 0;
  // The target's chain, nearest first, is capped at 32. A common ancestor past the cap is missed,
  // and the conversion takes the path through the root.
  for (const CALayer* l = target; l && chainLength < kInline; l = l->superlayer_.lock().get())
    targetChain[chainLength++] = l;
  CGPoint q = p;
  for (const CALayer* l = this; l; l = l->superlayer_.lock().get()) {
    for (std::size_t i = 0; i < chainLength; ++i) {
      // i == 0 means l is the target itself; otherwise map down through each layer below l on the
      // chain.
      if (targetChain[i] != l) continue;
      while (i > 0) q = targetChain[--i]->fromSuperlayer(q);
      return q;
    }
    // The root's own transform and position are not applied, because root coordinates are its own
    // space.
    if (l->superlayer_.expired()) break;
    q = l->toSuperlayer(q);
  }
  // Now in root coordinates.
  return target ? target->convertPointFromLayer(q, nullptr) : q;
}

CGPoint CALayer::convertPointFromLayer(const CGPoint& p, const CALayer* source) const {
  if (source) return source->convertPointToLayer(p, this);
  std::vector<const CALayer*> chain;
  for (CALayerPtr l = superlayer_.lock(); l; l = l->superlayer_.lock()) chain.push_back(l.get());
  CGPoint q = p;
  // From the root down: each layer below the root maps its superlayer's space into its own.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // The root is skipped, matching where convertPointToLayer stops climbing.
    if ((*it)->superlayer_.expired()) continue;
    q = (*it)->fromSuperlayer(q);
  }
  if (!superlayer_.expired()) q = fromSuperlayer(q);
  return q;
}

CGRect CALayer::convertRectToLayer(const CGRect& r, const CALayer* target) const {
  // A null rect passes through unchanged. Otherwise the result bounds the four mapped corners, so
  // a rotation enlarges it.
  if (r.isNull()) return r;
  CGRect s = r.standardized();
  CGPoint corners[4] = {s.origin, {s.maxX(), s.minY()}, {s.minX(), s.maxY()}, {s.maxX(), s.maxY()}};
  CGRect out = CGRect::null();
  // The way up to the nearest common ancestor and down to the target, found once.
  constexpr std::size_t kInline = 32;
  const CALayer* up[kInline];
  const CALayer* down[kInline];
  std::size_t upLength = 0, downLength = 0;
  bool common = false;
  if (target) {
    for (const CALayer* l = target; l && downLength < kInline; l = l->superlayer_.lock().get())
      down[downLength++] = l;
    // Climb until reaching a layer on the target's chain; cutting downLength there keeps only the
    // layers below that common ancestor. Example: when the target is the superlayer, up = [this]
    // and downLength is 0.
    for (const CALayer* l = this; l && upLength < kInline; l = l->superlayer_.lock().get()) {
      auto at = std::find(down, down + downLength, l);
      if (at != down + downLength) {
        downLength = static_cast<std::size_t>(at - down);
        common = true;
        break;
      }
      up[upLength++] = l;
    }
  }
  for (const auto& c : corners) {
    CGPoint q = c;
    if (common) {
      for (std::size_t i = 0; i < upLength; ++i) q = up[i]->toSuperlayer(q);
      for (std::size_t i = downLength; i > 0; --i) q = down[i - 1]->fromSuperlayer(q);
    } else {
      // With no common ancestor within the caps, or no target, map each corner through the root.
      q = convertPointToLayer(c, target);
    }
    out = out.unionWith({q, CGSize{}});
  }
  return out;
}

CGRect CALayer::convertRectFromLayer(const CGRect& r, const CALayer* source) const {
  // With a source, reuse that layer's forward conversion; otherwise map each corner down from root
  // coordinates.
  if (source) return source->convertRectToLayer(r, this);
  if (r.isNull()) return r;
  CGRect s = r.standardized();
  CGPoint corners[4] = {s.origin, {s.maxX(), s.minY()}, {s.minX(), s.maxY()}, {s.maxX(), s.maxY()}};
  CGRect out = CGRect::null();
  for (const auto& c : corners) {
    CGPoint q = convertPointFromLayer(c, nullptr);
    out = out.unionWith({q, CGSize{}});
  }
  return out;
}

// Tree

CALayerPtr CALayer::self() {
  // Fails through programmingError, naming the layer, unless a shared_ptr owns it; the weak
  // superlayer link needs one.
  auto me = std::static_pointer_cast<CALayer>(weak_from_this().lock());
  if (!me)
    programmingError("CALayer '" + name_ + "' takes sublayers but is not held by a shared_ptr");
  return me;
}

bool CALayer::isAncestorOrSelf(const CALayer* layer) const {
  // True when `layer` is this layer or lies above it.
  for (const CALayer* l = this; l; l = l->superlayer_.lock().get()) {
    if (l == layer) return true;
  }
  return false;
}

void CALayer::detachFromParent() {
  // The erase may drop the last strong reference to this layer, so callers hold their own across
  // the call.
  CALayerPtr parent = superlayer_.lock();
  superlayer_.reset();
  if (!parent) return;
  // Only the parent's sublayer stamp changes.
  parent->sublayersVersion_ = nextDrawingVersion();
  auto& list = parent->sublayers_;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const CALayerPtr& l) { return l.get() == this; }),
             list.end());
}

void CALayer::addSublayer(const CALayerPtr& layer) {
  // size_t(-1) clamps to the count, so the layer goes on top.
  insertSublayerAtIndex(layer, static_cast<std::size_t>(-1));
}

void CALayer::insertSublayerAtIndex(const CALayerPtr& layer, std::size_t index) {
  if (!layer) return;
  // A null layer is ignored silently. Adding this layer or one of its ancestors would make a
  // cycle.
  if (isAncestorOrSelf(layer.get())) {
    std::cerr << "CALayer: refused to add layer '" << layer->name()
              << "' inside itself (it would form a cycle)\n";
    return;
  }
  // This is resolved before any change, so an unowned layer fails with the tree untouched.
  CALayerPtr me = self();
  CALayerPtr keep = layer;  // survives its removal from the old parent
  // Detaching before the clamp lets this call move an existing sublayer, with the index counting
  // the list without it.
  keep->detachFromParent();
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->superlayer_ = me;
  sublayersVersion_ = nextDrawingVersion();
}

void CALayer::insertSublayerBelow(const CALayerPtr& layer, const CALayer* sibling) {
  if (layer.get() == sibling) return;
  // Detaching our own layer first keeps the sibling's index from being off by one. A missing
  // sibling means index 0, the bottom.
  if (layer && layer->superlayer_.lock().get() == this) layer->detachFromParent();
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [sibling](const CALayerPtr& l) { return l.get() == sibling; });
  insertSublayerAtIndex(
      layer, it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin()));
}

void CALayer::insertSublayerAbove(const CALayerPtr& layer, const CALayer* sibling) {
  if (layer.get() == sibling) return;
  if (layer && layer->superlayer_.lock().get() == this) layer->detachFromParent();
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [sibling](const CALayerPtr& l) { return l.get() == sibling; });
  // A missing sibling puts the layer on top; otherwise it goes right after the sibling.
  insertSublayerAtIndex(layer, it == sublayers_.end()
                                   ? sublayers_.size()
                                   : static_cast<std::size_t>(it - sublayers_.begin()) + 1);
}

void CALayer::removeFromSuperlayer() {
  // The parent's reference may be the last one; keep this layer alive until we are done.
  auto keep = weak_from_this().lock();
  detachFromParent();
}

void CALayer::setSublayers(const std::vector<CALayerPtr>& layers) {
  // Copied because each detach erases from sublayers_. The listed layers go back in order, the
  // first at the bottom.
  auto old = sublayers_;
  for (const auto& l : old) l->detachFromParent();
  for (const auto& l : layers) addSublayer(l);
}

// Animations

void CALayer::addAnimation(const CABasicAnimationPtr& animation, const std::string& key) {
  if (!animation) return;
  auto copy = animation->copy();
  // Only the stored result of copy() gets the current time when its beginTime is zero.
  if (copy->beginTime == 0) copy->beginTime = CACurrentMediaTime();
  // Removing first means a replaced key moves to the end of animationKeys.
  if (!key.empty()) removeAnimationForKey(key);
  animations_.push_back({key.empty() ? std::nullopt : std::optional<std::string>(key), copy});
  drawingChanged();
}

CABasicAnimationPtr CALayer::animationForKey(const std::string& key) const {
  for (const auto& a : animations_) {
    if (a.key && *a.key == key) return a.animation;
  }
  return nullptr;
}

void CALayer::removeAnimationForKey(const std::string& key) {
  // No stored key is empty, so an empty key erases nothing; the version changes only when
  // something is erased.
  if (std::erase_if(animations_, [&](const KeyedAnimation& a) { return a.key && *a.key == key; }))
    drawingChanged();
}

void CALayer::removeAllAnimations() {
  if (animations_.empty()) return;
  animations_.clear();
  drawingChanged();
}

std::vector<std::string> CALayer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& a : animations_) {
    if (a.key) keys.push_back(*a.key);
  }
  return keys;
}

void CALayer::removeFinishedAnimations(CFTimeInterval time) {
  if (std::erase_if(animations_, [&](const KeyedAnimation& a) {
        // Finished animations with removedOnCompletion false stay in the list.
        return a.animation->removedOnCompletion && a.animation->isFinished(time);
      }))
    drawingChanged();
}

bool CALayer::hasRunningAnimations(CFTimeInterval time) const {
  // Any unfinished animation counts, whatever its key path.
  return std::any_of(animations_.begin(), animations_.end(),
                     [&](const KeyedAnimation& a) { return !a.animation->isFinished(time); });
}

std::optional<double> CALayer::modelValue(const std::string& k) const {
  if (k == "opacity") return opacity_;
  if (isRotationKeyPath(k)) return transform_.rotationAngle();
  if (k == "cornerRadius") return cornerRadius_;
  if (k == "borderWidth") return borderWidth_;
  if (k == "shadowOpacity") return shadowOpacity_;
  if (k == "shadowRadius") return shadowRadius_;
  return std::nullopt;
}

std::optional<double> CALayer::presentationValue(const std::string& keyPath,
                                                 CFTimeInterval time) const {
  std::optional<double> model = modelValue(keyPath);
  // Unknown key paths give none even when an animation targets them.
  if (!model) return std::nullopt;
  double value = *model;
  for (const auto& a : animations_) {
    if (!sameKeyPath(a.animation->keyPath, keyPath)) continue;
    // Each animation sees the model value, not the prior result, so the last added animation that
    // applies wins.
    if (auto v = a.animation->valueAt(time, *model)) value = *v;
  }
  return value;
}

float CALayer::presentationOpacity(CFTimeInterval time) const {
  return static_cast<float>(presentationValue("opacity", time).value_or(opacity_));
}

CGAffineTransform CALayer::presentationTransform(CFTimeInterval time) const {
  double model = transform_.rotationAngle();
  double shown = presentationValue("transform.rotation.z", time).value_or(model);
  // Exact equality keeps the model transform. Otherwise the difference is added as a rotation: a
  // model angle of 0 shown at π/2 rotates by π/2.
  if (shown == model) return transform_;
  return transform_.rotated(shown - model);
}
