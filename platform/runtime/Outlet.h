#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/runtime/NSObject.h"
#include "platform/runtime/ProgrammingError.h"

// Outlets are declared once per class, as a list that makes both the members and their entries
// in the class table, so a member and the name a nib connects cannot drift apart:
//
//   #define WIDGET_OUTLETS(X) X(UILabel, lblTitle) X(UIView, plate_)
//   class Widget : public UIView {
//     KB_DECLARE_CLASS(Widget)
//    public:
//     KB_OUTLETS(Widget, WIDGET_OUTLETS)
//   };
//   KB_DEFINE_CLASS(Widget, UIView, [](ClassInfo& c) { registerOutlets(c); })
//
// A nib names an outlet by its member's name, without the trailing underscore of a private
// member ("plate" above). KB_STRONG_OUTLETS declares std::shared_ptr members instead, for
// objects that the owner makes and keeps itself and that the runtime still reads and writes by
// name. Outlets that an object keeps behind its own accessors register with accessorOutlet.

// The name a nib gives the outlet held by `member`.
constexpr std::string_view outletName(std::string_view member) {
  return member.ends_with('_') ? member.substr(0, member.size() - 1) : member;
}

// A weak reference that a nib connects by name. Acting on one that was left unset is a
// programming error: `get`, `*` and `->` stop the process naming the class and the outlet.
// `lock` and `is` are for the uses where an unset outlet is no error (it matches nothing).
template <class T>
class Outlet {
 public:
  using element_type = T;

  Outlet(const char* owner, std::string_view name) : owner_(owner), name_(name) {}

  std::shared_ptr<T> get() const {
    auto object = ref_.lock();
    if (!object)
      programmingError(std::string(owner_) + ": outlet '" + std::string(name_) +
                       "' is not connected");
    return object;
  }
  std::shared_ptr<T> operator->() const { return get(); }
  T& operator*() const { return *get(); }
  std::shared_ptr<T> lock() const { return ref_.lock(); }
  // Whether the outlet points at `object` (never, while unset).
  bool is(const NSObject* object) const {
    auto mine = ref_.lock();
    return mine && object && static_cast<const NSObject*>(mine.get()) == object;
  }
  bool is(const NSObject& object) const { return is(&object); }
  Outlet& operator=(const std::shared_ptr<T>& object) {
    ref_ = object;
    return *this;
  }
  void reset() { ref_.reset(); }
  std::string_view name() const { return name_; }

 private:
  std::weak_ptr<T> ref_;
  const char* owner_;
  std::string_view name_;
};

namespace outlet_detail {

template <class T>
std::string assignable(const std::string& name, const NSObjectPtr& value,
                       std::shared_ptr<T>& typed) {
  typed = std::dynamic_pointer_cast<T>(value);
  if (value && !typed) return "outlet '" + name + "' cannot hold a " + value->className();
  return {};
}

// An entry for a member that is an Outlet<T> or a std::shared_ptr<T>.
template <class Owner, class Holder>
void add(ClassInfo& info, std::string_view member, Holder Owner::*field) {
  using T = typename Holder::element_type;
  const std::string name(outletName(member));
  info.outlet(
      name,
      [field, name](NSObject& self, const NSObjectPtr& value) -> std::string {
        std::shared_ptr<T> typed;
        std::string error = assignable(name, value, typed);
        if (error.empty()) static_cast<Owner&>(self).*field = typed;
        return error;
      },
      [field](const NSObject& self) -> NSObjectPtr {
        const Holder& held = static_cast<const Owner&>(self).*field;
        if constexpr (std::is_same_v<Holder, std::shared_ptr<T>>)
          return std::static_pointer_cast<NSObject>(held);
        else
          return std::static_pointer_cast<NSObject>(held.lock());
      });
}

}  // namespace outlet_detail

// An outlet that the object keeps itself and reaches through its accessors, such as a delegate or
// a data source of a protocol type. Without a getter the runtime does not read it back.
template <class Owner, class P>
void accessorOutlet(ClassInfo& info, const std::string& name,
                    void (Owner::*set)(const std::shared_ptr<P>&),
                    std::shared_ptr<P> (Owner::*get)() const = nullptr) {
  ClassInfo::OutletGetter getter;
  if (get)
    getter = [get](const NSObject& self) -> NSObjectPtr {
      return std::dynamic_pointer_cast<NSObject>((static_cast<const Owner&>(self).*get)());
    };
  info.outlet(
      name,
      [name, set](NSObject& self, const NSObjectPtr& value) -> std::string {
        std::shared_ptr<P> typed;
        std::string error = outlet_detail::assignable(name, value, typed);
        if (error.empty()) (static_cast<Owner&>(self).*set)(typed);
        return error;
      },
      std::move(getter));
}

#define KB_OUTLET_MEMBER_(Type, member) ::Outlet<Type> member{kOutletOwner_, ::outletName(#member)};
#define KB_STRONG_OUTLET_MEMBER_(Type, member) std::shared_ptr<Type> member;
#define KB_OUTLET_ENTRY_(Type, member) ::outlet_detail::add(info, #member, &OutletOwner_::member);

// `registerOutlets` is a template only so that just the class's own source, which calls it,
// builds the entries; every other includer only parses it.
#define KB_OUTLET_REGISTRATION_(Owner, LIST) \
  template <class Info>                      \
  static void registerOutlets(Info& info) {  \
    using OutletOwner_ = Owner;              \
    LIST(KB_OUTLET_ENTRY_)                   \
  }

// Declares the outlets of `LIST` as members, at the access of the place it is written, and
// `registerOutlets(ClassInfo&)`, which the class's KB_DEFINE_CLASS set-up calls.
#define KB_OUTLETS(Owner, LIST)                        \
  static constexpr const char* kOutletOwner_ = #Owner; \
  LIST(KB_OUTLET_MEMBER_)                              \
  KB_OUTLET_REGISTRATION_(Owner, LIST)

#define KB_STRONG_OUTLETS(Owner, LIST) \
  LIST(KB_STRONG_OUTLET_MEMBER_)       \
  KB_OUTLET_REGISTRATION_(Owner, LIST)
