#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/quartz/CALayer.h"
#include "platform/quartz/CALayerContent.h"
#include "platform/quartz/CGAffineTransform.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/NSLayoutAnchor.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIResponder.h"

class UIView;
class UIWindow;
class UIGestureRecognizer;
using UIViewPtr = std::shared_ptr<UIView>;
using UIGestureRecognizerPtr = std::shared_ptr<UIGestureRecognizer>;

// A size component a view does not have (e.g. a label's width before it has text).
inline constexpr CGFloat UIViewNoIntrinsicMetric = -1;

using UILayoutPriority = float;
inline constexpr UILayoutPriority UILayoutPriorityRequired = 1000;
inline constexpr UILayoutPriority UILayoutPriorityDefaultHigh = 750;
inline constexpr UILayoutPriority UILayoutPriorityDefaultLow = 250;
inline constexpr UILayoutPriority UILayoutPriorityFittingSizeLevel = 50;

enum class UILayoutConstraintAxis { horizontal = 0, vertical = 1 };

using UIViewAnimationOptions = unsigned;

// A rectangle of the screen with its subviews. Everything a view shows is expressed through its
// layer tree (the view tree mirrors into it): background, corners, shadows, borders, text and
// image content. Geometry lives in the layer, so frame, bounds and center are the layer's.
//
// A superview holds its subviews; a subview holds its superview weakly. Main thread only.
class UIView : public UIResponder {
  KB_DECLARE_CLASS(UIView)

 public:
  UIView();
  explicit UIView(const CGRect& frame);
  // For subclasses whose layer is a CALayer subclass (a shape or gradient layer).
  UIView(const CGRect& frame, CALayerPtr layer);
  ~UIView() override;

  const CALayerPtr& layer() const { return layer_; }

  // Geometry
  CGRect frame() const { return layer_->frame(); }
  virtual void setFrame(const CGRect& frame);
  CGRect bounds() const { return layer_->bounds(); }
  virtual void setBounds(const CGRect& bounds);
  CGPoint center() const { return layer_->position(); }
  void setCenter(const CGPoint& center);
  CGAffineTransform transform() const { return layer_->transform(); }
  void setTransform(const CGAffineTransform& transform);

  // Hierarchy
  UIViewPtr superview() const { return superview_.lock(); }
  const std::vector<UIViewPtr>& subviews() const { return subviews_; }
  void addSubview(const UIViewPtr& view);
  void insertSubviewAtIndex(const UIViewPtr& view, std::size_t index);
  void insertSubviewBelow(const UIViewPtr& view, const UIViewPtr& sibling);
  void insertSubviewAbove(const UIViewPtr& view, const UIViewPtr& sibling);
  void bringSubviewToFront(const UIViewPtr& view);
  void sendSubviewToBack(const UIViewPtr& view);
  void removeFromSuperview();
  bool isDescendantOfView(const UIView* view) const;
  // The window at the top of this view's tree, if the tree has one.
  std::shared_ptr<UIWindow> window() const;
  // The topmost ancestor (this view when it has no superview).
  UIView* rootView();
  // This view or the first descendant (depth first, in subview order) with the tag.
  UIViewPtr viewWithTag(long tag);

  // Hooks around hierarchy changes.
  virtual void willMoveToSuperview(UIView* newSuperview) { (void)newSuperview; }
  virtual void didMoveToSuperview() {}
  virtual void didAddSubview(UIView* subview) { (void)subview; }
  virtual void willRemoveSubview(UIView* subview) { (void)subview; }

  // Appearance
  bool isHidden() const { return layer_->isHidden(); }
  virtual void setHidden(bool hidden);
  CGFloat alpha() const { return layer_->opacity(); }
  void setAlpha(CGFloat alpha);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  const UIColorPtr& backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(const UIColorPtr& color);
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
  UIViewContentMode contentMode() const { return contentMode_; }
  virtual void setContentMode(UIViewContentMode mode) { contentMode_ = mode; }
  // The own tint, else the nearest ancestor's, else the system blue.
  UIColorPtr tintColor() const;
  // None = inherit from the superview.
  void setTintColor(const UIColorPtr& color);
  const UIColorPtr& ownTintColor() const { return tintColor_; }
  // Sent to this view and every descendant that inherits the tint when it changes.
  virtual void tintColorDidChange() {}
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }

  // The current appearance (light or dark) changed: colours are resolved again. Call on the root;
  // it reaches every descendant.
  void traitCollectionDidChangeRecursively();
  virtual void traitCollectionDidChange();

  // Touches and hit testing
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
  // Whether `point` (in this view's coordinates) is inside: by default, inside the bounds.
  virtual bool pointInside(const CGPoint& point, UIEvent* event) const;
  // The deepest visible, interactive descendant (or this view) containing `point`; front-most
  // subviews first. Hidden, transparent (alpha < 0.01) and non-interactive views are skipped
  // with their subviews.
  virtual UIViewPtr hitTest(const CGPoint& point, UIEvent* event);
  std::shared_ptr<UIResponder> nextResponder() const override;
  // A view controller (or other responder) that comes between this view and its superview.
  void setNextResponderOverride(const std::shared_ptr<UIResponder>& responder) {
    nextResponderOverride_ = responder;
  }

  // Coordinate conversion; a null view means window coordinates (the root's, without a window).
  CGPoint convertPointToView(const CGPoint& point, const UIView* view) const;
  CGPoint convertPointFromView(const CGPoint& point, const UIView* view) const;
  CGRect convertRectToView(const CGRect& rect, const UIView* view) const;
  CGRect convertRectFromView(const CGRect& rect, const UIView* view) const;
  CGPoint convertPointToView(const CGPoint& point, const UIViewPtr& view) const {
    return convertPointToView(point, view.get());
  }
  CGPoint convertPointFromView(const CGPoint& point, const UIViewPtr& view) const {
    return convertPointFromView(point, view.get());
  }
  CGRect convertRectToView(const CGRect& rect, const UIViewPtr& view) const {
    return convertRectToView(rect, view.get());
  }
  CGRect convertRectFromView(const CGRect& rect, const UIViewPtr& view) const {
    return convertRectFromView(rect, view.get());
  }

  // Gesture recognisers see the touches of this view and its descendants first.
  void addGestureRecognizer(const UIGestureRecognizerPtr& recognizer);
  void removeGestureRecognizer(const UIGestureRecognizerPtr& recognizer);
  const std::vector<UIGestureRecognizerPtr>& gestureRecognizers() const {
    return gestureRecognizers_;
  }

  // Layout
  // Marks this view for layout; its ancestors learn that a descendant waits, so a pass visits
  // only the branches that have something to do.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // How many times layoutSubviews has been run by layout passes in this process (a pass that
  // finds nothing to do runs none).
  static std::uint64_t layoutSubviewsCount();
  // Lays out this view's tree (from the highest ancestor that also waits for layout) now.
  void layoutIfNeeded();
  // Places the subviews. The base places those under constraints; subclasses call it first.
  virtual void layoutSubviews();
  virtual CGSize sizeThatFits(const CGSize& size) const;
  void sizeToFit();
  virtual CGSize intrinsicContentSize() const;
  // The height the content needs at `width` (multi-line text wraps); the intrinsic height.
  virtual CGFloat intrinsicHeightForWidth(CGFloat width) const;
  // The content changed size: whoever lays this view out does it again.
  void invalidateIntrinsicContentSize();
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizing_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
  UILayoutPriority contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const;
  void setContentHuggingPriority(UILayoutPriority priority, UILayoutConstraintAxis axis);
  UILayoutPriority contentCompressionResistancePriorityForAxis(UILayoutConstraintAxis axis) const;
  void setContentCompressionResistancePriority(UILayoutPriority priority,
                                               UILayoutConstraintAxis axis);
  // Whether this view places `subview` itself (a stack view its arranged subviews), so the
  // constraint solver leaves it alone.
  virtual bool placesSubviewItself(const UIView& subview) const {
    (void)subview;
    return false;
  }
  // Sent by a subview whose hidden state changed.
  virtual void subviewDidChangeHidden(UIView& subview) { (void)subview; }
  // Whether a subview's new intrinsic size can change this view's size or the layout above it
  // (the default). A view that leaves its subviews at their frames answers false: a subview's
  // new content then lays out this view alone, not its ancestors.
  virtual bool layoutDependsOnSubviewSizes() const { return true; }

  // Constraints installed on this view (activation installs on the items' nearest common
  // ancestor).
  const std::vector<NSLayoutConstraintPtr>& constraints() const { return constraints_; }
  void addConstraint(const NSLayoutConstraintPtr& constraint);
  void addConstraints(const std::vector<NSLayoutConstraintPtr>& constraints);
  void removeConstraint(const NSLayoutConstraintPtr& constraint);
  void removeConstraints(const std::vector<NSLayoutConstraintPtr>& constraints);
  // Active constraints whose first or second item is this view.
  std::vector<NSLayoutConstraintPtr> affectingConstraints() const;

  NSLayoutXAxisAnchor leftAnchor() { return {weakSelf(), NSLayoutAttribute::left}; }
  NSLayoutXAxisAnchor rightAnchor() { return {weakSelf(), NSLayoutAttribute::right}; }
  NSLayoutXAxisAnchor leadingAnchor() { return {weakSelf(), NSLayoutAttribute::leading}; }
  NSLayoutXAxisAnchor trailingAnchor() { return {weakSelf(), NSLayoutAttribute::trailing}; }
  NSLayoutXAxisAnchor centerXAnchor() { return {weakSelf(), NSLayoutAttribute::centerX}; }
  NSLayoutYAxisAnchor topAnchor() { return {weakSelf(), NSLayoutAttribute::top}; }
  NSLayoutYAxisAnchor bottomAnchor() { return {weakSelf(), NSLayoutAttribute::bottom}; }
  NSLayoutYAxisAnchor centerYAnchor() { return {weakSelf(), NSLayoutAttribute::centerY}; }
  NSLayoutDimension widthAnchor() { return {weakSelf(), NSLayoutAttribute::width}; }
  NSLayoutDimension heightAnchor() { return {weakSelf(), NSLayoutAttribute::height}; }

  // Animation. The block's changes apply at once (alpha changes are also recorded on the layer
  // as an opacity animation the renderer plays); the completion runs on the main queue after
  // delay + duration with finished = true.
  using AnimationBlock = std::function<void()>;
  using CompletionBlock = std::function<void(bool finished)>;
  static void animateWithDuration(TimeInterval duration, const AnimationBlock& animations);
  static void animateWithDuration(TimeInterval duration, const AnimationBlock& animations,
                                  const CompletionBlock& completion);
  static void animateWithDuration(TimeInterval duration, TimeInterval delay,
                                  UIViewAnimationOptions options, const AnimationBlock& animations,
                                  const CompletionBlock& completion);
  static void performWithoutAnimation(const AnimationBlock& actions);
  // The duration of the innermost running animation block, if inside one.
  static std::optional<TimeInterval> currentAnimationDuration();

 protected:
  // Pushes the resolved background colour into the layer (also on appearance changes).
  virtual void applyBackgroundColor();
  std::weak_ptr<UIView> weakSelf() { return std::static_pointer_cast<UIView>(shared_from_this()); }
  // Rounds a measured length up to the screen's pixel grid, as the platform reports sizes.
  static CGFloat roundUpToPixel(CGFloat value);

 private:
  friend class NSLayoutConstraint;
  friend class LayoutEngine;

  void attachSubview(const UIViewPtr& view, std::optional<std::size_t> index,
                     const CALayer* layerBelow);
  void detachFromSuperview();
  void removeConstraintsCrossing(UIView& removedRoot);
  void collectDescendants(std::vector<UIView*>& out);
  void layoutSubtreeIfNeeded();
  void setNeedsLayoutUpward();
  void markAncestorsForDescendantLayout();
  void registerAffectingConstraint(const NSLayoutConstraintPtr& constraint);
  void unregisterAffectingConstraint(const NSLayoutConstraint* constraint);
  void propagateTintChange();

  CALayerPtr layer_;
  std::weak_ptr<UIView> superview_;
  std::vector<UIViewPtr> subviews_;
  std::weak_ptr<UIResponder> nextResponderOverride_;
  UIColorPtr backgroundColor_;
  UIColorPtr tintColor_;
  UIViewContentMode contentMode_ = UIViewContentMode::scaleToFill;
  long tag_ = 0;
  bool opaque_ = true;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool needsLayout_ = true;
  // This view's subtree has a view that waits for layout (set on every ancestor of one).
  bool descendantNeedsLayout_ = false;
  bool translatesAutoresizing_ = true;
  UILayoutPriority hugging_[2] = {UILayoutPriorityDefaultLow, UILayoutPriorityDefaultLow};
  UILayoutPriority compression_[2] = {UILayoutPriorityDefaultHigh, UILayoutPriorityDefaultHigh};
  std::vector<UIGestureRecognizerPtr> gestureRecognizers_;
  std::vector<NSLayoutConstraintPtr> constraints_;
  std::vector<std::weak_ptr<NSLayoutConstraint>> affecting_;
  // Counts invalidateIntrinsicContentSize calls.
  std::uint64_t intrinsicGeneration_ = 0;
  // What the last constraint solve of the subviews started from and gave (LayoutEngine), and
  // what it reported; an unchanged start is not solved again.
  std::vector<double> solvedLayout_;
  std::vector<std::string> solvedLayoutReports_;
};
