/*
 * Builds the view tree on top of the layer tree. Each subview's layer is placed among the
 * superview's sublayers in the same order as subviews_, and geometry reads and writes go straight
 * to the layer. Hierarchy changes run the move hooks, deactivate constraints that would reach
 * across a removed subtree, and report layout and tint changes. Layout is flag-driven:
 * setNeedsLayout marks a view and flags every ancestor, and layoutIfNeeded walks only the flagged
 * branches from the highest waiting ancestor. Animation blocks push a context onto a file-wide
 * stack, and setAlpha reads that stack to record an opacity animation.
 */
#include "platform/uikit/UIView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "platform/foundation/DispatchQueue.h"
#include "platform/quartz/CABasicAnimation.h"
#include "platform/quartz/CAMediaTiming.h"
#include "platform/uikit/LayoutEngine.h"
#include "platform/uikit/NibValues.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

namespace {
// Registers a nib boolean property parsed by NibValues::boolean, passing a getter that returns the
// current value as JSON, as the colour bindings below do not.
template <class T>
void bindBool(ClassInfo& c, const char* name, void (T::*set)(bool), bool (T::*get)() const) {
  NibValues::bind<T, bool>(
      c, name, NibValues::simple<bool>(&NibValues::boolean, "a boolean"),
      [set](T& v, const bool& b) { (v.*set)(b); },
      [get](const T& v) -> nlohmann::json { return (v.*get)(); });
}

// One entry of the animation stack: the block's duration and delay, with enabled false for
// performWithoutAnimation.
struct AnimationContext {
  TimeInterval duration;
  TimeInterval delay;
  bool enabled;
};
// Main thread only, like every view.
std::uint64_t layoutSubviewsRuns = 0;

// The back of the vector is the innermost running block; a function-local static, so it exists on
// first use.
std::vector<AnimationContext>& animationStack() {
  static std::vector<AnimationContext> stack;
  return stack;
}
}  // namespace

namespace {
// Nib keys bound for UIView; colours, contentMode, frame and layer.cornerRadius get no getter,
// unlike the booleans, alpha and tag.
void registerUIViewProperties(ClassInfo& c) {
  NibValues::bind<UIView, UIColorPtr>(
      c, "backgroundColor",
      [](const nlohmann::json& v, std::string& e) { return NibValues::color(v, e); },
      [](UIView& v, const UIColorPtr& color) { v.setBackgroundColor(color); });
  NibValues::bind<UIView, UIColorPtr>(
      c, "tintColor",
      [](const nlohmann::json& v, std::string& e) { return NibValues::color(v, e); },
      [](UIView& v, const UIColorPtr& color) { v.setTintColor(color); });
  bindBool<UIView>(c, "hidden", &UIView::setHidden, &UIView::isHidden);
  bindBool<UIView>(c, "userInteractionEnabled", &UIView::setUserInteractionEnabled,
                   &UIView::isUserInteractionEnabled);
  bindBool<UIView>(c, "clipsToBounds", &UIView::setClipsToBounds, &UIView::clipsToBounds);
  bindBool<UIView>(c, "opaque", &UIView::setOpaque, &UIView::isOpaque);
  bindBool<UIView>(c, "multipleTouchEnabled", &UIView::setMultipleTouchEnabled,
                   &UIView::isMultipleTouchEnabled);
  bindBool<UIView>(c, "translatesAutoresizingMaskIntoConstraints",
                   &UIView::setTranslatesAutoresizingMaskIntoConstraints,
                   &UIView::translatesAutoresizingMaskIntoConstraints);
  NibValues::bind<UIView, double>(
      c, "alpha", NibValues::simple<double>(&NibValues::number, "a number"),
      [](UIView& v, const double& a) { v.setAlpha(a); },
      [](const UIView& v) -> nlohmann::json { return v.alpha(); });
  // The nib number is truncated by static_cast, so 3.7 becomes tag 3.
  NibValues::bind<UIView, double>(
      c, "tag", NibValues::simple<double>(&NibValues::number, "a number"),
      [](UIView& v, const double& t) { v.setTag(static_cast<long>(t)); },
      [](const UIView& v) -> nlohmann::json { return v.tag(); });
  NibValues::bind<UIView, UIViewContentMode>(
      c, "contentMode",
      NibValues::simple<UIViewContentMode>(&NibValues::contentMode, "a content mode"),
      [](UIView& v, const UIViewContentMode& m) { v.setContentMode(m); });
  NibValues::bind<UIView, CGRect>(c, "frame",
                                  NibValues::simple<CGRect>(&NibValues::rect, "a rectangle"),
                                  [](UIView& v, const CGRect& r) { v.setFrame(r); });
  // A dotted key: the value goes to the view's layer, not to the view.
  NibValues::bind<UIView, double>(
      c, "layer.cornerRadius", NibValues::simple<double>(&NibValues::number, "a number"),
      [](UIView& v, const double& r) { v.layer()->setCornerRadius(r); });
}
}  // namespace

KB_DEFINE_CLASS(UIView, UIResponder, registerUIViewProperties)

UIView::UIView() : UIView(CGRect{}, nullptr) {}

UIView::UIView(const CGRect& frame) : UIView(frame, nullptr) {}

// A null layer is replaced by a new CALayer::layer(), so layer_ is never null after construction
// and every geometry accessor can dereference it.
UIView::UIView(const CGRect& frame, CALayerPtr layer)
    : layer_(layer ? std::move(layer) : CALayer::layer()) {
  layer_->setFrame(frame);
}

UIView::~UIView() {
  // Subviews that something else still owns are left with no superview.
  for (auto& sub : subviews_) sub->superview_.reset();
}

// Geometry

void UIView::setFrame(const CGRect& frame) {
  // Layout is requested only when the bounds size changes; a move to a new origin with the same
  // size leaves needsLayout_ untouched.
  CGSize old = layer_->bounds().size;
  layer_->setFrame(frame);
  if (!layer_->bounds().size.isEqual(old)) setNeedsLayout();
}

void UIView::setBounds(const CGRect& bounds) {
  CGSize old = layer_->bounds().size;
  layer_->setBounds(bounds);
  if (!layer_->bounds().size.isEqual(old)) setNeedsLayout();
}

void UIView::setCenter(const CGPoint& center) {
  // Center is the layer's position; no layout is requested because the size cannot change.
  layer_->setPosition(center);
}

void UIView::setTransform(const CGAffineTransform& transform) {
  layer_->setTransform(transform);
}

// Hierarchy

void UIView::addSubview(const UIViewPtr& view) {
  attachSubview(view, std::nullopt, nullptr);
}

void UIView::insertSubviewAtIndex(const UIViewPtr& view, std::size_t index) {
  attachSubview(view, index, nullptr);
}

void UIView::insertSubviewBelow(const UIViewPtr& view, const UIViewPtr& sibling) {
  // A null sibling, one under another superview, or the view given as its own sibling falls back
  // to adding at the front.
  if (!sibling || sibling->superview().get() != this || sibling == view) {
    addSubview(view);
    return;
  }
  // keep holds the view alive while it is detached, in case the subviews_ entry was its last
  // owner.
  UIViewPtr keep = view;
  // Detaching first takes the view out of subviews_, so the sibling index found next is counted
  // after the removal. For example, with [A, V, B] and sibling B, V leaves, B sits at 1, and V
  // goes back at 1, below B. The view is then parentless, so attachSubview takes its full path and
  // runs the move hooks.
  if (view && view->superview().get() == this) view->detachFromSuperview();
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  attachSubview(view, static_cast<std::size_t>(it - subviews_.begin()), nullptr);
}

void UIView::insertSubviewAbove(const UIViewPtr& view, const UIViewPtr& sibling) {
  if (!sibling || sibling->superview().get() != this || sibling == view) {
    addSubview(view);
    return;
  }
  UIViewPtr keep = view;
  if (view && view->superview().get() == this) view->detachFromSuperview();
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // +1 puts it just after the sibling in subviews_, which is above it.
  attachSubview(view, static_cast<std::size_t>(it - subviews_.begin()) + 1, nullptr);
}

void UIView::bringSubviewToFront(const UIViewPtr& view) {
  // Re-adding a current subview takes attachSubview's same-superview path, which moves it to the
  // end (frontmost) without the move hooks.
  if (!view || view->superview().get() != this) return;
  addSubview(view);
}

void UIView::sendSubviewToBack(const UIViewPtr& view) {
  if (!view || view->superview().get() != this) return;
  // The same-superview path with index 0 makes it the first subview, behind all others.
  insertSubviewAtIndex(view, 0);
}

void UIView::attachSubview(const UIViewPtr& view, std::optional<std::size_t> index,
                           const CALayer*) {
  // A null view or this view itself is ignored silently. An ancestor of this view is reported on
  // stderr and ignored, because adding it would make the tree a cycle.
  if (!view || view.get() == this) return;
  if (isDescendantOfView(view.get())) {
    std::fprintf(stderr, "UIView: cannot add %s to its own subview %s; ignored\n",
                 view->className().c_str(), className().c_str());
    return;
  }
  // keep holds the view across the erase below, which may drop subviews_'s only reference.
  UIViewPtr keep = view;
  if (view->superview().get() == this) {
    // Moving within the same superview keeps constraints and skips the move hooks.
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), view));
    // The index is clamped to the list after the erase; nullopt means the end, the frontmost
    // position.
    std::size_t i = std::min(index.value_or(subviews_.size()), subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(i), view);
    // The layer goes below the layer of the subview that now follows it, so sublayer order matches
    // subview order; with no follower it is appended.
    if (i + 1 < subviews_.size()) {
      layer_->insertSublayerBelow(view->layer_, subviews_[i + 1]->layer_.get());
    } else {
      layer_->addSublayer(view->layer_);
    }
    setNeedsLayout();
    return;
  }
  // A view under another superview is removed there first, which runs that side's hooks and
  // deactivates its crossing constraints.
  if (view->superview()) view->removeFromSuperview();
  view->willMoveToSuperview(this);
  std::size_t i = std::min(index.value_or(subviews_.size()), subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(i), view);
  if (i + 1 < subviews_.size()) {
    layer_->insertSublayerBelow(view->layer_, subviews_[i + 1]->layer_.get());
  } else {
    layer_->addSublayer(view->layer_);
  }
  // The superview link is set before didMoveToSuperview, so the hook already sees the new parent.
  view->superview_ = weakSelf();
  // Each layer's delegate is its own view, for the parent as well as the child.
  layer_->setDelegate(shared_from_this());
  view->layer_->setDelegate(view);
  view->didMoveToSuperview();
  didAddSubview(view.get());
  setNeedsLayout();
  // setNeedsLayout above flags only this view's ancestors; a subview that already waits, or has
  // waiting descendants, must flag its new chain, or no pass would descend into it.
  if (view->needsLayout_ || view->descendantNeedsLayout_) view->markAncestorsForDescendantLayout();
  // A subview that inherits its tint now inherits along a new chain, so it and its inheriting
  // descendants are told.
  if (!view->tintColor_) view->propagateTintChange();
}

void UIView::removeFromSuperview() {
  auto parent = superview();
  if (!parent) return;
  // Holds this view alive, since the parent's subviews_ entry may be its last owner.
  UIViewPtr keep = std::static_pointer_cast<UIView>(shared_from_this());
  parent->willRemoveSubview(this);
  willMoveToSuperview(nullptr);
  // Constraints linking this subtree to views outside it are deactivated; constraints wholly
  // inside the subtree survive the removal.
  removeConstraintsCrossing(*this);
  detachFromSuperview();
  // didMoveToSuperview runs after the unlink, so the hook sees no superview.
  didMoveToSuperview();
  parent->setNeedsLayout();
  if (!tintColor_) propagateTintChange();
}

// Unlinks without hooks or constraint changes; the insert methods use it before reattaching the
// view at once.
void UIView::detachFromSuperview() {
  auto parent = superview();
  if (!parent) return;
  auto& list = parent->subviews_;
  auto it = std::find_if(list.begin(), list.end(),
                         [this](const UIViewPtr& v) { return v.get() == this; });
  // keep postpones the release of the erased entry to the end of the function, so this view stays
  // alive while its layer and superview_ are cleared.
  UIViewPtr keep;
  if (it != list.end()) {
    keep = *it;
    list.erase(it);
  }
  layer_->removeFromSuperlayer();
  superview_.reset();
}

void UIView::collectDescendants(std::vector<UIView*>& out) {
  out.push_back(this);
  for (auto& s : subviews_) s->collectDescendants(out);
}

// A constraint crosses when its first item is outside the subtree, or when it has a second item
// that is outside. A one-item constraint, such as a fixed width, stays when its first item is
// inside. Crossing constraints are collected during the scan and deactivated only after it.
void UIView::removeConstraintsCrossing(UIView& removedRoot) {
  std::vector<UIView*> inside;
  removedRoot.collectDescendants(inside);
  std::set<const UIView*> set(inside.begin(), inside.end());
  std::vector<NSLayoutConstraintPtr> crossing;
  for (UIView* v : inside) {
    for (auto& c : v->affectingConstraints()) {
      auto f = c->firstItem();
      auto s = c->secondItem();
      bool fIn = f && set.count(f.get());
      bool sIn = !c->hasSecondItem() || (s && set.count(s.get()));
      if (!fIn || !sIn) crossing.push_back(c);
    }
  }
  for (auto& c : crossing) c->setActive(false);
}

// The walk starts at this view, so a view counts as a descendant of itself.
bool UIView::isDescendantOfView(const UIView* view) const {
  if (!view) return false;
  for (const UIView* v = this; v; v = v->superview_.lock().get()) {
    if (v == view) return true;
  }
  return false;
}

// Climbs to the root and returns it only if it is a UIWindow; a tree with no window gives null.
std::shared_ptr<UIWindow> UIView::window() const {
  const UIView* v = this;
  while (auto s = v->superview_.lock()) v = s.get();
  auto* w = dynamic_cast<const UIWindow*>(v);
  if (!w) return nullptr;
  return std::static_pointer_cast<UIWindow>(const_cast<UIWindow*>(w)->shared_from_this());
}

UIView* UIView::rootView() {
  UIView* v = this;
  while (auto s = v->superview()) v = s.get();
  return v;
}

UIViewPtr UIView::viewWithTag(long tag) {
  // Pre-order depth first: this view is checked before its subviews, and the first match in
  // subview order wins. Since tags default to 0, tag 0 matches the first untagged view.
  if (tag_ == tag) return std::static_pointer_cast<UIView>(shared_from_this());
  for (auto& s : subviews_) {
    if (auto found = s->viewWithTag(tag)) return found;
  }
  return nullptr;
}

// Appearance

void UIView::setHidden(bool hidden) {
  // Returns early when unchanged, so subviewDidChangeHidden fires only on a real change.
  if (hidden == layer_->isHidden()) return;
  layer_->setHidden(hidden);
  if (auto s = superview()) s->subviewDidChangeHidden(*this);
}

void UIView::setAlpha(CGFloat alpha) {
  // Clamped to [0, 1]; for example, 1.5 is stored as 1.
  alpha = std::clamp(alpha, 0.0, 1.0);
  float old = layer_->opacity();
  auto& stack = animationStack();
  // Animates only inside an enabled block with positive duration and a change above 1e-6. The
  // opacity below is set at once either way; the animation only records the transition.
  if (!stack.empty() && stack.back().enabled && std::fabs(old - alpha) > 1e-6 &&
      stack.back().duration > 0) {
    auto anim = CABasicAnimation::animationWithKeyPath("opacity");
    anim->fromValue = old;
    anim->toValue = alpha;
    anim->duration = stack.back().duration;
    if (stack.back().delay > 0) {
      anim->beginTime = CACurrentMediaTime() + stack.back().delay;
      // With a delay, backwards fill shows fromValue until the animation begins, so the view does
      // not jump to the new alpha early.
      anim->fillMode = CAFillMode::backwards;
    }
    layer_->addAnimation(anim, "opacity");
  }
  layer_->setOpacity(static_cast<float>(alpha));
}

void UIView::setBackgroundColor(const UIColorPtr& color) {
  backgroundColor_ = color;
  applyBackgroundColor();
}

void UIView::applyBackgroundColor() {
  // A null colour clears the layer background; traitCollectionDidChange calls this again to push
  // the colour anew.
  layer_->setBackgroundColor(backgroundColor_ ? std::optional(backgroundColor_->cgColor())
                                              : std::nullopt);
}

UIColorPtr UIView::tintColor() const {
  // The nearest own tint up the superview chain wins; with none anywhere, the system blue.
  for (const UIView* v = this; v; v = v->superview_.lock().get()) {
    if (v->tintColor_) return v->tintColor_;
  }
  return UIColor::systemBlueColor();
}

void UIView::setTintColor(const UIColorPtr& color) {
  // Setting an equal colour returns early, so repeated sets send no tintColorDidChange.
  if (UIColorEqual(color, tintColor_)) return;
  tintColor_ = color;
  propagateTintChange();
}

void UIView::propagateTintChange() {
  tintColorDidChange();
  for (auto& s : subviews_) {
    // A subview with its own tint is skipped with its whole subtree, because its descendants
    // inherit from it and see no change.
    if (!s->tintColor_) s->propagateTintChange();
  }
}

void UIView::traitCollectionDidChangeRecursively() {
  traitCollectionDidChange();
  // Iterates a copy, so a callback that adds or removes subviews does not invalidate the loop.
  auto subs = subviews_;
  for (auto& s : subs) s->traitCollectionDidChangeRecursively();
}

void UIView::traitCollectionDidChange() {
  applyBackgroundColor();
  tintColorDidChange();
}

// Touches

bool UIView::pointInside(const CGPoint& point, UIEvent*) const {
  return bounds().contains(point);
}

UIViewPtr UIView::hitTest(const CGPoint& point, UIEvent* event) {
  // A hidden, non-interactive or nearly transparent view takes its whole subtree out of hit
  // testing. Because pointInside is checked before the subviews, subviews outside this view's
  // bounds are never hit.
  if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
  if (!pointInside(point, event)) return nullptr;
  // A copy, so hitTest overrides that change the hierarchy do not invalidate the iteration.
  auto subs = subviews_;
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    // The point is converted into each subview's coordinates through the layers. The last subview
    // is frontmost, so it is tried first.
    CGPoint p = (*it)->layer_->convertPointFromLayer(point, layer_.get());
    if (auto hit = (*it)->hitTest(p, event)) return hit;
  }
  // No subview took the point, so this view is the hit.
  return std::static_pointer_cast<UIView>(shared_from_this());
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
  // An override, such as a view controller, comes first; it is held weakly, so once it is released
  // the superview is next again.
  if (auto r = nextResponderOverride_.lock()) return r;
  return superview();
}

CGPoint UIView::convertPointToView(const CGPoint& point, const UIView* view) const {
  // A null view passes a null layer to the layer conversion, which the header defines as window
  // (root) coordinates.
  return layer_->convertPointToLayer(point, view ? view->layer_.get() : nullptr);
}

CGPoint UIView::convertPointFromView(const CGPoint& point, const UIView* view) const {
  return layer_->convertPointFromLayer(point, view ? view->layer_.get() : nullptr);
}

CGRect UIView::convertRectToView(const CGRect& rect, const UIView* view) const {
  return layer_->convertRectToLayer(rect, view ? view->layer_.get() : nullptr);
}

CGRect UIView::convertRectFromView(const CGRect& rect, const UIView* view) const {
  return layer_->convertRectFromLayer(rect, view ? view->layer_.get() : nullptr);
}

void UIView::addGestureRecognizer(const UIGestureRecognizerPtr& recognizer) {
  if (!recognizer) return;
  // A recogniser belongs to one view at a time: it is taken from any other view first, and adding
  // it twice here is a no-op.
  if (auto old = recognizer->view(); old && old.get() != this)
    old->removeGestureRecognizer(recognizer);
  if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) !=
      gestureRecognizers_.end())
    return;
  gestureRecognizers_.push_back(recognizer);
  recognizer->setView(std::static_pointer_cast<UIView>(shared_from_this()));
}

void UIView::removeGestureRecognizer(const UIGestureRecognizerPtr& recognizer) {
  auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
  if (it == gestureRecognizers_.end()) return;
  gestureRecognizers_.erase(it);
  // Cleared only after the erase, and only if this view held the recogniser.
  recognizer->setView(nullptr);
}

// Layout

void UIView::setNeedsLayout() {
  needsLayout_ = true;
  markAncestorsForDescendantLayout();
}

void UIView::markAncestorsForDescendantLayout() {
  // Always up to the root: a pass clears the flags top down, so a flag met on the way up does
  // not prove that the ancestors above it are marked.
  for (auto s = superview_.lock(); s; s = s->superview_.lock()) s->descendantNeedsLayout_ = true;
}

// Starts from the highest contiguous waiting ancestor, climbing while the superview also needs
// layout, so a parent that must lay out runs before this view's layoutSubviews.
void UIView::layoutIfNeeded() {
  UIView* top = this;
  while (auto s = top->superview()) {
    if (!s->needsLayout_) break;
    top = s.get();
  }
  // Holds the top view alive through the pass, since a layoutSubviews may remove it from its tree.
  UIViewPtr keep = std::static_pointer_cast<UIView>(top->shared_from_this());
  LayoutEngine::beginPass();
  // A layoutSubviews may invalidate what an earlier one placed; settle in a few rounds.
  for (int round = 0; round < 4; ++round) {
    if (!top->needsLayout_ && !top->descendantNeedsLayout_) break;
    top->layoutSubtreeIfNeeded();
  }
  LayoutEngine::endPass();
}

void UIView::layoutSubtreeIfNeeded() {
  // The flag is cleared before layoutSubviews runs, so a layoutSubviews that calls setNeedsLayout
  // on this view re-marks it for the next round instead of losing the mark.
  if (needsLayout_) {
    needsLayout_ = false;
    ++layoutSubviewsRuns;
    layoutSubviews();
  }
  if (!descendantNeedsLayout_) return;
  // Cleared before the children are visited; a child that is invalidated again during the walk
  // sets it anew.
  descendantNeedsLayout_ = false;
  auto subs = subviews_;
  for (auto& s : subs) {
    // Only flagged children are visited, so untouched branches cost nothing.
    if (s->needsLayout_ || s->descendantNeedsLayout_) s->layoutSubtreeIfNeeded();
  }
}

std::uint64_t UIView::layoutSubviewsCount() {
  return layoutSubviewsRuns;
}

void UIView::layoutSubviews() {
  // The base only applies constraints through LayoutEngine; subclasses place frames after calling
  // it.
  LayoutEngine::layoutConstrainedSubviews(*this);
}

void UIView::setNeedsLayoutUpward() {
  // Unlike setNeedsLayout, every ancestor gets needsLayout_ itself, so each runs its own
  // layoutSubviews; used when a change can resize ancestors.
  for (UIView* v = this; v; v = v->superview_.lock().get()) v->needsLayout_ = true;
  markAncestorsForDescendantLayout();
}

CGSize UIView::sizeThatFits(const CGSize&) const {
  // The base keeps its current size, so sizeToFit leaves a plain view unchanged.
  return bounds().size;
}

void UIView::sizeToFit() {
  CGRect f = frame();
  f.size = sizeThatFits(f.size);
  setFrame(f);
}

CGSize UIView::intrinsicContentSize() const {
  // Both components are -1, meaning no intrinsic size on either axis.
  return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
}

CGFloat UIView::intrinsicHeightForWidth(CGFloat) const {
  return intrinsicContentSize().height;
}

void UIView::invalidateIntrinsicContentSize() {
  ++intrinsicGeneration_;
  setNeedsLayout();
  if (auto s = superview()) {
    // The superview lays out again in every case. When its layout depends on subview sizes, every
    // ancestor does too, because the superview's own size may change.
    if (s->layoutDependsOnSubviewSizes())
      s->setNeedsLayoutUpward();
    else
      s->setNeedsLayout();
  }
}

void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
  // Returns early when unchanged; a change makes every ancestor lay out again.
  if (translates == translatesAutoresizing_) return;
  translatesAutoresizing_ = translates;
  if (auto s = superview()) s->setNeedsLayoutUpward();
}

UILayoutPriority UIView::contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const {
  // Axis enum values 0 and 1 index the two-entry priority arrays.
  return hugging_[static_cast<int>(axis)];
}

void UIView::setContentHuggingPriority(UILayoutPriority priority, UILayoutConstraintAxis axis) {
  hugging_[static_cast<int>(axis)] = priority;
}

UILayoutPriority UIView::contentCompressionResistancePriorityForAxis(
    UILayoutConstraintAxis axis) const {
  return compression_[static_cast<int>(axis)];
}

void UIView::setContentCompressionResistancePriority(UILayoutPriority priority,
                                                     UILayoutConstraintAxis axis) {
  compression_[static_cast<int>(axis)] = priority;
}

void UIView::addConstraint(const NSLayoutConstraintPtr& constraint) {
  if (!constraint) return;
  // Activation installs the constraint on the items' nearest common ancestor. If the constraint is
  // still inactive afterwards, nothing is installed. Otherwise it moves here, out of the list of
  // the view it was installed on.
  if (!constraint->isActive()) constraint->setActive(true);
  if (!constraint->isActive()) return;
  auto on = constraint->installedOn_.lock();
  // Already installed here: returns early, so the constraint is never listed twice.
  if (on.get() == this) return;
  if (on) {
    auto& list = on->constraints_;
    list.erase(std::remove(list.begin(), list.end(), constraint), list.end());
  }
  constraints_.push_back(constraint);
  constraint->installedOn_ = weakSelf();
}

void UIView::addConstraints(const std::vector<NSLayoutConstraintPtr>& constraints) {
  for (const auto& c : constraints) addConstraint(c);
}

void UIView::removeConstraint(const NSLayoutConstraintPtr& constraint) {
  // Only a constraint installed on this view is affected, and removing it means deactivating it.
  if (!constraint || constraint->installedOn_.lock().get() != this) return;
  constraint->setActive(false);
}

void UIView::removeConstraints(const std::vector<NSLayoutConstraintPtr>& constraints) {
  for (const auto& c : constraints) removeConstraint(c);
}

std::vector<NSLayoutConstraintPtr> UIView::affectingConstraints() const {
  std::vector<NSLayoutConstraintPtr> out;
  for (const auto& w : affecting_) {
    // Expired and inactive entries are skipped, so only live, active constraints are returned.
    if (auto c = w.lock(); c && c->isActive()) out.push_back(std::move(c));
  }
  return out;
}

void UIView::registerAffectingConstraint(const NSLayoutConstraintPtr& constraint) {
  // Expired entries are pruned on every registration, so dead pointers do not pile up.
  affecting_.erase(std::remove_if(affecting_.begin(), affecting_.end(),
                                  [](const auto& w) { return w.expired(); }),
                   affecting_.end());
  affecting_.push_back(constraint);
}

void UIView::unregisterAffectingConstraint(const NSLayoutConstraint* constraint) {
  affecting_.erase(std::remove_if(affecting_.begin(), affecting_.end(),
                                  [constraint](const auto& w) {
                                    auto c = w.lock();
                                    // The same pass also drops any expired entries.
                                    return !c || c.get() == constraint;
                                  }),
                   affecting_.end());
}

CGFloat UIView::roundUpToPixel(CGFloat value) {
  CGFloat scale = UIScreen::mainScreen()->scale();
  // The 1e-6 stops a value already on the grid from being pushed one pixel up by float error. At
  // scale 2, 10.5 gives ceil(21 - 1e-6) = 21, so 10.5; 10.6 gives ceil(21.2) = 22, so 11.
  return std::ceil(value * scale - 1e-6) / scale;
}

// Animation

void UIView::animateWithDuration(TimeInterval duration, const AnimationBlock& animations) {
  animateWithDuration(duration, 0, 0, animations, nullptr);
}

void UIView::animateWithDuration(TimeInterval duration, const AnimationBlock& animations,
                                 const CompletionBlock& completion) {
  animateWithDuration(duration, 0, 0, animations, completion);
}

void UIView::animateWithDuration(TimeInterval duration, TimeInterval delay, UIViewAnimationOptions,
                                 const AnimationBlock& animations,
                                 const CompletionBlock& completion) {
  // Negative duration or delay is clamped to 0.
  duration = std::max(0.0, duration);
  delay = std::max(0.0, delay);
  // The block runs synchronously with this context on top of the stack; a nested block pushes its
  // own, and setAlpha uses the innermost one.
  animationStack().push_back({duration, delay, true});
  if (animations) animations();
  animationStack().pop_back();
  if (!completion) return;
  // The completion always receives finished = true.
  auto done = [completion] { completion(true); };
  // Scheduled after delay + duration; with a zero total it is still queued on the main queue, not
  // called directly.
  if (duration + delay > 0) {
    DispatchQueue::main().asyncAfter(DispatchTime::now() + (duration + delay), done);
  } else {
    DispatchQueue::main().async(done);
  }
}

void UIView::performWithoutAnimation(const AnimationBlock& actions) {
  // A disabled context: setAlpha inside sets opacity with no animation, even when an outer
  // animation block is running.
  animationStack().push_back({0, 0, false});
  if (actions) actions();
  animationStack().pop_back();
}

std::optional<TimeInterval> UIView::currentAnimationDuration() {
  const auto& stack = animationStack();
  // A performWithoutAnimation context on top reports no duration, even inside an outer animation
  // block.
  if (stack.empty() || !stack.back().enabled) return std::nullopt;
  return stack.back().duration;
}
