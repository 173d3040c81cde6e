#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/quartz/CALayerContent.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"

class Bundle;

// Converters from the JSON values of nibs to platform values, shared by every class's key-value
// setters and by the nib loader. Each returns none (and, where it takes one, fills `error`) for a
// value of the wrong shape; none of them throws.
class NibValues {
 public:
  static std::optional<double> number(const nlohmann::json& v);
  // true/false, 0/1, "true"/"false", "YES"/"NO".
  static std::optional<bool> boolean(const nlohmann::json& v);
  static std::optional<std::string> string(const nlohmann::json& v);

  // null = no colour (no error). A string: "#RRGGBB[AA]", a system colour ("labelColor",
  // "clearColor", ...) or an asset catalogue name. An object: {"r","g","b"[,"a"]} with 0...1
  // components, {"white"[,"alpha"]}, {"name"[,"alpha"]}, {"system": "clear" | "white" | "label"
  // | ...[,"alpha"]}, or {"light": ..., "dark": ...}.
  static std::optional<UIColorPtr> color(const nlohmann::json& v, std::string& error);
  static std::optional<UIColorPtr> color(const nlohmann::json& v, std::string& error,
                                         const Bundle& bundle);
  // A number (point size, system font) or {"size": N, "weight": "medium" | number,
  // "family": "Inter", "italic": bool}. Sizes default to 17, weights to regular.
  static std::optional<UIFontPtr> font(const nlohmann::json& v, std::string& error);
  static std::optional<CGFloat> fontWeight(const nlohmann::json& v);
  // null = no image. A name (imageNamed) or {"system": "symbol.name", "pointSize": N,
  // "weight": "light", "scale": "medium"} / {"named": "name"}. A missing image is an error.
  static std::optional<UIImagePtr> image(const nlohmann::json& v, std::string& error);

  // {"width","height"} or [w, h].
  static std::optional<CGSize> size(const nlohmann::json& v);
  // {"x","y"} or [x, y].
  static std::optional<CGPoint> point(const nlohmann::json& v);
  // {"x","y","width","height"} or [x, y, w, h].
  static std::optional<CGRect> rect(const nlohmann::json& v);
  // {"top","left","bottom","right"} (missing ones 0), [t, l, b, r] or one number for all four.
  static std::optional<UIEdgeInsets> insets(const nlohmann::json& v);

  // "left", "center", "right", "justified", "natural" or the platform number.
  static std::optional<NSTextAlignment> textAlignment(const nlohmann::json& v);
  // "scaleToFill", "scaleAspectFit", "scaleAspectFill", "center", "top", ... or the number.
  static std::optional<UIViewContentMode> contentMode(const nlohmann::json& v);
  static std::optional<NSLineBreakMode> lineBreakMode(const nlohmann::json& v);
  // "normal", "highlighted", "disabled", "selected" (or a list of them, or the number).
  static std::optional<unsigned> controlState(const nlohmann::json& v);
  // "touchDown", "touchUpInside", "valueChanged", "editingChanged", "allTouchEvents",
  // "allEvents", ... (or a list of them, or the number).
  static std::optional<unsigned> controlEvents(const nlohmann::json& v);
  static std::optional<UIImageSymbolWeight> symbolWeight(const nlohmann::json& v);
  static std::optional<UIImageSymbolScale> symbolScale(const nlohmann::json& v);

  // Registers a property whose setter parses with `parse` and applies with `apply`.
  template <class T, class V>
  static void bind(ClassInfo& info, const std::string& name,
                   std::function<std::optional<V>(const nlohmann::json&, std::string&)> parse,
                   std::function<void(T&, const V&)> apply,
                   std::function<nlohmann::json(const T&)> get = {}) {
    ClassInfo::PropertyGetter getter;
    if (get) getter = [get](const NSObject& self) { return get(static_cast<const T&>(self)); };
    info.property(
        name,
        [parse, apply](NSObject& self, const nlohmann::json& value) -> std::string {
          std::string error;
          auto parsed = parse(value, error);
          if (!parsed) return error.empty() ? "value of the wrong kind" : error;
          apply(static_cast<T&>(self), *parsed);
          return {};
        },
        getter);
  }
  // Wraps a converter that takes no error argument.
  template <class V>
  static std::function<std::optional<V>(const nlohmann::json&, std::string&)> simple(
      std::optional<V> (*fn)(const nlohmann::json&), const char* expected) {
    return [fn, expected](const nlohmann::json& v, std::string& error) {
      auto r = fn(v);
      if (!r) error = std::string("expected ") + expected;
      return r;
    };
  }
};
