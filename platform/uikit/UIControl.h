#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

using UIControlEvents = std::uint32_t;
inline constexpr UIControlEvents UIControlEventTouchDown = 1u << 0;
inline constexpr UIControlEvents UIControlEventTouchDownRepeat = 1u << 1;
inline constexpr UIControlEvents UIControlEventTouchDragInside = 1u << 2;
inline constexpr UIControlEvents UIControlEventTouchDragOutside = 1u << 3;
inline constexpr UIControlEvents UIControlEventTouchDragEnter = 1u << 4;
inline constexpr UIControlEvents UIControlEventTouchDragExit = 1u << 5;
inline constexpr UIControlEvents UIControlEventTouchUpInside = 1u << 6;
inline constexpr UIControlEvents UIControlEventTouchUpOutside = 1u << 7;
inline constexpr UIControlEvents UIControlEventTouchCancel = 1u << 8;
inline constexpr UIControlEvents UIControlEventValueChanged = 1u << 12;
inline constexpr UIControlEvents UIControlEventPrimaryActionTriggered = 1u << 13;
inline constexpr UIControlEvents UIControlEventEditingDidBegin = 1u << 16;
inline constexpr UIControlEvents UIControlEventEditingChanged = 1u << 17;
inline constexpr UIControlEvents UIControlEventEditingDidEnd = 1u << 18;
inline constexpr UIControlEvents UIControlEventEditingDidEndOnExit = 1u << 19;
inline constexpr UIControlEvents UIControlEventAllTouchEvents = 0x00000FFFu;
inline constexpr UIControlEvents UIControlEventAllEditingEvents = 0x000F0000u;
inline constexpr UIControlEvents UIControlEventAllEvents = 0xFFFFFFFFu;

using UIControlState = std::uint32_t;
inline constexpr UIControlState UIControlStateNormal = 0;
inline constexpr UIControlState UIControlStateHighlighted = 1u << 0;
inline constexpr UIControlState UIControlStateDisabled = 1u << 1;
inline constexpr UIControlState UIControlStateSelected = 1u << 2;
inline constexpr UIControlState UIControlStateFocused = 1u << 3;

enum class UIControlContentHorizontalAlignment { center = 0, left = 1, right = 2, fill = 3 };
enum class UIControlContentVerticalAlignment { center = 0, top = 1, bottom = 2, fill = 3 };

// A view that turns touches into control events and sends them to its targets. Targets are held
// weakly; an action is a selector performed through the runtime (a null target searches the
// responder chain for one that responds), or a closure.
class UIControl : public UIView {
  KB_DECLARE_CLASS(UIControl)

 public:
  using Handler = std::function<void(UIControl& sender)>;

  UIControl() = default;
  explicit UIControl(const CGRect& frame) : UIView(frame) {}

  void addTarget(const NSObjectPtr& target, const std::string& action, UIControlEvents events);
  // Removes matching entries: a null target matches every target, an empty action every action.
  void removeTarget(const NSObjectPtr& target, const std::string& action, UIControlEvents events);
  // Returns an id for removeAction.
  int addAction(Handler handler, UIControlEvents events);
  void removeAction(int id);
  std::vector<NSObjectPtr> allTargets() const;
  UIControlEvents allControlEvents() const;
  // The selectors registered for `target` on any of `event`'s bits; none when there are none.
  std::optional<std::vector<std::string>> actionsForTarget(const NSObjectPtr& target,
                                                           UIControlEvents event) const;

  // Sends every action registered for any of these events, in the order they were added. A
  // target that does not respond to its selector is a programming error.
  void sendActionsForControlEvents(UIControlEvents events);
  virtual void sendAction(const std::string& action, const NSObjectPtr& target);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  UIControlState state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a);
  UIControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(UIControlContentVerticalAlignment a);

  void touchesBegan(const UITouches& touches, UIEvent* event) override;
  void touchesMoved(const UITouches& touches, UIEvent* event) override;
  void touchesEnded(const UITouches& touches, UIEvent* event) override;
  void touchesCancelled(const UITouches& touches, UIEvent* event) override;

 protected:
  // Called after enabled, selected or highlighted changed.
  virtual void stateDidChange() {}
  // Whether a tracked finger at `point` counts as inside (the bounds and their surroundings).
  virtual bool isTrackingPointInside(const CGPoint& point, UIEvent* event) const;

 private:
  struct Entry {
    std::weak_ptr<NSObject> target;
    bool hasTarget = false;
    std::string action;
    Handler handler;
    int id = 0;
    UIControlEvents events = 0;
  };

  std::vector<Entry> entries_;
  int nextId_ = 1;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  UIControlContentHorizontalAlignment hAlign_ = UIControlContentHorizontalAlignment::center;
  UIControlContentVerticalAlignment vAlign_ = UIControlContentVerticalAlignment::center;
};
