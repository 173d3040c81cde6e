/*
 * Implements scrolling by moving the view's bounds origin, which serves as the content offset,
 * clamped by the content size and insets. Touches become taps, drags that follow the finger, or a
 * Glide that keeps moving the offset after release. Subclasses follow the gesture through
 * trackingDidBegin, trackingDidBecomeDrag, trackingDidTap and trackingDidEnd, and see offset
 * changes through contentOffsetDidChange. Properties are registered for nib loading through
 * NibValues bindings.
 */
#include "platform/uikit/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/NibValues.h"
#include "platform/uikit/UITouch.h"

namespace {
template <class T>
void bindFlag(ClassInfo& c, const char* name, void (T::*set)(bool), bool (T::*get)() const) {
  NibValues::bind<T, bool>(
      c, name, NibValues::simple<bool>(&NibValues::boolean, "a boolean"),
      [set](T& v, const bool& b) { (v.*set)(b); },
      [get](const T& v) -> nlohmann::json { return (v.*get)(); });
}

template <class T>
void bindInsets(ClassInfo& c, const char* name, void (T::*set)(const UIEdgeInsets&),
                UIEdgeInsets (T::*get)() const) {
  NibValues::bind<T, UIEdgeInsets>(
      c, name, NibValues::simple<UIEdgeInsets>(&NibValues::insets, "insets"),
      [set](T& v, const UIEdgeInsets& i) { (v.*set)(i); },
      [get](const T& v) -> nlohmann::json {
        UIEdgeInsets i = (v.*get)();
        return {i.top, i.left, i.bottom, i.right};
      });
}

void registerUIScrollViewProperties(ClassInfo& c) {
  bindFlag<UIScrollView>(c, "scrollEnabled", &UIScrollView::setScrollEnabled,
                         &UIScrollView::isScrollEnabled);
  bindFlag<UIScrollView>(c, "scrollsToTop", &UIScrollView::setScrollsToTop,
                         &UIScrollView::scrollsToTop);
  bindFlag<UIScrollView>(c, "showsVerticalScrollIndicator",
                         &UIScrollView::setShowsVerticalScrollIndicator,
                         &UIScrollView::showsVerticalScrollIndicator);
  bindFlag<UIScrollView>(c, "showsHorizontalScrollIndicator",
                         &UIScrollView::setShowsHorizontalScrollIndicator,
                         &UIScrollView::showsHorizontalScrollIndicator);
  bindFlag<UIScrollView>(c, "alwaysBounceVertical", &UIScrollView::setAlwaysBounceVertical,
                         &UIScrollView::alwaysBounceVertical);
  bindFlag<UIScrollView>(c, "alwaysBounceHorizontal", &UIScrollView::setAlwaysBounceHorizontal,
                         &UIScrollView::alwaysBounceHorizontal);
  bindInsets<UIScrollView>(c, "contentInset", &UIScrollView::setContentInset,
                           &UIScrollView::contentInset);
  bindInsets<UIScrollView>(c, "verticalScrollIndicatorInsets",
                           &UIScrollView::setVerticalScrollIndicatorInsets,
                           &UIScrollView::verticalScrollIndicatorInsets);
  bindInsets<UIScrollView>(c, "horizontalScrollIndicatorInsets",
                           &UIScrollView::setHorizontalScrollIndicatorInsets,
                           &UIScrollView::horizontalScrollIndicatorInsets);
  NibValues::bind<UIScrollView, CGSize>(
      c, "contentSize", NibValues::simple<CGSize>(&NibValues::size, "a size"),
      [](UIScrollView& v, const CGSize& s) { v.setContentSize(s); },
      [](const UIScrollView& v) -> nlohmann::json {
        return {v.contentSize().width, v.contentSize().height};
      });
  NibValues::bind<UIScrollView, CGPoint>(
      c, "contentOffset", NibValues::simple<CGPoint>(&NibValues::point, "a point"),
      [](UIScrollView& v, const CGPoint& p) { v.setContentOffset(p); },
      [](const UIScrollView& v) -> nlohmann::json {
        return {v.contentOffset().x, v.contentOffset().y};
      });
}
}  // namespace

KB_DEFINE_CLASS(UIScrollView, UIView, registerUIScrollViewProperties)

CGPoint UIScrollView::minimumContentOffset() const {
  // The lowest offset brings the top and left insets into view before the content.
  return {-contentInset_.left, -contentInset_.top};
}

CGPoint UIScrollView::maximumContentOffset() const {
  CGSize visible = bounds().size;
  CGPoint min = minimumContentOffset();
  // Example: content height 500, bottom inset 20, view height 400 gives a maximum y of 120;
  // content 300 high gives -80, which is raised to the minimum so the range never inverts.
  return {std::max(min.x, contentSize_.width + contentInset_.right - visible.width),
          std::max(min.y, contentSize_.height + contentInset_.bottom - visible.height)};
}

CGPoint UIScrollView::clamped(CGPoint offset) const {
  CGPoint min = minimumContentOffset();
  CGPoint max = maximumContentOffset();
  // Non-finite coordinates go to the minimum rather than being clamped as NaN.
  if (!std::isfinite(offset.x)) offset.x = min.x;
  if (!std::isfinite(offset.y)) offset.y = min.y;
  return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

void UIScrollView::setContentOffset(const CGPoint& offset, bool animated) {
  (void)animated;
  CGPoint target = clamped(offset);
  CGRect b = bounds();
  // contentOffsetDidChange fires only when the offset really moves.
  if (b.origin == target) return;
  b.origin = target;
  // The offset is the bounds origin, so changing it moves every subview on screen.
  UIView::setBounds(b);
  contentOffsetDidChange();
}

void UIScrollView::setContentSize(const CGSize& size) {
  // Negative sizes count as zero.
  contentSize_ = {std::max(0.0, size.width), std::max(0.0, size.height)};
  // Content that shrank pulls the offset back into range.
  setContentOffset(contentOffset());
}

void UIScrollView::setContentInset(const UIEdgeInsets& insets) {
  contentInset_ = insets;
  // Changed insets re-clamp the offset just as a changed content size does.
  setContentOffset(contentOffset());
}

void UIScrollView::scrollRectToVisible(const CGRect& rect, bool animated) {
  if (rect.isNull()) return;
  CGRect r = rect.standardized();
  CGRect visible = bounds();
  CGPoint offset = visible.origin;
  // For each axis: a rect longer than the view, or starting before it, aligns its start; one
  // running past the end aligns its end; otherwise the offset stays. Example: visible 0 to 400,
  // rect at 450, 100 high: offset 150.
  auto axis = [](CGFloat start, CGFloat length, CGFloat visibleStart, CGFloat visibleLength) {
    if (length >= visibleLength || start < visibleStart) return start;
    if (start + length > visibleStart + visibleLength) return start + length - visibleLength;
    return visibleStart;
  };
  offset.x = axis(r.origin.x, r.size.width, visible.origin.x, visible.size.width);
  offset.y = axis(r.origin.y, r.size.height, visible.origin.y, visible.size.height);
  setContentOffset(offset, animated);
}

bool UIScrollView::canScrollHorizontally() const {
  // alwaysBounceHorizontal lets a drag start even when the content fits.
  return alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
}

bool UIScrollView::canScrollVertically() const {
  return alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
}

CGPoint UIScrollView::touchPoint(const UITouches& touches) const {
  // Points are taken with no view, so the view's own bounds moving as it scrolls does not distort
  // the measured finger motion.
  return touches.empty() ? CGPoint{} : touches.front()->locationInView(nullptr);
}

void UIScrollView::touchesBegan(const UITouches& touches, UIEvent* event) {
  (void)event;
  if (touches.empty()) return;
  // A touch that catches a glide is remembered so its lift is not taken as a tap.
  stoppedGlide_ = glide_.isActive();
  glide_.stop();
  tracking_ = true;
  dragging_ = false;
  wandered_ = false;
  touchStart_ = touchPoint(touches);
  velocity_.reset();
  velocity_.add(touches.front()->timestamp(), touchStart_);
  offsetAtStart_ = contentOffset();
  trackingDidBegin(touches.front()->locationInView(this));
}

void UIScrollView::touchesMoved(const UITouches& touches, UIEvent* event) {
  (void)event;
  if (!tracking_ || touches.empty()) return;
  CGPoint delta = touchPoint(touches) - touchStart_;
  velocity_.add(touches.front()->timestamp(), touchPoint(touches));
  // Any movement past the threshold, even along an axis that cannot scroll, rules out a tap.
  if (std::hypot(delta.x, delta.y) > kDragThreshold) wandered_ = true;
  bool horizontal = canScrollHorizontally();
  bool vertical = canScrollVertically();
  if (!dragging_) {
    // Only motion along scrollable axes counts toward starting a drag, and only while scrolling is
    // enabled.
    CGFloat along = std::hypot(horizontal ? delta.x : 0, vertical ? delta.y : 0);
    if (!scrollEnabled_ || along <= kDragThreshold) return;
    dragging_ = true;
    trackingDidBecomeDrag();
  }
  // The offset follows the finger from where it went down; setContentOffset clamps, so a drag past
  // an edge stops there.
  CGPoint offset = offsetAtStart_;
  if (horizontal) offset.x -= delta.x;
  if (vertical) offset.y -= delta.y;
  setContentOffset(offset);
}

void UIScrollView::touchesEnded(const UITouches& touches, UIEvent* event) {
  (void)event;
  if (!tracking_) return;
  // Worked out before the flags below are reset.
  bool tapped = !dragging_ && !wandered_ && !stoppedGlide_ && !touches.empty();
  bool dragged = dragging_;
  tracking_ = false;
  dragging_ = false;
  if (dragged && !touches.empty()) {
    CFTimeInterval now = touches.front()->timestamp();
    velocity_.add(now, touchPoint(touches));
    CGPoint finger = velocity_.velocity(now);
    // The content moves against the finger, on the axes it scrolls along.
    CGPoint velocity = {canScrollHorizontally() ? -finger.x : 0,
                        canScrollVertically() ? -finger.y : 0};
    // The drag ends for subclasses first; the glide only moves the offset.
    trackingDidEnd();
    // The glide applies deltas and gets back the movement that remained after clamping; it has no
    // completion callback.
    glide_.start(
        velocity,
        [this](const CGPoint& delta) {
          CGPoint before = contentOffset();
          setContentOffset(before + delta);
          return contentOffset() - before;
        },
        nullptr);
    return;
  }
  if (tapped) {
    // A finger that wandered off the view is no tap.
    CGPoint point = touches.front()->locationInView(this);
    if (bounds().contains(point)) {
      trackingDidTap(point);
      return;
    }
  }
  // A wandered touch, a caught glide or a lift outside the view ends the gesture without a tap.
  trackingDidEnd();
}

void UIScrollView::touchesCancelled(const UITouches& touches, UIEvent* event) {
  (void)touches;
  (void)event;
  if (!tracking_) return;
  tracking_ = false;
  dragging_ = false;
  // A cancelled drag ends with no glide.
  trackingDidEnd();
}
