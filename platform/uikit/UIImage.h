#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/quartz/CGImage.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImageSymbolConfiguration.h"

class Bundle;
class UIImage;
using UIImagePtr = std::shared_ptr<UIImage>;

enum class UIImageRenderingMode { automatic = 0, alwaysOriginal = 1, alwaysTemplate = 2 };

// A picture: a PNG, an SVG, or a symbol drawn from the symbol font. Immutable; the `with...`
// operations make new images sharing the same pixels.
class UIImage : public NSObject {
  KB_DECLARE_CLASS(UIImage)

 public:
  UIImage() = default;
  explicit UIImage(CGImageRef image) : image_(std::move(image)) {}

  // A named image of the bundle (the main bundle by default): the asset catalogue's "images"
  // entry, else images/<name>, <name>.png or <name>.svg. None when there is no such file or it
  // cannot be read.
  static UIImagePtr imageNamed(const std::string& name);
  static UIImagePtr imageNamed(const std::string& name, const Bundle& bundle);
  // A PNG or SVG file; none (with a diagnostic) when unreadable.
  static UIImagePtr imageWithContentsOfFile(const std::filesystem::path& path);
  static UIImagePtr imageWithCGImage(CGImageRef image);

  // A symbol by its platform name, drawn through the bundle's Symbols.json; none for a name the
  // map does not know. Symbols draw as templates (in the tint colour) unless told otherwise.
  static UIImagePtr systemImageNamed(const std::string& name);
  static UIImagePtr systemImageNamed(const std::string& name,
                                     const UIImageSymbolConfigurationPtr& configuration);
  static UIImagePtr systemImageNamed(const std::string& name,
                                     const UIImageSymbolConfigurationPtr& configuration,
                                     const Bundle& bundle);

  UIImagePtr imageWithRenderingMode(UIImageRenderingMode mode) const;
  // An image drawn in `color` (as a template with its own colour, whatever the tint).
  UIImagePtr imageWithTintColor(const UIColorPtr& color) const;
  // For symbols: the same symbol drawn with another configuration.
  UIImagePtr imageWithConfiguration(const UIImageSymbolConfigurationPtr& configuration) const;

  CGImageRef CGImage() const { return image_; }
  CGSize size() const { return image_ ? image_->size() : CGSize{}; }
  CGFloat scale() const { return image_ ? image_->scale() : 1; }
  UIImageRenderingMode renderingMode() const { return renderingMode_; }
  bool isSymbolImage() const { return !symbolName_.empty(); }
  const std::string& symbolName() const { return symbolName_; }
  const UIImageSymbolConfigurationPtr& symbolConfiguration() const { return configuration_; }
  const UIColorPtr& tintColor() const { return tintColor_; }
  // Whether the image draws as a mask in a tint colour. `templateByDefault` is the viewer's
  // choice for automatic images (system buttons tint theirs); symbols are templates anyway.
  bool drawsAsTemplate(bool templateByDefault = false) const;

 private:
  UIImagePtr clone() const;

  CGImageRef image_;
  UIImageRenderingMode renderingMode_ = UIImageRenderingMode::automatic;
  std::string symbolName_;
  std::string symbolGlyph_;
  UIImageSymbolConfigurationPtr configuration_;
  UIColorPtr tintColor_;
};
