#include "views/PanelTouchGuard.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIView.h"

namespace {
bool onShow(const UIView& view) {
  if (!view.window()) return false;
  for (const UIView* v = &view; v; v = v->superview().get()) {
    if (v->isHidden()) return false;
  }
  return true;
}

bool hasEnded(const UITouch& touch) {
  return touch.phase() == UITouchPhase::ended || touch.phase() == UITouchPhase::cancelled;
}
}  // namespace

bool PanelTouchGuard::swallows(const UIEvent& event,
                               const std::function<bool(const UIView&)>& inPanel) {
  std::shared_ptr<UITouch> touch;
  for (const auto& t : event.allTouches()) {
    if (t->phase() == UITouchPhase::began) touch = t;
  }
  if (!touch) return false;
  const CFTimeInterval now = touch->timestamp();
  std::erase_if(recent_, [now](const std::shared_ptr<UITouch>& t) {
    return hasEnded(*t) && now - t->timestamp() > kDoubleTapTime;
  });
  const CGPoint at = touch->windowLocation();
  for (const auto& earlier : recent_) {
    // A tap that closed its panel: it ended on a view of a panel that is now off screen. The
    // closing came with the lift, whose time the touch keeps.
    if (earlier->phase() != UITouchPhase::ended) continue;
    const auto view = earlier->view();
    if (!view || !inPanel(*view) || onShow(*view)) continue;
    const CGPoint there = earlier->windowLocation();
    if (std::hypot(at.x - there.x, at.y - there.y) <= kDoubleTapDistance) return true;
  }
  recent_.push_back(touch);
  return false;
}
