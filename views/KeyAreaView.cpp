/*
 * Makes a key area forgiving: a touch that lands on no key goes to the nearest touchable key,
 * measured from the point to each key's frame in this view. Keys are buttons whose tag is a valid
 * KeyType raw value, found by walking all subviews; the subviews of a button are not searched.
 * requiredHeight works out the area's height from its vertical stack of rows, that stack's
 * constraint margins and rowGap. rowGap is 8 on screens wider than 450 points and 11 otherwise.
 */
#include "views/KeyAreaView.h"

#include <cmath>
#include <limits>

#include "keyboard/KeyType.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIStackView.h"

KB_DEFINE_CLASS(KeyAreaView, UIView, [](ClassInfo&) {})

namespace {
constexpr CGFloat kRowGap = 11;
constexpr CGFloat kWideScreenRowGap = 8;
constexpr CGFloat kWideScreenWidth = 450;

bool isKey(const UIButton& button) {
  return KeyType::fromRawValue(static_cast<int>(button.tag())).has_value();
}

// Whether the view and every ancestor up to `area` can be touched.
bool touchable(const UIView& view, const UIView& area) {
  // Stops at `area`. A view that is hidden, not interactive or has an alpha under 0.01 makes the
  // key untouchable.
  for (const UIView* v = &view; v && v != &area; v = v->superview().get()) {
    if (v->isHidden() || !v->isUserInteractionEnabled() || v->alpha() < 0.01) return false;
  }
  return true;
}

void collectKeys(const UIView& view, const UIView& area,
                 std::vector<std::shared_ptr<UIButton>>& keys) {
  for (const auto& sub : view.subviews()) {
    if (auto button = std::dynamic_pointer_cast<UIButton>(sub)) {
      if (isKey(*button) && touchable(*button, area)) keys.push_back(button);
      continue;
    }
    collectKeys(*sub, area, keys);
  }
}

CGFloat distanceToRect(const CGPoint& p, const CGRect& r) {
  // Each gap is 0 when the point lies inside the rectangle on that axis. For example, the point
  // (5,5) and a rectangle spanning x 10..20 and y 0..10 give dx 5, dy 0 and a distance of 5.
  const CGFloat dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
  const CGFloat dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
  return std::hypot(dx, dy);
}
}  // namespace

CGFloat KeyAreaView::rowGap() {
  return UIScreen::mainScreen()->bounds().size.width > kWideScreenWidth ? kWideScreenRowGap
                                                                        : kRowGap;
}

std::shared_ptr<UIButton> KeyAreaView::nearestKey(const CGPoint& point) const {
  std::vector<std::shared_ptr<UIButton>> keys;
  collectKeys(*this, *this, keys);
  std::shared_ptr<UIButton> nearest;
  CGFloat best = std::numeric_limits<CGFloat>::infinity();
  for (const auto& key : keys) {
    const CGRect frame = key->convertRectToView(key->bounds(), this);
    // Keys with an empty frame can never be the nearest key.
    if (frame.isEmpty()) continue;
    const CGFloat d = distanceToRect(point, frame);
    // The strict comparison keeps the first key found when two are equally near, in subview order.
    if (d < best) {
      best = d;
      nearest = key;
    }
  }
  return nearest;
}

UIViewPtr KeyAreaView::hitTest(const CGPoint& point, UIEvent* event) {
  auto hit = UIView::hitTest(point, event);
  if (!hit) return hit;
  // A touch that lands on a key stays with that key.
  if (auto button = std::dynamic_pointer_cast<UIButton>(hit); button && isKey(*button)) return hit;
  // A gap, a spacer, a row or the area itself: the nearest key takes the touch.
  if (auto key = nearestKey(point)) return key;
  // When no key is touchable, the original hit is kept.
  return hit;
}

std::optional<CGFloat> KeyAreaView::requiredHeight() const {
  for (const auto& sub : subviews()) {
    auto rows = std::dynamic_pointer_cast<UIStackView>(sub);
    // Only the first visible vertical stack view that is a direct subview counts; other subviews
    // are skipped.
    if (!rows || rows->isHidden() || rows->axis() != UILayoutConstraintAxis::vertical) continue;
    std::size_t visibleRows = 0;
    for (const auto& row : rows->arrangedSubviews()) visibleRows += !row->isHidden();
    if (visibleRows == 0) return std::nullopt;
    const CGFloat rowsHeight = rows->intrinsicContentSize().height;
    // The negated test also rejects a NaN height.
    if (!(rowsHeight > 0)) return std::nullopt;
    // The rows' margins in this view, as its constraints set them.
    CGFloat top = 0, bottom = 0;
    for (const auto& c : rows->affectingConstraints()) {
      // Only constraints tying the rows to this view count. A bottom constant of -8 gives a bottom
      // margin of 8.
      if (c->firstItem() != rows || c->secondItem().get() != this) continue;
      if (c->firstAttribute() == NSLayoutAttribute::top &&
          c->secondAttribute() == NSLayoutAttribute::top)
        top = c->constant();
      if (c->firstAttribute() == NSLayoutAttribute::bottom &&
          c->secondAttribute() == NSLayoutAttribute::bottom)
        bottom = -c->constant();
    }
    // For example, 4 visible rows 200 points high, a top margin of 8 and a bottom margin of 8 on a
    // narrow screen give 8 + 200 + 11 × 3 + 8 = 249.
    return top + rowsHeight + rowGap() * static_cast<CGFloat>(visibleRows - 1) + bottom;
  }
  return std::nullopt;
}
