/*
 * Describes classes at run time and lets objects be driven by name. Each ClassInfo holds named
 * properties (JSON setter and getter pairs), outlets (object setter and getter pairs) and actions,
 * and every lookup walks the superclass chain from the most derived class upward, so an entry in a
 * subclass shadows an inherited one. ClassRegistry maps class names to ClassInfo pointers under a
 * mutex and builds instances through each class's factory. NSObject's key-value, outlet and action
 * calls resolve through classInfo() and turn a missing entry into an error string, nullopt, null
 * or false.
 */
#include "platform/runtime/NSObject.h"

#include <algorithm>
#include <nlohmann/json.hpp>

ClassInfo::ClassInfo(std::string name, const ClassInfo* superclass, Factory factory)
    : name_(std::move(name)), superclass_(superclass), factory_(std::move(factory)) {}

// Compares by address, starting at this class itself, so a class counts as a kind of itself.
bool ClassInfo::isKindOf(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->superclass_) {
    if (c == &other) return true;
  }
  return false;
}

ClassInfo& ClassInfo::property(const std::string& name, PropertySetter setter,
                               PropertyGetter getter) {
  properties_[name] = {std::move(setter), std::move(getter)};
  return *this;
}

ClassInfo& ClassInfo::outlet(const std::string& name, OutletSetter setter, OutletGetter getter) {
  outlets_[name] = {std::move(setter), std::move(getter)};
  return *this;
}

ClassInfo& ClassInfo::action(const std::string& selector, Action action) {
  actions_[selector] = std::move(action);
  return *this;
}

// A property entry with an empty setter does not end the search, so a read-only override in a
// subclass still finds a setter declared by an ancestor.
const ClassInfo::PropertySetter* ClassInfo::findPropertySetter(const std::string& name) const {
  for (const ClassInfo* c = this; c; c = c->superclass_) {
    auto it = c->properties_.find(name);
    if (it != c->properties_.end() && it->second.first) return &it->second.first;
  }
  return nullptr;
}

const ClassInfo::PropertyGetter* ClassInfo::findPropertyGetter(const std::string& name) const {
  for (const ClassInfo* c = this; c; c = c->superclass_) {
    auto it = c->properties_.find(name);
    if (it != c->properties_.end() && it->second.second) return &it->second.second;
  }
  return nullptr;
}

// Unlike the property lookups, this stops at the nearest class that declares the outlet name.
const ClassInfo::OutletSetter* ClassInfo::findOutlet(const std::string& name) const {
  for (const ClassInfo* c = this; c; c = c->superclass_) {
    auto it = c->outlets_.find(name);
    if (it != c->outlets_.end()) return &it->second.first;
  }
  return nullptr;
}

// The nearest declaring class decides the result: if its getter is empty, the result is null even
// when an ancestor has a getter.
const ClassInfo::OutletGetter* ClassInfo::findOutletGetter(const std::string& name) const {
  for (const ClassInfo* c = this; c; c = c->superclass_) {
    auto it = c->outlets_.find(name);
    if (it != c->outlets_.end()) return it->second.second ? &it->second.second : nullptr;
  }
  return nullptr;
}

std::vector<std::string> ClassInfo::outletNames() const {
  std::vector<std::string> names;
  for (const ClassInfo* c = this; c; c = c->superclass_) {
    for (const auto& [name, fns] : c->outlets_) names.push_back(name);
  }
  // Sorting then erasing adjacent duplicates lists an outlet redeclared in a subclass only once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

const ClassInfo::Action* ClassInfo::findAction(const std::string& selector) const {
  for (const ClassInfo* c = this; c; c = c->superclass_) {
    auto it = c->actions_.find(selector);
    if (it != c->actions_.end()) return &it->second;
  }
  return nullptr;
}

ClassRegistry& ClassRegistry::shared() {
  static ClassRegistry registry;
  return registry;
}

// Only the pointer is stored, so `info` must outlive the registry. A later class with the same
// name replaces the earlier one.
void ClassRegistry::add(const ClassInfo& info) {
  std::lock_guard lock(mutex_);
  classes_[info.name()] = &info;
}

const ClassInfo* ClassRegistry::find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

NSObjectPtr ClassRegistry::create(const std::string& name) const {
  // find() takes and releases the lock itself, so the factory runs outside the mutex.
  const ClassInfo* info = find(name);
  return info ? info->create() : nullptr;
}

std::vector<std::string> ClassRegistry::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [name, info] : classes_) out.push_back(name);
  return out;
}

const ClassInfo& NSObject::staticClassInfo() {
  // The class description and its registration happen once, on the first call, under C++'s
  // guarantee for initialising local statics. The registry points at a static object, which is
  // never destroyed before it.
  static const ClassInfo& info = []() -> const ClassInfo& {
    static ClassInfo i("NSObject", nullptr, []() { return std::make_shared<NSObject>(); });
    ClassRegistry::shared().add(i);
    return i;
  }();
  return info;
}

std::string NSObject::setValueForKey(const std::string& key, const nlohmann::json& value) {
  const auto* setter = classInfo().findPropertySetter(key);
  if (!setter) return "class " + className() + " has no property '" + key + "'";
  // The setter returns an empty string on success. Any other text is prefixed with the key and
  // class name.
  std::string error = (*setter)(*this, value);
  if (!error.empty()) return "property '" + key + "' of " + className() + ": " + error;
  return {};
}

std::optional<nlohmann::json> NSObject::valueForKey(const std::string& key) const {
  const auto* getter = classInfo().findPropertyGetter(key);
  if (!getter) return std::nullopt;
  return (*getter)(*this);
}

std::string NSObject::setOutlet(const std::string& name, const NSObjectPtr& value) {
  const auto* setter = classInfo().findOutlet(name);
  if (!setter) return "class " + className() + " has no outlet '" + name + "'";
  return (*setter)(*this, value);
}

NSObjectPtr NSObject::outletValue(const std::string& name) const {
  const auto* getter = classInfo().findOutletGetter(name);
  return getter ? (*getter)(*this) : nullptr;
}

bool NSObject::respondsToSelector(const std::string& selector) const {
  return classInfo().findAction(selector) != nullptr;
}

bool NSObject::performAction(const std::string& selector, const NSObjectPtr& sender) {
  const auto* action = classInfo().findAction(selector);
  if (!action) return false;
  (*action)(*this, sender);
  return true;
}

void NSObject::setAssociatedValue(const void* key, std::any value) {
  // An empty std::any removes the entry instead of storing an empty value, so associatedValue then
  // returns null.
  if (!value.has_value()) {
    associated_.erase(key);
  } else {
    associated_[key] = std::move(value);
  }
}

const std::any* NSObject::associatedValue(const void* key) const {
  auto it = associated_.find(key);
  return it == associated_.end() ? nullptr : &it->second;
}
