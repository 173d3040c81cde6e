#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// The extension's resources: Info.json, nibs, assets and localized strings.
// The folder is $KEYBOARD_RESOURCES_DIR, else `resources/` next to the running binary, else the
// source tree's `resources/` (builds run from the build tree).
class Bundle {
 public:
  static Bundle& main();
  explicit Bundle(std::filesystem::path resourcesPath);

  const std::filesystem::path& resourcesPath() const { return path_; }
  // The file `name.ext` in the resources folder, if it exists.
  std::optional<std::filesystem::path> pathForResource(const std::string& name,
                                                       const std::string& ext) const;
  const nlohmann::json& infoDictionary() const;
  // A string value of Info, if present and a string.
  std::optional<std::string> objectForInfoDictionaryKey(const std::string& key) const;
  std::string bundleIdentifier() const;
  // The translation of `key` in `table` (Localizable by default); `value` when there is none and
  // it is not empty, else the key itself.
  std::string localizedStringForKey(const std::string& key, const std::string& value = {},
                                    const std::string& table = "Localizable") const;

 private:
  std::filesystem::path path_;
  // Read on first use (a pointer, so that the header needs only the declaration of json).
  mutable std::shared_ptr<const nlohmann::json> info_;
  mutable std::map<std::string, std::map<std::string, std::string>> tables_;
};

// Parses the platform's `"key" = "value";` strings format. Returns false and sets `error` (with a
// line number) on a malformed file; entries read before the fault are kept.
bool parseStringsFile(const std::string& text, std::map<std::string, std::string>& out,
                      std::string& error);
