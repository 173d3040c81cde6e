#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "controller/KeyboardControllerClasses.h"
#include "platform/foundation/Bundle.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIInputViewController.h"

namespace {
using json = nlohmann::json;

// Every object description of a nib document (top-level objects and their subviews, at any
// depth): whatever carries a "class".
void collectObjects(const json& node, std::vector<const json*>& out) {
  if (node.is_object()) {
    if (auto it = node.find("class"); it != node.end() && it->is_string()) out.push_back(&node);
    for (const auto& [key, value] : node.items()) collectObjects(value, out);
  } else if (node.is_array()) {
    for (const auto& value : node) collectObjects(value, out);
  }
}

std::vector<std::filesystem::path> keyboardNibs() {
  std::vector<std::filesystem::path> nibs;
  for (const auto& entry : std::filesystem::directory_iterator(Bundle::main().resourcesPath())) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 9 && name.ends_with(".nib.json")) nibs.push_back(entry.path());
  }
  return nibs;
}
}  // namespace

// The one registration the test main runs, as the apps do, leaves nothing a nib of the keyboard
// names unknown: each class is made by name, and each property it sets (the view extensions'
// among them) has a setter.
TEST(KeyboardClassesTest, OneRegistrationCoversEveryClassAndPropertyTheNibsName) {
  const auto nibs = keyboardNibs();
  ASSERT_GE(nibs.size(), 2u) << Bundle::main().resourcesPath();
  for (const auto& path : nibs) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path);
    const json document = json::parse(in);
    std::vector<const json*> objects;
    collectObjects(document["objects"], objects);
    ASSERT_FALSE(objects.empty());
    for (const json* object : objects) {
      const std::string className = (*object)["class"].get<std::string>();
      const ClassInfo* info = ClassRegistry::shared().find(className);
      ASSERT_NE(info, nullptr) << className << " is not registered";
      auto properties = object->find("properties");
      if (properties == object->end()) continue;
      for (const auto& [key, value] : properties->items()) {
        EXPECT_NE(info->findPropertySetter(key), nullptr) << className << " has no '" << key << "'";
      }
    }
  }
}

// The principal class Info names is registered as an input view controller, and registering
// again changes nothing.
TEST(KeyboardClassesTest, ThePrincipalClassIsRegisteredAndRegisteringAgainChangesNothing) {
  const auto principal = Bundle::main().objectForInfoDictionaryKey("NSExtensionPrincipalClass");
  ASSERT_TRUE(principal);
  const ClassInfo* info = ClassRegistry::shared().find(*principal);
  ASSERT_NE(info, nullptr) << *principal;
  EXPECT_TRUE(info->isKindOf(UIInputViewController::staticClassInfo()));

  auto before = ClassRegistry::shared().names();
  registerKeyboardControllerClasses();
  auto after = ClassRegistry::shared().names();
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
}
