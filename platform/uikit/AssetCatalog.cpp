/*
 * Builds one bundle's table of named colours, images and symbols from Assets.json and
 * Symbols.json, and answers lookups by name. forBundle hands out one catalogue per resources
 * folder, and the constructor reads both files once, so the maps are only read afterwards.
 * readJson decides what a missing, unreadable, too deep or non-object file means. The loaders then
 * warn about each bad entry, skip it and keep the rest.
 */
#include "platform/uikit/AssetCatalog.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/foundation/BoundedFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JSONDepth.h"
#include "platform/foundation/TextUtils.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/UIColor.h"

namespace {
// The catalogue files are small; a larger one (or a device in their place) is not read.
constexpr std::size_t kMaxCatalogueBytes = std::size_t(4) << 20;

std::optional<nlohmann::json> readJson(const std::filesystem::path& p) {
  std::error_code ec;
  // A missing file is no error: the catalogue simply has no entries from it.
  if (!std::filesystem::exists(p, ec)) return std::nullopt;
  std::string error;
  auto text = readRegularFile(p, kMaxCatalogueBytes, error);
  // The named colours are code's: a catalogue that is there but cannot be read is a broken
  // bundle, not a catalogue without colours.
  if (!text) programmingError("cannot read " + p.string() + ": " + error);
  // Checked on the raw text before parsing, so a deeply nested file is turned away without
  // reaching the parser.
  if (nestsDeeperThan(*text, 64)) {
    std::fprintf(stderr, "assets: %s is nested deeper than 64 levels; ignoring it\n",
                 p.string().c_str());
    return std::nullopt;
  }
  // Parses without exceptions: bad JSON yields a discarded value, tested on the next line, instead
  // of throwing.
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    std::fprintf(stderr, "assets: %s is not a JSON object; ignoring it\n", p.string().c_str());
    return std::nullopt;
  }
  return parsed;
}

void warn(const std::filesystem::path& file, const std::string& what) {
  std::fprintf(stderr, "assets: %s: %s\n", file.string().c_str(), what.c_str());
}

// "\uXXXX" written out as text (six characters) is taken as that code point; none for a
// surrogate half, which is no character.
std::optional<std::string> decodeEscapedCodepoint(const std::string& s) {
  // Anything that is not exactly a backslash, 'u' or 'U' and four more characters is returned as
  // it stands, such as a ligature name or a glyph written directly.
  if (s.size() != 6 || s[0] != '\\' || (s[1] != 'u' && s[1] != 'U')) return s;
  unsigned cp = 0;
  for (size_t i = 2; i < 6; ++i) {
    char c = s[i];
    int v = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    // A character that is not a hex digit means the text is no escape, so it too is kept as
    // written.
    if (v < 0) return s;
    cp = cp * 16 + static_cast<unsigned>(v);
  }
  std::string out;
  // Code point zero, and any value appendUtf8 refuses, gives none, which loadSymbols reports and
  // skips.
  if (cp == 0 || !appendUtf8(out, cp)) return std::nullopt;
  return out;
}
}  // namespace

// One catalogue per resources path, built on first request under the lock and kept for the life of
// the process; the unique_ptr keeps each catalogue at a fixed address, so references already
// handed out stay valid as the map grows.
const AssetCatalog& AssetCatalog::forBundle(const Bundle& bundle) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<AssetCatalog>> catalogs;
  std::lock_guard lock(mutex);
  auto key = bundle.resourcesPath().string();
  auto& slot = catalogs[key];
  if (!slot) slot = std::make_unique<AssetCatalog>(bundle.resourcesPath());
  return *slot;
}

AssetCatalog::AssetCatalog(const std::filesystem::path& resourcesPath) : path_(resourcesPath) {
  loadAssets();
  loadSymbols();
}

void AssetCatalog::loadAssets() {
  auto file = path_ / "Assets.json";
  auto json = readJson(file);
  if (!json) return;
  if (auto it = json->find("colors"); it != json->end()) {
    if (!it->is_object()) {
      warn(file, "\"colors\" is not an object");
    } else {
      for (const auto& [name, value] : it->items()) {
        std::optional<CGColor> light, dark;
        // A bare string is the light colour and, with no dark one, serves for dark too.
        if (value.is_string()) {
          light = UIColor::parseHex(value.get<std::string>());
        } else if (value.is_object()) {
          if (auto l = value.find("light"); l != value.end() && l->is_string())
            light = UIColor::parseHex(l->get<std::string>());
          if (auto d = value.find("dark"); d != value.end() && d->is_string())
            dark = UIColor::parseHex(d->get<std::string>());
          // Only a dark value given: it stands for light as well, so {"dark": "#000000"} yields
          // that colour in both modes.
          if (!light && dark) light = dark;
        }
        // Values that parseHex rejects count as absent, so an entry with neither usable value is
        // dropped.
        if (!light) {
          warn(file, "colour \"" + name + "\" has no valid \"light\" value; skipped");
          continue;
        }
        // Dark falls back to light, so every stored entry has both colours.
        colors_[name] = {*light, dark.value_or(*light)};
      }
    }
  }
  if (auto it = json->find("images"); it != json->end()) {
    if (!it->is_object()) {
      warn(file, "\"images\" is not an object");
    } else {
      for (const auto& [name, value] : it->items()) {
        if (!value.is_string()) {
          warn(file, "image \"" + name + "\" is not a file name; skipped");
          continue;
        }
        // Kept as written, relative to the resources folder; whether the file exists is checked
        // only when imagePath asks for it.
        images_[name] = value.get<std::string>();
      }
    }
  }
}

void AssetCatalog::loadSymbols() {
  auto file = path_ / "Symbols.json";
  auto json = readJson(file);
  if (!json) return;
  for (const auto& [name, value] : json->items()) {
    // Empty strings are refused, since they would draw nothing.
    if (!value.is_string() || value.get<std::string>().empty()) {
      warn(file, "symbol \"" + name + "\" is not a glyph; skipped");
      continue;
    }
    auto glyph = decodeEscapedCodepoint(value.get<std::string>());
    // The result is checked as UTF-8 whether it came from an escape or was kept as written.
    if (!glyph || !isValidUtf8(*glyph)) {
      warn(file, "symbol \"" + name + "\" is not a Unicode character; skipped");
      continue;
    }
    symbols_[name] = std::move(*glyph);
  }
}

std::optional<AssetCatalog::ColorEntry> AssetCatalog::color(const std::string& name) const {
  auto it = colors_.find(name);
  if (it == colors_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::filesystem::path> AssetCatalog::imagePath(const std::string& name) const {
  std::error_code ec;
  // A name listed in Assets.json is final: if its file is gone, the miss is reported and the
  // images folder is not tried.
  if (auto it = images_.find(name); it != images_.end()) {
    auto p = path_ / it->second;
    if (std::filesystem::is_regular_file(p, ec)) return p;
    std::fprintf(stderr, "assets: image \"%s\" names %s, which does not exist\n", name.c_str(),
                 p.string().c_str());
    return std::nullopt;
  }
  // Empty names and names containing ".." are not looked up in the images folder at all.
  if (name.empty() || name.find("..") != std::string::npos) return std::nullopt;
  // Tries the name as given, then with .png, then .svg: "close" checks images/close,
  // images/close.png and images/close.svg and returns the first that is a regular file.
  for (const char* ext : {"", ".png", ".svg"}) {
    auto p = path_ / "images" / (name + ext);
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

std::optional<std::string> AssetCatalog::symbolGlyph(const std::string& name) const {
  auto it = symbols_.find(name);
  if (it == symbols_.end()) return std::nullopt;
  return it->second;
}
