/*
 * Turns a JSON nib document into live, connected objects and hands back the top-level ones. UINib
 * reads the file or the given text once, bounding its size and nesting, and caches the parsed
 * document. Each instantiation runs a fresh NibLoader over that document. The loader works in
 * fixed passes: it creates every object, sets their properties, builds the view tree, then makes
 * constraints, outlets and actions, and sends awakeFromNib. Every pass records objects as indices
 * into one list of entries. Every malformed input stops the process through programmingError, with
 * a message naming the nib and the offending object.
 */
#include "platform/uikit/UINib.h"

#include <set>
#include <string_view>

#include "platform/foundation/BoundedFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JSONDepth.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/NibValues.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIKitClasses.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UIView.h"

KB_DEFINE_CLASS(UINib, NSObject, [](ClassInfo&) {})

namespace {

using Json = nlohmann::ordered_json;

// Reserved id for the File's Owner passed to instantiateWithOwner; no nib object or constraint may
// take it.
constexpr const char* kOwner = "owner";
// Nibs nest a few dozen levels at most. The bound keeps the loader's recursion (and every copy
// of a nested property value) well inside the stack.
constexpr std::size_t kMaxNibDepth = 100;
// The largest nib is a few dozen kB; the bound stops a device or a stray file from being read
// whole.
constexpr std::size_t kMaxNibBytes = std::size_t(4) << 20;

// Setting this property by hand marks the entry, so makeConstraints leaves the view's choice
// alone.
constexpr const char* kTranslatesKey = "translatesAutoresizingMaskIntoConstraints";

// One object of the document and what the later steps need to know about it.
struct Entry {
  NSObjectPtr object;
  // Points into the loader's document, so it is valid only while that document lives.
  const Json* description = nullptr;
  std::string id;
  // Indices into NibLoader::entries_, not pointers: entries_ grows while children are created, and
  // growing it would invalidate references.
  std::vector<std::size_t> subviews;
  std::vector<std::size_t> arrangedSubviews;
  bool setsTranslates = false;
};

// Holds references to the document and to the external objects, so it must not outlive the call
// that builds it; each instance is used for one load.
class NibLoader {
 public:
  NibLoader(const std::string& nibName, const Json& document, const NSObjectPtr& owner,
            const std::map<std::string, NSObjectPtr>& externalObjects)
      : nib_(nibName), doc_(document), owner_(owner), external_(externalObjects) {}

  // Objects and constraints share one id table, and constraints are registered before outlets and
  // actions are connected, so outlets may name a constraint's id.
  std::vector<NSObjectPtr> load() {
    if (!doc_.is_object()) fail("the document is not a JSON object");
    // Only the four known sections are allowed; a misspelt section fails instead of being silently
    // skipped.
    for (const auto& [key, value] : doc_.items()) {
      (void)value;
      if (key != "objects" && key != "constraints" && key != "outlets" && key != "actions")
        fail("unknown top-level key '" + key + "'");
    }
    const Json& objects = member(doc_, "objects", "the document");
    if (!objects.is_array()) fail("'objects' is not a list");

    // Only the document's direct entries are top-level; their nested children are created and
    // indexed inside create.
    for (const auto& description : objects) topLevel_.push_back(create(description, "objects"));
    for (auto& entry : entries_) setProperties(entry);
    for (auto& entry : entries_) buildTree(entry);
    makeConstraints();
    connectOutlets();
    connectActions();

    // awakeFromNib comes last, once every property, subview, constraint, outlet and action is in
    // place.
    for (std::size_t index : topLevel_) awake(index);
    for (const auto& constraint : constraints_) constraint->awakeFromNib();

    std::vector<NSObjectPtr> result;
    for (std::size_t index : topLevel_) result.push_back(entries_[index].object);
    return result;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    programmingError("nib '" + nib_ + "': " + what);
  }

  // Prefers the id when there is one, as in "object 'title' (UILabel)"; otherwise it names only
  // the class.
  static std::string describe(const Entry& entry) {
    std::string name = "object of class " + entry.object->className();
    if (!entry.id.empty()) name = "object '" + entry.id + "' (" + entry.object->className() + ")";
    return name;
  }

  const Json& member(const Json& object, const char* key, const std::string& where) const {
    auto it = object.find(key);
    if (it == object.end()) fail(where + " has no '" + key + "'");
    return *it;
  }

  std::string stringMember(const Json& object, const char* key, const std::string& where) const {
    const Json& value = member(object, key, where);
    if (!value.is_string()) fail("'" + std::string(key) + "' of " + where + " is not a string");
    return value.get<std::string>();
  }

  // An absent key gives nullopt, so callers supply defaults; a present value that is not a number
  // fails, and integers are read as doubles.
  std::optional<double> numberMember(const Json& object, const char* key,
                                     const std::string& where) const {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (!it->is_number()) fail("'" + std::string(key) + "' of " + where + " is not a number");
    return it->get<double>();
  }

  void checkKeys(const Json& object, const std::set<std::string>& allowed,
                 const std::string& where) const {
    for (const auto& [key, value] : object.items()) {
      (void)value;
      if (!allowed.count(key)) fail("unknown key '" + key + "' in " + where);
    }
  }

  // Duplicates fail rather than overwrite, because outlets and constraints resolve ids through
  // this table.
  void registerId(const std::string& id, const NSObjectPtr& object) {
    if (id.empty()) fail("an empty id");
    if (id == kOwner) fail("the id 'owner' is reserved for the File's Owner");
    if (!ids_.emplace(id, object).second) fail("the id '" + id + "' is used twice");
  }

  // Creates the object and, depth first, its children.
  std::size_t create(const Json& description, const std::string& where) {
    // The label for messages uses the id only when it is a string; a non-string id still fails
    // explicitly a few lines below.
    if (!description.is_object()) fail("an entry of '" + where + "' is not an object");
    std::string label = "an object in '" + where + "'";
    if (auto id = description.find("id"); id != description.end() && id->is_string())
      label = "object '" + id->get<std::string>() + "'";
    checkKeys(description, {"class", "id", "properties", "subviews", "arrangedSubviews"}, label);
    std::string className = stringMember(description, "class", label);
    const ClassInfo* info = ClassRegistry::shared().find(className);
    if (!info) fail("unknown class '" + className + "'");
    // A registered class may still return no object, for example one that cannot be made without
    // arguments; that case fails with its own message.
    NSObjectPtr object = info->create();
    if (!object) fail("class '" + className + "' cannot be created by a nib");

    Entry entry;
    entry.object = object;
    entry.description = &description;
    if (auto id = description.find("id"); id != description.end()) {
      if (!id->is_string()) fail("the id of " + label + " is not a string");
      entry.id = id->get<std::string>();
      registerId(entry.id, object);
    }
    // The index is taken before the children are created, so entries_ lists each parent before its
    // descendants.
    std::size_t index = entries_.size();
    entries_.push_back(entry);

    // Re-reads entries_[index] after each recursive create instead of holding a reference across
    // it, because the recursion can reallocate entries_.
    auto children = [&](const char* key, bool arranged) {
      auto it = description.find(key);
      if (it == description.end()) return;
      const Entry& parent = entries_[index];
      if (!std::dynamic_pointer_cast<UIView>(object))
        fail(describe(parent) + " has " + key + " but is not a view");
      if (arranged && !std::dynamic_pointer_cast<UIStackView>(object))
        fail(describe(parent) + " has arrangedSubviews but is not a stack view");
      if (!it->is_array())
        fail("'" + std::string(key) + "' of " + describe(parent) + " is not a list");
      // Produces the text that a child's own messages wrap, so a bad child of view "root" reads
      // "an object in 'subviews' of 'root'".
      std::string childWhere =
          std::string(key) + "' of '" + (parent.id.empty() ? className : parent.id);
      for (const auto& child : *it) {
        std::size_t childIndex = create(child, childWhere);
        // Children are checked after they are created, so a non-view child fails with its own
        // class and id.
        if (!std::dynamic_pointer_cast<UIView>(entries_[childIndex].object))
          fail(describe(entries_[childIndex]) + " in '" + childWhere + "' is not a view");
        (arranged ? entries_[index].arrangedSubviews : entries_[index].subviews)
            .push_back(childIndex);
      }
    };
    // Plain subviews are created before arranged ones, which fixes their order in entries_.
    children("subviews", false);
    children("arrangedSubviews", true);
    return index;
  }

  void setProperty(Entry& entry, const std::string& key, const Json& value) {
    // Converts the ordered document value to a plain json for setValueForKey; a non-empty returned
    // string is the error, and it fails the load.
    std::string error = entry.object->setValueForKey(key, nlohmann::json(value));
    if (!error.empty()) fail(describe(entry) + ": " + error);
    if (key == kTranslatesKey) entry.setsTranslates = true;
  }

  // The frame first, as the nib's geometry is in place before anything reads it; then the
  // rest in document order.
  void setProperties(Entry& entry) {
    auto it = entry.description->find("properties");
    if (it == entry.description->end()) return;
    if (!it->is_object()) fail("the properties of " + describe(entry) + " are not an object");
    // The frame is applied before any other property, whatever its position in the document.
    if (auto frame = it->find("frame"); frame != it->end()) setProperty(entry, "frame", *frame);
    for (const auto& [key, value] : it->items()) {
      if (key != "frame") setProperty(entry, key, value);
    }
  }

  void buildTree(const Entry& entry) {
    auto view = std::dynamic_pointer_cast<UIView>(entry.object);
    if (!view) return;
    // A cell's subviews go into its content view, which fills it.
    UIViewPtr container = view;
    if (auto cell = std::dynamic_pointer_cast<UICollectionViewCell>(view))
      container = cell->contentView();
    else if (auto row = std::dynamic_pointer_cast<UITableViewCell>(view))
      container = row->contentView();
    for (std::size_t child : entry.subviews)
      container->addSubview(std::static_pointer_cast<UIView>(entries_[child].object));
    // create has already failed any non-stack view that lists arrangedSubviews, so this cast only
    // ever sees a UIStackView.
    if (entry.arrangedSubviews.empty()) return;
    auto stack = std::static_pointer_cast<UIStackView>(view);
    // Arranged subviews go to the stack view itself, never to a cell's content view.
    for (std::size_t child : entry.arrangedSubviews)
      stack->addArrangedSubview(std::static_pointer_cast<UIView>(entries_[child].object));
  }

  // Lookup order is the owner, then the nib's own ids, then the external objects. A nib id
  // therefore shadows an external object with the same id. An external entry holding a null
  // pointer counts as unknown.
  NSObjectPtr resolve(const std::string& id, const std::string& where) const {
    if (id == kOwner) {
      if (!owner_) fail(where + " names the owner, but the nib was instantiated without one");
      return owner_;
    }
    if (auto it = ids_.find(id); it != ids_.end()) return it->second;
    if (auto it = external_.find(id); it != external_.end() && it->second) return it->second;
    fail(where + " names the unknown id '" + id + "'");
  }

  std::shared_ptr<UIView> resolveView(const std::string& id, const std::string& where) const {
    auto view = std::dynamic_pointer_cast<UIView>(resolve(id, where));
    if (!view) fail(where + " names '" + id + "', which is not a view");
    return view;
  }

  NSLayoutAttribute attribute(const std::string& name, const std::string& where) const {
    auto attribute = NSLayoutConstraint::attributeNamed(name);
    // A name that maps to notAnAttribute is rejected just like an unknown name.
    if (!attribute || *attribute == NSLayoutAttribute::notAnAttribute)
      fail(where + " has the unknown attribute '" + name + "'");
    return *attribute;
  }

  // Builds every constraint before activating any of them, so all views named by constraints stop
  // translating their masks before activation.
  void makeConstraints() {
    auto it = doc_.find("constraints");
    if (it == doc_.end()) return;
    if (!it->is_array()) fail("'constraints' is not a list");
    std::set<UIView*> named;
    // Counts from 1 for messages, so the first constraint without an id is "constraint 1".
    std::size_t number = 0;
    for (const auto& c : *it) {
      ++number;
      std::string where = "constraint " + std::to_string(number);
      if (!c.is_object()) fail(where + " is not an object");
      if (auto id = c.find("id"); id != c.end() && id->is_string())
        where = "constraint '" + id->get<std::string>() + "'";
      checkKeys(c,
                {"id", "item", "attribute", "relatedTo", "relatedAttribute", "relation",
                 "multiplier", "constant", "priority"},
                where);
      auto item = resolveView(stringMember(c, "item", where), where);
      NSLayoutAttribute first = attribute(stringMember(c, "attribute", where), where);
      std::shared_ptr<UIView> related;
      NSLayoutAttribute second = NSLayoutAttribute::notAnAttribute;
      // Without relatedTo, the second attribute stays notAnAttribute, as for a fixed width. With
      // it, relatedAttribute defaults to the first attribute, so
      // {"item":"a","attribute":"top","relatedTo":"b"} pins a's top to b's top.
      if (c.contains("relatedTo")) {
        related = resolveView(stringMember(c, "relatedTo", where), where);
        second = c.contains("relatedAttribute")
                     ? attribute(stringMember(c, "relatedAttribute", where), where)
                     : first;
      } else if (c.contains("relatedAttribute")) {
        fail(where + " has a relatedAttribute but no relatedTo");
      }
      NSLayoutRelation relation = NSLayoutRelation::equal;
      if (c.contains("relation")) {
        std::string name = stringMember(c, "relation", where);
        if (name == "equal") {
          relation = NSLayoutRelation::equal;
        } else if (name == "lessThanOrEqual") {
          relation = NSLayoutRelation::lessThanOrEqual;
        } else if (name == "greaterThanOrEqual") {
          relation = NSLayoutRelation::greaterThanOrEqual;
        } else {
          fail(where + " has the unknown relation '" + name + "'");
        }
      }
      // Absent multiplier and constant give 1 and 0, so the related attribute is matched exactly.
      double multiplier = numberMember(c, "multiplier", where).value_or(1);
      double constant = numberMember(c, "constant", where).value_or(0);
      auto constraint = NSLayoutConstraint::constraintWithItem(item, first, relation, related,
                                                               second, multiplier, constant);
      if (auto priority = numberMember(c, "priority", where))
        constraint->setPriority(static_cast<float>(*priority));
      // The id becomes both the constraint's identifier and a registered id, so it collides with
      // object ids like any other.
      if (auto id = c.find("id"); id != c.end()) {
        if (!id->is_string()) fail("the id of " + where + " is not a string");
        constraint->setIdentifier(id->get<std::string>());
        registerId(id->get<std::string>(), constraint);
      }
      // Raw pointers are used only for membership; the entries and constraints keep the views
      // alive.
      named.insert(item.get());
      if (related) named.insert(related.get());
      constraints_.push_back(constraint);
    }
    // Views placed by constraints stop translating their autoresizing mask, unless the nib says
    // how they should behave.
    for (auto& entry : entries_) {
      // Only views that a constraint names as item or relatedTo are switched off; views without
      // constraints keep translating.
      auto* view = dynamic_cast<UIView*>(entry.object.get());
      if (view && named.count(view) && !entry.setsTranslates)
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    NSLayoutConstraint::activateConstraints(constraints_);
  }

  // Each outlet is set on its source object by name, and the object's own setOutlet decides
  // whether the name and the destination's type fit; its error text is reported with the source's
  // id.
  void connectOutlets() {
    auto it = doc_.find("outlets");
    if (it == doc_.end()) return;
    if (!it->is_array()) fail("'outlets' is not a list");
    std::size_t number = 0;
    for (const auto& o : *it) {
      ++number;
      std::string where = "outlet " + std::to_string(number);
      if (!o.is_object()) fail(where + " is not an object");
      if (auto name = o.find("name"); name != o.end() && name->is_string())
        where = "outlet '" + name->get<std::string>() + "'";
      checkKeys(o, {"source", "name", "destination"}, where);
      std::string sourceId = stringMember(o, "source", where);
      std::string name = stringMember(o, "name", where);
      NSObjectPtr source = resolve(sourceId, where);
      NSObjectPtr destination = resolve(stringMember(o, "destination", where), where);
      std::string error = source->setOutlet(name, destination);
      if (!error.empty()) fail("'" + sourceId + "' (" + source->className() + "): " + error);
    }
  }

  // Each action needs a UIControl, an event that NibValues can read, and a target that already
  // responds to the selector; all of this is checked before addTarget.
  void connectActions() {
    auto it = doc_.find("actions");
    if (it == doc_.end()) return;
    if (!it->is_array()) fail("'actions' is not a list");
    std::size_t number = 0;
    for (const auto& a : *it) {
      ++number;
      std::string where = "action " + std::to_string(number);
      if (!a.is_object()) fail(where + " is not an object");
      if (auto selector = a.find("selector"); selector != a.end() && selector->is_string())
        where = "action '" + selector->get<std::string>() + "'";
      checkKeys(a, {"control", "event", "target", "selector"}, where);
      std::string controlId = stringMember(a, "control", where);
      auto control = std::dynamic_pointer_cast<UIControl>(resolve(controlId, where));
      if (!control) fail(where + " names '" + controlId + "', which is not a control");
      const Json& eventValue = member(a, "event", where);
      // The event value may be any JSON form NibValues accepts; on failure, the message shows the
      // raw value through dump.
      auto events = NibValues::controlEvents(nlohmann::json(eventValue));
      if (!events) fail(where + " has the unknown event " + eventValue.dump());
      std::string targetId = stringMember(a, "target", where);
      NSObjectPtr target = resolve(targetId, where);
      std::string selector = stringMember(a, "selector", where);
      if (!target->respondsToSelector(selector))
        fail("target '" + targetId + "' (" + target->className() + ") does not respond to '" +
             selector + "'");
      control->addTarget(target, selector, *events);
    }
  }

  // Post-order, so every view awakes after all its subviews and arranged subviews. Recursion depth
  // follows the nesting, which document() bounds.
  void awake(std::size_t index) {
    const Entry& entry = entries_[index];
    for (std::size_t child : entry.subviews) awake(child);
    for (std::size_t child : entry.arrangedSubviews) awake(child);
    entry.object->awakeFromNib();
  }

  std::string nib_;
  // A reference to the document cached by UINib, which outlives the loader during
  // instantiateWithOwner.
  const Json& doc_;
  NSObjectPtr owner_;
  const std::map<std::string, NSObjectPtr>& external_;
  std::vector<Entry> entries_;
  std::vector<std::size_t> topLevel_;
  std::map<std::string, NSObjectPtr> ids_;
  std::vector<NSLayoutConstraintPtr> constraints_;
};

}  // namespace

// For name "Main", the path is <resourcesPath>/Main.nib.json; nothing is read here.
UINib::UINib(std::string name, std::filesystem::path resourcesPath)
    : name_(std::move(name)), path_(std::move(resourcesPath) / (name_ + ".nib.json")) {}

UINibPtr UINib::nibWithNibName(const std::string& name, const Bundle* bundle) {
  // A null bundle means the main bundle.
  const Bundle& b = bundle ? *bundle : Bundle::main();
  return std::make_shared<UINib>(name, b.resourcesPath());
}

// Leaves path_ empty; document() reads data_ and never touches the file system for such a nib.
UINibPtr UINib::nibWithData(std::string data, const std::string& name) {
  auto nib = std::make_shared<UINib>();
  nib->name_ = name;
  nib->data_ = std::move(data);
  return nib;
}

// Parses at most once: later calls return the cache. Text given as data is moved out and dropped,
// so it is not kept twice. Any failure stops the process, so a partly loaded state is never
// returned.
const nlohmann::ordered_json& UINib::document() {
  if (document_) return *document_;
  std::string text;
  if (data_) {
    text = std::move(*data_);
    data_.reset();
  } else {
    std::error_code ec;
    // The existence check comes first, so a missing nib gets a "not found" message rather than a
    // read error.
    if (!std::filesystem::exists(path_, ec))
      programmingError("nib '" + name_ + "' not found (looked for " + path_.string() + ")");
    std::string error;
    auto contents = readRegularFile(path_, kMaxNibBytes, error);
    if (!contents)
      programmingError("nib '" + name_ + "' cannot be read: " + path_.string() + ": " + error);
    text = std::move(*contents);
  }
  // The nesting is checked on the raw text before parsing, so a deeply nested document never
  // reaches the recursive parser.
  if (nestsDeeperThan(text, kMaxNibDepth))
    programmingError("nib '" + name_ + "' is nested deeper than " + std::to_string(kMaxNibDepth) +
                     " levels");
  try {
    document_ = std::make_shared<const Json>(Json::parse(text));
  } catch (const Json::exception& e) {
    programmingError("nib '" + name_ + "' is not valid JSON: " + e.what());
  }
  return *document_;
}

// Registers the UIKit classes before lookup, so the registry can find them by name. Each call
// builds new objects from the same cached document.
std::vector<NSObjectPtr> UINib::instantiateWithOwner(
    const NSObjectPtr& owner, const std::map<std::string, NSObjectPtr>& externalObjects) {
  registerUIKitClasses();
  NibLoader loader(name_, document(), owner, externalObjects);
  return loader.load();
}
