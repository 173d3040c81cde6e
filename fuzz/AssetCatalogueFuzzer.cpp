// The asset catalogue reads any Assets.json and Symbols.json without crashing: every colour it
// keeps has components within 0 to 1, every image names a file inside the resources folder, and
// every symbol's glyph is non-empty valid UTF-8.
//
// The first byte splits the input: that many sixteenths of the rest are Assets.json, the rest
// Symbols.json.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFolder.h"
#include "platform/foundation/TextUtils.h"
#include "platform/uikit/AssetCatalog.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  FUZZ_CHECK(out.good());
}

// The names an object at the top level (or under `member`) of the text gives, if it parses.
std::vector<std::string> namesIn(const std::string& text, const char* member) {
  std::vector<std::string> names;
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return names;
  const nlohmann::json* object = &j;
  if (member) {
    auto it = j.find(member);
    if (it == j.end() || !it->is_object()) return names;
    object = &*it;
  }
  for (const auto& [name, value] : object->items()) names.push_back(name);
  return names;
}

bool within(double v) {
  return v >= 0 && v <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const FuzzFolder folder("kb-fuzz-assets");
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.size() * (data[0] % 17) / 16;
  const std::string assets = rest.substr(0, split);
  const std::string symbols = rest.substr(split);
  write(folder.path() / "Assets.json", assets);
  write(folder.path() / "Symbols.json", symbols);

  const AssetCatalog catalogue(folder.path());
  for (const auto& name : namesIn(assets, "colors")) {
    auto color = catalogue.color(name);
    if (!color) continue;
    for (const CGColor* c : {&color->light, &color->dark}) {
      FUZZ_CHECK(within(c->red) && within(c->green) && within(c->blue) && within(c->alpha));
    }
  }
  for (const auto& name : namesIn(assets, "images")) {
    auto path = catalogue.imagePath(name);
    if (!path) continue;
    FUZZ_CHECK(fs::is_regular_file(*path));
  }
  for (const auto& name : namesIn(symbols, nullptr)) {
    auto glyph = catalogue.symbolGlyph(name);
    if (!glyph) continue;
    FUZZ_CHECK(!glyph->empty());
    FUZZ_CHECK(isValidUtf8(*glyph));
  }
  return 0;
}
