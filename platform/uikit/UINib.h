#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/NSObject.h"

class Bundle;
class UINib;
using UINibPtr = std::shared_ptr<UINib>;

// A nib: a JSON description of objects (resources/<name>.nib.json) that instantiating turns into
// live, connected objects.
//
// Instantiating creates every object through the class registry (depth first, in document
// order), sets their properties by name (NSObject::setValueForKey), builds the view tree
// (subviews, a stack view's arranged subviews; a cell's subviews go inside its content
// view),
// activates the constraints, connects the outlets and the actions, and then sends awakeFromNib
// to every object: each top-level tree in post-order (children before their parent, top-level
// objects in order), then the constraints in document order.
//
// A nib is code: an unreadable or malformed nib, one nested deeper than 100 levels, an unknown
// class, property, outlet, selector or id stops the process through programmingError with a message
// naming the nib and the name.
class UINib : public NSObject {
  KB_DECLARE_CLASS(UINib)

 public:
  UINib() = default;
  UINib(std::string name, std::filesystem::path resourcesPath);

  // The nib `name` of `bundle` (the main bundle when none). Nothing is read yet: a missing nib
  // is a programming error when it is instantiated.
  static UINibPtr nibWithNibName(const std::string& name, const Bundle* bundle = nullptr);
  static UINibPtr nibWithNibName(const std::string& name, const Bundle& bundle) {
    return nibWithNibName(name, &bundle);
  }

  // A nib read from `data` instead of a file; `name` is what its messages call it.
  static UINibPtr nibWithData(std::string data, const std::string& name);

  // Makes a fresh set of the nib's objects and returns the top-level ones, in order. Outlets
  // and actions may name "owner" (the File's Owner; a programming error when none is given)
  // and, besides the nib's own ids, the ids of `externalObjects`.
  std::vector<NSObjectPtr> instantiateWithOwner(
      const NSObjectPtr& owner, const std::map<std::string, NSObjectPtr>& externalObjects = {});

  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  const nlohmann::ordered_json& document();

  std::string name_;
  std::filesystem::path path_;
  std::optional<std::string> data_;  // the text of a nib made from data, until parsed
  // Parsed once, keeping the key order so that properties are set in the order listed.
  std::shared_ptr<const nlohmann::ordered_json> document_;
};
