#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/quartz/CGColor.h"

class Bundle;

// The resources behind named colours, named images and symbols of one bundle: Assets.json
// ({"colors": {name: {"light": "#RRGGBB[AA]", "dark": ...}}, "images": {name: "images/f.png"}})
// and Symbols.json ({symbol name: glyph or ligature name}). Read once per resources folder; a
// missing file is empty, a damaged file or entry is reported on stderr and skipped.
class AssetCatalog {
 public:
  struct ColorEntry {
    CGColor light;
    CGColor dark;
  };

  static const AssetCatalog& forBundle(const Bundle& bundle);
  explicit AssetCatalog(const std::filesystem::path& resourcesPath);

  std::optional<ColorEntry> color(const std::string& name) const;
  // The file of a named image (Assets.json first, then images/<name>[.png|.svg]).
  std::optional<std::filesystem::path> imagePath(const std::string& name) const;
  // The text to draw with the symbol font: one code point, or a ligature name.
  std::optional<std::string> symbolGlyph(const std::string& name) const;

  // The family symbols are drawn with.
  static constexpr const char* kSymbolFontFamily = "Material Icons";

 private:
  void loadAssets();
  void loadSymbols();

  std::filesystem::path path_;
  std::map<std::string, ColorEntry> colors_;
  std::map<std::string, std::string> images_;
  std::map<std::string, std::string> symbols_;
};
