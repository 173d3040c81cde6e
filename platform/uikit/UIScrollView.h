#pragma once

#include <optional>

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/Momentum.h"
#include "platform/uikit/UIView.h"

// A view that shows a window onto a larger content area. The content offset is the origin of
// the bounds, so the subviews (placed in content coordinates) and their layers move as it
// changes; the renderer needs nothing special.
//
// A finger that moves more than kDragThreshold points drags the content along the axes it can
// scroll on; a finger that lifts within that distance of where it went down is a tap, which
// subclasses hear about. Touches of subviews that do not handle them reach the scroll view
// through the responder chain. The
// offset stays between -contentInset and contentSize + contentInset - bounds size (no bouncing).
// A flick keeps the content gliding after the finger lifts, slowing down on the run loop clock
// until it rests or reaches an edge; a finger that goes down during the glide stops it (and is
// no tap).
class UIScrollView : public UIView {
  KB_DECLARE_CLASS(UIScrollView)

 public:
  static constexpr CGFloat kDragThreshold = 10;

  // Scroll views clip their content to their bounds.
  UIScrollView() { setClipsToBounds(true); }
  explicit UIScrollView(const CGRect& frame) : UIView(frame) { setClipsToBounds(true); }

  CGPoint contentOffset() const { return bounds().origin; }
  // Clamped to the scrollable range. `animated` is accepted for the platform's signature; the
  // offset changes at once.
  void setContentOffset(const CGPoint& offset, bool animated = false);
  CGSize contentSize() const { return contentSize_; }
  void setContentSize(const CGSize& size);
  UIEdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const UIEdgeInsets& insets);
  // The offset range, per axis: from -inset to the far edge (never below the near one).
  CGPoint minimumContentOffset() const;
  CGPoint maximumContentOffset() const;
  // Moves the least distance that brings `rect` (content coordinates) into view; when it is
  // larger than the view, its top-left corner wins.
  void scrollRectToVisible(const CGRect& rect, bool animated = false);

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
  // Stored for the host: there is no status bar to tap here.
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }
  // Scroll indicators are not drawn; their settings are kept.
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
  UIEdgeInsets verticalScrollIndicatorInsets() const { return verticalIndicatorInsets_; }
  void setVerticalScrollIndicatorInsets(const UIEdgeInsets& insets) {
    verticalIndicatorInsets_ = insets;
  }
  UIEdgeInsets horizontalScrollIndicatorInsets() const { return horizontalIndicatorInsets_; }
  void setHorizontalScrollIndicatorInsets(const UIEdgeInsets& insets) {
    horizontalIndicatorInsets_ = insets;
  }
  // Scrolling along an axis whose content fits (the platform's alwaysBounce... settings).
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;

  // A finger is down on the content / it has started moving the content.
  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  // Gliding after a flick.
  bool isDecelerating() const { return glide_.isActive(); }

  void touchesBegan(const UITouches& touches, UIEvent* event) override;
  void touchesMoved(const UITouches& touches, UIEvent* event) override;
  void touchesEnded(const UITouches& touches, UIEvent* event) override;
  void touchesCancelled(const UITouches& touches, UIEvent* event) override;

 protected:
  // After every change of the offset (by a drag or a call).
  virtual void contentOffsetDidChange() {}
  // A finger went down at `point` (content coordinates) / moved far enough to drag / lifted
  // without dragging (a tap) / went away otherwise (cancelled, or the drag ended).
  virtual void trackingDidBegin(const CGPoint& point) { (void)point; }
  virtual void trackingDidBecomeDrag() {}
  virtual void trackingDidTap(const CGPoint& point) { (void)point; }
  virtual void trackingDidEnd() {}

 private:
  CGPoint clamped(CGPoint offset) const;
  CGPoint touchPoint(const UITouches& touches) const;

  CGSize contentSize_;
  UIEdgeInsets contentInset_;
  UIEdgeInsets verticalIndicatorInsets_;
  UIEdgeInsets horizontalIndicatorInsets_;
  bool scrollEnabled_ = true;
  bool scrollsToTop_ = true;
  bool showsVertical_ = true;
  bool showsHorizontal_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;

  bool tracking_ = false;
  bool dragging_ = false;
  // The finger went further than the threshold in any direction: no tap any more.
  bool wandered_ = false;
  // Where the finger went down, in the view's own (screen-fixed) coordinates, and the offset
  // at that moment.
  CGPoint touchStart_;
  CGPoint offsetAtStart_;
  // This touch went down on gliding content: it stops the glide and taps nothing.
  bool stoppedGlide_ = false;
  VelocityTracker velocity_;
  Glide glide_;
};
