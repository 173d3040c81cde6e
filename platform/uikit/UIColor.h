#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/quartz/CGColor.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UITraitCollection.h"

class Bundle;
class UIColor;
using UIColorPtr = std::shared_ptr<UIColor>;

// An sRGB colour with alpha, optionally with a second value for the dark appearance. Colours are
// immutable and shared; "no colour" is a null pointer.
class UIColor : public NSObject {
  KB_DECLARE_CLASS(UIColor)

 public:
  UIColor() = default;
  explicit UIColor(CGColor light) : light_(light), dark_(light) {}
  UIColor(CGColor light, CGColor dark) : light_(light), dark_(dark) {}

  static UIColorPtr colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha = 1);
  static UIColorPtr colorWithWhite(CGFloat white, CGFloat alpha = 1);
  static UIColorPtr colorWithCGColor(const CGColor& color);
  static UIColorPtr colorWithLightAndDark(const CGColor& light, const CGColor& dark);
  // "#RRGGBB" or "#RRGGBBAA" (the '#' is optional); none when malformed.
  static UIColorPtr colorWithHexString(const std::string& hex);
  static std::optional<CGColor> parseHex(const std::string& hex);

  // The asset catalogue's colour of that name in `bundle` (the main bundle by default); none when
  // the catalogue has no such colour.
  static UIColorPtr colorNamed(const std::string& name);
  static UIColorPtr colorNamed(const std::string& name, const Bundle& bundle);

  static UIColorPtr clearColor();
  static UIColorPtr whiteColor();
  static UIColorPtr blackColor();
  static UIColorPtr grayColor();
  static UIColorPtr lightGrayColor();
  static UIColorPtr darkGrayColor();
  static UIColorPtr redColor();
  static UIColorPtr greenColor();
  static UIColorPtr blueColor();
  static UIColorPtr systemBlueColor();
  static UIColorPtr systemGrayColor();
  static UIColorPtr labelColor();
  static UIColorPtr secondaryLabelColor();
  // Placeholders of text fields, for the light or dark appearance.
  static UIColorPtr placeholderTextColor();
  static UIColorPtr systemBackgroundColor();
  static UIColorPtr secondarySystemBackgroundColor();
  // System colours by their platform name ("labelColor", "clearColor", ...); none when unknown.
  static UIColorPtr systemColorNamed(const std::string& name);

  // The value for the current trait collection.
  CGColor cgColor() const;
  CGColor resolvedCGColor(const UITraitCollection& traits) const;
  UIColorPtr resolvedColorWithTraitCollection(const UITraitCollection& traits) const;
  CGColor lightValue() const { return light_; }
  CGColor darkValue() const { return dark_; }
  bool hasDarkVariant() const { return !(light_ == dark_); }

  UIColorPtr colorWithAlphaComponent(CGFloat alpha) const;
  // Components of the current value.
  void getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
  CGFloat alpha() const { return cgColor().alpha; }
  bool isEqual(const UIColor& other) const;

 private:
  CGColor light_ = CGColor::black();
  CGColor dark_ = CGColor::black();
};

// Whether two possibly-absent colours are the same.
bool UIColorEqual(const UIColorPtr& a, const UIColorPtr& b);
