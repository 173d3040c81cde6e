#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class NSObject;
using NSObjectPtr = std::shared_ptr<NSObject>;

// Per-class tables of what a nib may name: key-value properties, outlets and actions.
// Lookups walk up the superclass chain, so a subclass inherits its parents' entries.
class ClassInfo {
 public:
  // A property setter returns an empty string on success, otherwise what was wrong.
  using PropertySetter = std::function<std::string(NSObject&, const nlohmann::json&)>;
  using PropertyGetter = std::function<nlohmann::json(const NSObject&)>;
  // An outlet setter returns an empty string on success (wrong kinds are reported).
  using OutletSetter = std::function<std::string(NSObject&, const NSObjectPtr&)>;
  using OutletGetter = std::function<NSObjectPtr(const NSObject&)>;
  using Action = std::function<void(NSObject& target, const NSObjectPtr& sender)>;
  using Factory = std::function<NSObjectPtr()>;

  ClassInfo(std::string name, const ClassInfo* superclass, Factory factory);

  const std::string& name() const { return name_; }
  const ClassInfo* superclass() const { return superclass_; }
  bool isKindOf(const ClassInfo& other) const;
  NSObjectPtr create() const { return factory_ ? factory_() : nullptr; }

  ClassInfo& property(const std::string& name, PropertySetter setter, PropertyGetter getter = {});
  ClassInfo& outlet(const std::string& name, OutletSetter setter, OutletGetter getter = {});
  ClassInfo& action(const std::string& selector, Action action);

  const PropertySetter* findPropertySetter(const std::string& name) const;
  const PropertyGetter* findPropertyGetter(const std::string& name) const;
  const OutletSetter* findOutlet(const std::string& name) const;
  const OutletGetter* findOutletGetter(const std::string& name) const;
  // Every outlet name of the class and its superclasses, sorted.
  std::vector<std::string> outletNames() const;
  const Action* findAction(const std::string& selector) const;

  // Typed helper for actions; outlets held as members are declared with KB_OUTLETS (Outlet.h).
  template <class Owner>
  ClassInfo& selector(const std::string& sel, void (Owner::*fn)(const NSObjectPtr&)) {
    return action(sel, [fn](NSObject& target, const NSObjectPtr& sender) {
      (static_cast<Owner&>(target).*fn)(sender);
    });
  }

 private:
  std::string name_;
  const ClassInfo* superclass_;
  Factory factory_;
  std::map<std::string, std::pair<PropertySetter, PropertyGetter>> properties_;
  std::map<std::string, std::pair<OutletSetter, OutletGetter>> outlets_;
  std::map<std::string, Action> actions_;
};

// Class name -> ClassInfo, for nibs and for the host's principal class.
class ClassRegistry {
 public:
  static ClassRegistry& shared();
  void add(const ClassInfo& info);
  const ClassInfo* find(const std::string& name) const;
  NSObjectPtr create(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, const ClassInfo*> classes_;
};

// Declares the class-level table and its accessor. Define with KB_DEFINE_CLASS.
#define KB_DECLARE_CLASS(Type)                  \
 public:                                        \
  static const ClassInfo& staticClassInfo();    \
  const ClassInfo& classInfo() const override { \
    return staticClassInfo();                   \
  }                                             \
                                                \
 private:

// Defines Type::staticClassInfo(); `setup` is a lambda (ClassInfo&) adding entries. The class is
// registered by name the first time its table is asked for.
#define KB_DEFINE_CLASS(Type, Super, setup)                                         \
  const ClassInfo& Type::staticClassInfo() {                                        \
    static const ClassInfo& info = []() -> const ClassInfo& {                       \
      static ClassInfo i(#Type, &Super::staticClassInfo(),                          \
                         []() -> NSObjectPtr { return std::make_shared<Type>(); }); \
      setup(i);                                                                     \
      ClassRegistry::shared().add(i);                                               \
      return i;                                                                     \
    }();                                                                            \
    return info;                                                                    \
  }

// Same, for classes that cannot be made from nothing (abstract or needing arguments).
#define KB_DEFINE_ABSTRACT_CLASS(Type, Super, setup)            \
  const ClassInfo& Type::staticClassInfo() {                    \
    static const ClassInfo& info = []() -> const ClassInfo& {   \
      static ClassInfo i(#Type, &Super::staticClassInfo(), {}); \
      setup(i);                                                 \
      ClassRegistry::shared().add(i);                           \
      return i;                                                 \
    }();                                                        \
    return info;                                                \
  }

class NSObject : public std::enable_shared_from_this<NSObject> {
 public:
  NSObject() = default;
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;
  virtual ~NSObject() = default;

  static const ClassInfo& staticClassInfo();
  virtual const ClassInfo& classInfo() const { return staticClassInfo(); }
  const std::string& className() const { return classInfo().name(); }

  // Key-value coding through the class tables. Return an empty string on success.
  std::string setValueForKey(const std::string& key, const nlohmann::json& value);
  std::optional<nlohmann::json> valueForKey(const std::string& key) const;
  std::string setOutlet(const std::string& name, const NSObjectPtr& value);
  // What an outlet points at now; null when unset, gone, or unknown.
  NSObjectPtr outletValue(const std::string& name) const;
  bool respondsToSelector(const std::string& selector) const;
  // Returns false when the class has no such action.
  bool performAction(const std::string& selector, const NSObjectPtr& sender);

  // Sent by the nib loader once every object of a nib is made and connected.
  virtual void awakeFromNib() {}

  // Associated values: a per-object side table keyed by the address of a static key.
  void setAssociatedValue(const void* key, std::any value);
  const std::any* associatedValue(const void* key) const;
  template <class T>
  std::optional<T> associated(const void* key) const {
    const std::any* v = associatedValue(key);
    if (!v) return std::nullopt;
    if (const T* t = std::any_cast<T>(v)) return *t;
    return std::nullopt;
  }

  template <class T>
  std::shared_ptr<T> sharedAs() {
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }

 private:
  std::unordered_map<const void*, std::any> associated_;
};
