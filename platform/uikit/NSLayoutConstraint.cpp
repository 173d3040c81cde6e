/*
 * Implements layout constraints that tie an attribute of one view to an attribute of another view,
 * or to a constant, and lets nibs build them key by key through registered JSON setters.
 * Activation finds the nearest view that contains both items, stores the constraint in that view's
 * constraints_ list and registers it with each item; deactivation undoes those steps. Activation,
 * deactivation, and changes to the constant or priority of an active constraint all mark the items
 * for layout. Items are held weakly, so activation and description cope with views that have gone.
 * Attribute names convert both ways, so nib strings and diagnostics share one spelling.
 */
#include "platform/uikit/NSLayoutConstraint.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/runtime/Outlet.h"
#include "platform/uikit/NibValues.h"
#include "platform/uikit/UIView.h"

namespace {
// Labels a view for diagnostics by class name, adding the tag only when it is non-zero, for
// example "UIButton(tag 1001)". An expired or missing item reads "(none)".
std::string describeItem(const std::shared_ptr<UIView>& view) {
  if (!view) return "(none)";
  std::ostringstream s;
  s << view->className();
  if (view->tag() != 0) s << "(tag " << view->tag() << ")";
  return s.str();
}

// Walks up a's superview chain, a included, and returns the first view that is b or has b below
// it. For siblings a and b under P, a fails and P is returned. If b is an ancestor of a, b itself
// is returned. Views in separate trees give null. b must be non-null.
UIView* commonAncestor(UIView* a, UIView* b) {
  for (UIView* x = a; x; x = x->superview().get()) {
    if (b == x || b->isDescendantOfView(x)) return x;
  }
  return nullptr;
}

// Shared by the firstAttribute and secondAttribute setters, where first picks the field that
// receives the parsed attribute. Returns an empty string on success, or a message with the
// constraint left untouched.
std::string attributeSetter(NSObject& self, const nlohmann::json& v, bool first) {
  if (!v.is_string()) return "expected an attribute name";
  auto attr = NSLayoutConstraint::attributeNamed(v.get<std::string>());
  if (!attr) return "unknown attribute '" + v.get<std::string>() + "'";
  auto& c = static_cast<NSLayoutConstraint&>(self);
  if (first) {
    c.setFirstAttribute(*attr);
  } else {
    c.setSecondAttribute(*attr);
  }
  return {};
}
}  // namespace

namespace {
// Each setter returns an empty string when it applied the value and a message otherwise, leaving
// the constraint unchanged on failure. The casts rely on these entries being registered for
// NSLayoutConstraint.
void registerNSLayoutConstraintProperties(ClassInfo& c) {
  c.property(
      "constant",
      [](NSObject& self, const nlohmann::json& v) -> std::string {
        auto n = NibValues::number(v);
        if (!n) return "expected a number";
        static_cast<NSLayoutConstraint&>(self).setConstant(*n);
        return {};
      },
      [](const NSObject& self) -> nlohmann::json {
        return static_cast<const NSLayoutConstraint&>(self).constant();
      });
  c.property(
      "multiplier",
      [](NSObject& self, const nlohmann::json& v) -> std::string {
        auto n = NibValues::number(v);
        if (!n) return "expected a number";
        static_cast<NSLayoutConstraint&>(self).setMultiplier(*n);
        return {};
      },
      [](const NSObject& self) -> nlohmann::json {
        return static_cast<const NSLayoutConstraint&>(self).multiplier();
      });
  c.property(
      "priority",
      [](NSObject& self, const nlohmann::json& v) -> std::string {
        auto n = NibValues::number(v);
        if (!n) return "expected a number";
        // The value is parsed as a double, narrowed to float and then clamped by setPriority, so
        // 2000 becomes 1000 and 0 becomes 1.
        static_cast<NSLayoutConstraint&>(self).setPriority(static_cast<float>(*n));
        return {};
      },
      [](const NSObject& self) -> nlohmann::json {
        return static_cast<const NSLayoutConstraint&>(self).priority();
      });
  c.property(
      "identifier",
      [](NSObject& self, const nlohmann::json& v) -> std::string {
        if (!v.is_string()) return "expected a string";
        static_cast<NSLayoutConstraint&>(self).setIdentifier(v.get<std::string>());
        return {};
      },
      [](const NSObject& self) -> nlohmann::json {
        return static_cast<const NSLayoutConstraint&>(self).identifier();
      });
  // firstAttribute, secondAttribute and relation are registered with a setter only, so they have
  // no JSON getter.
  c.property("firstAttribute", [](NSObject& self, const nlohmann::json& v) {
    return attributeSetter(self, v, true);
  });
  c.property("secondAttribute", [](NSObject& self, const nlohmann::json& v) {
    return attributeSetter(self, v, false);
  });
  // Names are matched exactly and case-sensitively, so "Equal" or "equal " is rejected with a
  // message.
  c.property("relation", [](NSObject& self, const nlohmann::json& v) -> std::string {
    if (!v.is_string()) return "expected \"equal\", \"lessThanOrEqual\" or \"greaterThanOrEqual\"";
    auto s = v.get<std::string>();
    auto& k = static_cast<NSLayoutConstraint&>(self);
    if (s == "equal") {
      k.setRelation(NSLayoutRelation::equal);
    } else if (s == "lessThanOrEqual") {
      k.setRelation(NSLayoutRelation::lessThanOrEqual);
    } else if (s == "greaterThanOrEqual") {
      k.setRelation(NSLayoutRelation::greaterThanOrEqual);
    } else {
      return "unknown relation '" + s + "'";
    }
    return {};
  });
  c.property(
      "active",
      [](NSObject& self, const nlohmann::json& v) -> std::string {
        auto b = NibValues::boolean(v);
        if (!b) return "expected a boolean";
        // This goes through setActive, so the firstItem outlet must already hold a live view when
        // this key is applied. Otherwise activation only logs and the constraint stays inactive.
        static_cast<NSLayoutConstraint&>(self).setActive(*b);
        return {};
      },
      [](const NSObject& self) -> nlohmann::json {
        return static_cast<const NSLayoutConstraint&>(self).isActive();
      });
  accessorOutlet(c, "firstItem", &NSLayoutConstraint::setFirstItem);
  accessorOutlet(c, "secondItem", &NSLayoutConstraint::setSecondItem);
}
}  // namespace

KB_DEFINE_CLASS(NSLayoutConstraint, NSObject, registerNSLayoutConstraintProperties)

NSLayoutConstraintPtr NSLayoutConstraint::constraintWithItem(const std::shared_ptr<UIView>& item,
                                                             NSLayoutAttribute attribute,
                                                             NSLayoutRelation relation,
                                                             const std::shared_ptr<UIView>& toItem,
                                                             NSLayoutAttribute toAttribute,
                                                             CGFloat multiplier, CGFloat constant) {
  // Builds an inactive constraint that the caller must activate. With a null toItem the second
  // attribute is forced to notAnAttribute, so (view, width, equal, null, height, 1, 44) yields
  // view.width == 44 with no trace of height.
  auto c = std::make_shared<NSLayoutConstraint>();
  c->firstItem_ = item;
  c->firstAttribute_ = attribute;
  c->relation_ = relation;
  c->setSecondItem(toItem);
  c->secondAttribute_ = toItem ? toAttribute : NSLayoutAttribute::notAnAttribute;
  c->multiplier_ = multiplier;
  c->constant_ = constant;
  return c;
}

void NSLayoutConstraint::setSecondItem(const std::shared_ptr<UIView>& item) {
  secondItem_ = item;
  // hasSecondItem_ remembers that a second item was given. Once the weak pointer expires,
  // setActive and debugDescription can then tell a lost item from a constraint that never had one.
  hasSecondItem_ = item != nullptr;
}

void NSLayoutConstraint::setConstant(CGFloat constant) {
  // Returning early on an equal value avoids marking views for layout when nothing changed;
  // setPriority has no such check.
  if (constant == constant_) return;
  constant_ = constant;
  if (active_) markItemsForLayout();
}

void NSLayoutConstraint::setPriority(float priority) {
  // Values outside 1...1000 are clamped, so priority() always reports a value within that range.
  priority_ = std::clamp(priority, 1.0f, 1000.0f);
  if (active_) markItemsForLayout();
}

void NSLayoutConstraint::markItemsForLayout() {
  // Only items that are still alive are marked.
  if (auto f = firstItem()) f->setNeedsLayoutUpward();
  if (auto s = secondItem()) s->setNeedsLayoutUpward();
}

void NSLayoutConstraint::setActive(bool active) {
  // Repeating the current state does nothing, so activating twice never adds a second list entry
  // or registers the constraint twice.
  if (active == active_) return;
  // The strong self is the list entry to match, and it keeps this object alive while erase drops
  // the view's reference, which may be the last one. shared_from_this needs the constraint to be
  // owned by a shared_ptr already, as constraintWithItem ensures.
  auto self = std::static_pointer_cast<NSLayoutConstraint>(shared_from_this());
  if (!active) {
    // If the installed view is gone there is no list to clean, but the items are still
    // unregistered below.
    if (auto on = installedOn_.lock()) {
      auto& list = on->constraints_;
      list.erase(std::remove(list.begin(), list.end(), self), list.end());
    }
    installedOn_.reset();
    if (auto f = firstItem()) f->unregisterAffectingConstraint(this);
    if (auto s = secondItem()) s->unregisterAffectingConstraint(this);
    active_ = false;
    markItemsForLayout();
    return;
  }
  auto first = firstItem();
  auto second = secondItem();
  // A failed activation only logs to stderr and leaves active_ false, so isActive() reports
  // whether activation took effect.
  if (!first) {
    std::fprintf(stderr, "layout: cannot activate a constraint without a first item (%s)\n",
                 debugDescription().c_str());
    return;
  }
  // A second item that was given and has since been freed blocks activation, rather than turning
  // the constraint into a constant one.
  if (hasSecondItem_ && !second) {
    std::fprintf(stderr, "layout: cannot activate %s: its second item is gone\n",
                 debugDescription().c_str());
    return;
  }
  UIView* target = first.get();
  // With a second item the constraint lives on the nearest common ancestor; with one item it lives
  // on that item. When no ancestor exists it falls back to the first item and still activates.
  if (second) {
    target = commonAncestor(first.get(), second.get());
    if (!target) {
      std::fprintf(stderr,
                   "layout: %s joins views without a common ancestor; it applies once they "
                   "share one\n",
                   debugDescription().c_str());
      target = first.get();
    }
  }
  // active_ is set only after every check has passed.
  active_ = true;
  installedOn_ = std::static_pointer_cast<UIView>(target->shared_from_this());
  target->constraints_.push_back(self);
  first->registerAffectingConstraint(self);
  // When both items are the same view, the constraint is registered once.
  if (second && second != first) second->registerAffectingConstraint(self);
  markItemsForLayout();
}

void NSLayoutConstraint::activateConstraints(const std::vector<NSLayoutConstraintPtr>& list) {
  // Null entries are skipped, and each constraint activates on its own, so one failure does not
  // stop the rest.
  for (const auto& c : list) {
    if (c) c->setActive(true);
  }
}

void NSLayoutConstraint::deactivateConstraints(const std::vector<NSLayoutConstraintPtr>& list) {
  for (const auto& c : list) {
    if (c) c->setActive(false);
  }
}

std::string NSLayoutConstraint::attributeName(NSLayoutAttribute a) {
  // notAnAttribute, and any value the switch does not list, gives "notAnAttribute".
  switch (a) {
    case NSLayoutAttribute::left:
      return "left";
    case NSLayoutAttribute::right:
      return "right";
    case NSLayoutAttribute::top:
      return "top";
    case NSLayoutAttribute::bottom:
      return "bottom";
    case NSLayoutAttribute::leading:
      return "leading";
    case NSLayoutAttribute::trailing:
      return "trailing";
    case NSLayoutAttribute::width:
      return "width";
    case NSLayoutAttribute::height:
      return "height";
    case NSLayoutAttribute::centerX:
      return "centerX";
    case NSLayoutAttribute::centerY:
      return "centerY";
    case NSLayoutAttribute::lastBaseline:
      return "lastBaseline";
    case NSLayoutAttribute::firstBaseline:
      return "firstBaseline";
    case NSLayoutAttribute::notAnAttribute:
      break;
  }
  return "notAnAttribute";
}

std::optional<NSLayoutAttribute> NSLayoutConstraint::attributeNamed(const std::string& name) {
  // Scans values 0 through 12 in order and compares names, which relies on the enum values being
  // contiguous. "notAnAttribute" maps to notAnAttribute, and an unknown or differently cased name
  // maps to none.
  for (int i = 0; i <= 12; ++i) {
    auto a = static_cast<NSLayoutAttribute>(i);
    if (attributeName(a) == name) return a;
  }
  return std::nullopt;
}

bool NSLayoutConstraint::isHorizontal(NSLayoutAttribute a) {
  // leading and trailing count as horizontal alongside left and right. top, bottom, height,
  // centerY, both baselines and notAnAttribute do not.
  switch (a) {
    case NSLayoutAttribute::left:
    case NSLayoutAttribute::right:
    case NSLayoutAttribute::leading:
    case NSLayoutAttribute::trailing:
    case NSLayoutAttribute::width:
    case NSLayoutAttribute::centerX:
      return true;
    default:
      return false;
  }
}

bool NSLayoutConstraint::isDimension(NSLayoutAttribute a) {
  return a == NSLayoutAttribute::width || a == NSLayoutAttribute::height;
}

std::string NSLayoutConstraint::debugDescription() const {
  // Example: identifier "w", first item UIButton tag 1001 width, second item an untagged UIView
  // width, multiplier 0.5 and constant -4 give "'w' UIButton(tag 1001).width == UIView.width * 0.5
  // - 4". The multiplier is omitted when it is 1 and the constant when it is 0. Without a second
  // item, only the constant follows "==".
  std::ostringstream s;
  if (!identifier_.empty()) s << "'" << identifier_ << "' ";
  s << describeItem(firstItem()) << "." << attributeName(firstAttribute_) << " == ";
  if (hasSecondItem_) {
    s << describeItem(secondItem()) << "." << attributeName(secondAttribute_);
    if (multiplier_ != 1) s << " * " << multiplier_;
    if (constant_ != 0) s << (constant_ < 0 ? " - " : " + ") << std::abs(constant_);
  } else {
    s << constant_;
  }
  return s.str();
}
