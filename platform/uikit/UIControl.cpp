/*
 * Keeps a list of target-action and closure entries, each with a bitmask of control events, and
 * turns touches into those events. The touch handlers follow the first finger of a sequence and
 * update the enabled, selected and highlighted flags, which state() folds into one bitmask. Each
 * handler then calls sendActionsForControlEvents, which walks a copy of the list. Each matching
 * entry either runs its closure, performs its selector on a live target, or searches up the
 * responder chain. Nib loading sets the flags and the two content alignments through the property
 * setters that registerUIControlProperties registers.
 */
#include "platform/uikit/UIControl.h"

#include <algorithm>

#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/NibValues.h"
#include "platform/uikit/UITouch.h"

namespace {
// How far outside its bounds a finger may wander and still lift "inside", as on the platform.
constexpr CGFloat kTrackingSlop = 70;
}  // namespace

namespace {
// Registers the nib properties of UIControl. The three flags go through the public setters, so a
// nib value that differs from the default fires stateDidChange like any other change.
void registerUIControlProperties(ClassInfo& c) {
  auto boolean = NibValues::simple<bool>(&NibValues::boolean, "a boolean");
  // Each binding pairs a setter for the loaded value with a getter that turns the current value
  // back into JSON.
  NibValues::bind<UIControl, bool>(
      c, "enabled", boolean, [](UIControl& v, const bool& b) { v.setEnabled(b); },
      [](const UIControl& v) -> nlohmann::json { return v.isEnabled(); });
  NibValues::bind<UIControl, bool>(
      c, "selected", boolean, [](UIControl& v, const bool& b) { v.setSelected(b); },
      [](const UIControl& v) -> nlohmann::json { return v.isSelected(); });
  NibValues::bind<UIControl, bool>(
      c, "highlighted", boolean, [](UIControl& v, const bool& b) { v.setHighlighted(b); },
      [](const UIControl& v) -> nlohmann::json { return v.isHighlighted(); });
  // Each alignment property returns an empty string on success and a message on failure. Leading
  // and trailing fold to left and right, and a value that is not one of these strings, such as a
  // number, matches nothing and gets the message.
  c.property("contentHorizontalAlignment", [](NSObject& self, const nlohmann::json& v) {
    static const std::pair<const char*, UIControlContentHorizontalAlignment> names[] = {
        {"center", UIControlContentHorizontalAlignment::center},
        {"left", UIControlContentHorizontalAlignment::left},
        {"leading", UIControlContentHorizontalAlignment::left},
        {"right", UIControlContentHorizontalAlignment::right},
        {"trailing", UIControlContentHorizontalAlignment::right},
        {"fill", UIControlContentHorizontalAlignment::fill}};
    for (const auto& [n, a] : names) {
      if (v == n) {
        static_cast<UIControl&>(self).setContentHorizontalAlignment(a);
        return std::string();
      }
    }
    return std::string("expected center, left, right or fill");
  });
  c.property("contentVerticalAlignment", [](NSObject& self, const nlohmann::json& v) {
    static const std::pair<const char*, UIControlContentVerticalAlignment> names[] = {
        {"center", UIControlContentVerticalAlignment::center},
        {"top", UIControlContentVerticalAlignment::top},
        {"bottom", UIControlContentVerticalAlignment::bottom},
        {"fill", UIControlContentVerticalAlignment::fill}};
    for (const auto& [n, a] : names) {
      if (v == n) {
        static_cast<UIControl&>(self).setContentVerticalAlignment(a);
        return std::string();
      }
    }
    return std::string("expected center, top, bottom or fill");
  });
}
}  // namespace

KB_DEFINE_CLASS(UIControl, UIView, registerUIControlProperties)

void UIControl::addTarget(const NSObjectPtr& target, const std::string& action,
                          UIControlEvents events) {
  // An empty action or a zero event mask registers nothing.
  if (action.empty() || events == 0) return;
  for (auto& e : entries_) {
    // A repeat of the same target and selector widens the existing entry instead of adding
    // another, so the action is sent once per dispatch. Adding TouchDown (bit 0) and then
    // TouchUpInside (bit 6) leaves one entry with mask 0x41. hasTarget keeps a responder-chain
    // entry from merging with one whose target has died, since both lock to null.
    if (!e.handler && e.hasTarget == (target != nullptr) && e.target.lock() == target &&
        e.action == action) {
      e.events |= events;
      return;
    }
  }
  Entry e;
  e.target = target;
  e.hasTarget = target != nullptr;
  e.action = action;
  e.events = events;
  entries_.push_back(std::move(e));
}

void UIControl::removeTarget(const NSObjectPtr& target, const std::string& action,
                             UIControlEvents events) {
  for (auto& e : entries_) {
    if (e.handler) continue;
    // A null target matches every entry, responder-chain entries included; closure entries are
    // never touched here.
    if (target && e.target.lock() != target) continue;
    if (!action.empty() && e.action != action) continue;
    // Only the named bits are cleared; passing UIControlEventAllEvents clears them all.
    e.events &= ~events;
  }
  // Entries left with no events are dropped, so an entry registered for two events survives
  // removal of one.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return e.events == 0; }),
                 entries_.end());
}

int UIControl::addAction(Handler handler, UIControlEvents events) {
  // Ids start at 1, so the 0 returned for an empty handler or an empty mask never names an entry.
  if (!handler || events == 0) return 0;
  Entry e;
  e.handler = std::move(handler);
  e.events = events;
  e.id = nextId_++;
  entries_.push_back(std::move(e));
  return entries_.back().id;
}

void UIControl::removeAction(int id) {
  // Only closure entries are matched by id; an unknown id removes nothing.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [id](const Entry& e) { return e.handler && e.id == id; }),
                 entries_.end());
}

std::vector<NSObjectPtr> UIControl::allTargets() const {
  std::vector<NSObjectPtr> out;
  for (const auto& e : entries_) {
    auto t = e.target.lock();
    // Live targets only, each once, in registration order; dead targets, null targets and closures
    // add nothing.
    if (t && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  }
  return out;
}

UIControlEvents UIControl::allControlEvents() const {
  UIControlEvents all = 0;
  // Closure and responder-chain entries count too.
  for (const auto& e : entries_) all |= e.events;
  return all;
}

std::optional<std::vector<std::string>> UIControl::actionsForTarget(const NSObjectPtr& target,
                                                                    UIControlEvents event) const {
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    if (e.handler || !(e.events & event)) continue;
    // A null target asks for the responder-chain entries; it does not match entries whose target
    // has died.
    if (e.hasTarget != (target != nullptr) || e.target.lock() != target) continue;
    out.push_back(e.action);
  }
  // An empty result is reported as nullopt, never as an empty vector.
  if (out.empty()) return std::nullopt;
  return out;
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
  // Holds the control alive while actions run, since one of them may drop the last owner.
  auto keep = shared_from_this();
  // Works on a copy: an action that adds or removes entries takes effect from the next dispatch,
  // and entries removed mid-dispatch are still sent this time.
  auto entries = entries_;
  for (const auto& e : entries) {
    if (!(e.events & events)) continue;
    if (e.handler) {
      e.handler(*this);
      continue;
    }
    // An entry registered with a target whose object has died is skipped rather than falling back
    // to the responder chain.
    if (e.hasTarget) {
      auto target = e.target.lock();
      if (!target) continue;  // the target is gone: nothing to tell
      sendAction(e.action, target);
    } else {
      sendAction(e.action, nullptr);
    }
  }
}

void UIControl::sendAction(const std::string& action, const NSObjectPtr& target) {
  // The control is passed to the action as its sender.
  auto self = shared_from_this();
  if (target) {
    if (!target->performAction(action, self))
      programmingError("control target " + target->className() + " does not respond to '" + action +
                       "'");
    return;
  }
  // No target: the first responder up the chain that knows the action.
  for (auto r = nextResponder(); r; r = r->nextResponder()) {
    // The search starts at the control's next responder, not at the control. If none responds, the
    // action is dropped without error.
    if (r->respondsToSelector(action)) {
      r->performAction(action, self);
      return;
    }
  }
}

void UIControl::setEnabled(bool enabled) {
  // Setting the current value does nothing, so stateDidChange runs only on a real change.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Disabling also clears the highlight directly, so subclasses get a single stateDidChange for
  // both changes.
  if (!enabled) highlighted_ = false;
  stateDidChange();
}

void UIControl::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  stateDidChange();
}

void UIControl::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  stateDidChange();
}

UIControlState UIControl::state() const {
  UIControlState s = UIControlStateNormal;
  // The flags combine: highlighted and selected give 1 | 4 = 5. Focused is never set here.
  if (highlighted_) s |= UIControlStateHighlighted;
  if (!enabled_) s |= UIControlStateDisabled;
  if (selected_) s |= UIControlStateSelected;
  return s;
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) {
  if (hAlign_ == a) return;
  hAlign_ = a;
  // Alignment only affects layout, so a change just requests one.
  setNeedsLayout();
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment a) {
  if (vAlign_ == a) return;
  vAlign_ = a;
  setNeedsLayout();
}

bool UIControl::isTrackingPointInside(const CGPoint& point, UIEvent* event) const {
  // Bounds are grown by kTrackingSlop on every side. For bounds 0,0 100x44 the accepted area is
  // -70,-70 240x184, so a lift at (150, 20) still counts as inside.
  return pointInside(point, event) ||
         bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(point);
}

void UIControl::touchesBegan(const UITouches& touches, UIEvent*) {
  // A disabled control never starts tracking, so the moved, ended and cancelled handlers ignore
  // the rest of that sequence.
  if (!enabled_ || touches.empty()) return;
  auto keep = shared_from_this();
  tracking_ = true;
  touchInside_ = true;
  // Highlight is set before the actions run so they see the pressed state.
  setHighlighted(true);
  UIControlEvents events = UIControlEventTouchDown;
  // Only the first touch is looked at; a repeated tap sends TouchDownRepeat together with
  // TouchDown in one dispatch.
  if (touches.front()->tapCount() > 1) events |= UIControlEventTouchDownRepeat;
  sendActionsForControlEvents(events);
}

void UIControl::touchesMoved(const UITouches& touches, UIEvent* event) {
  if (!tracking_ || touches.empty()) return;
  auto keep = shared_from_this();
  bool inside = isTrackingPointInside(touches.front()->locationInView(this), event);
  UIControlEvents events = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
  // Enter and Exit are sent only on a crossing. A finger that was inside and is now beyond the
  // slop sends DragOutside | DragExit, and further moves outside send DragOutside alone.
  if (inside != touchInside_)
    events |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
  touchInside_ = inside;
  setHighlighted(inside);
  sendActionsForControlEvents(events);
}

void UIControl::touchesEnded(const UITouches& touches, UIEvent* event) {
  if (!tracking_ || touches.empty()) return;
  auto keep = shared_from_this();
  bool inside = isTrackingPointInside(touches.front()->locationInView(this), event);
  // Tracking state is cleared before the actions run, so they see an idle, unhighlighted control.
  tracking_ = false;
  touchInside_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
  // This is a second dispatch, so a closure registered for both TouchUpInside and
  // PrimaryActionTriggered runs twice on one lift.
  if (inside) sendActionsForControlEvents(UIControlEventPrimaryActionTriggered);
}

void UIControl::touchesCancelled(const UITouches&, UIEvent*) {
  // A cancel that arrives while nothing is tracked sends nothing.
  if (!tracking_) return;
  auto keep = shared_from_this();
  tracking_ = false;
  touchInside_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(UIControlEventTouchCancel);
}
