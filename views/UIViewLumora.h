#pragma once

#include <string>

#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIView.h"

// The Interface-Builder properties of every view (buttons carry the same): layer shadow,
// corners, border and gradient. They keep no state of their own; each reads and writes the
// view's layer. Values derived from the size (the half-height radius, the shadow path, a
// gradient's frame) are taken when set and do not follow later size changes.
class UIViewLumora {
 public:
  static bool isDropShadowEnabled(const UIView& view);
  static void setIsDropShadowEnabled(UIView& view, bool enabled);
  // Clear when the layer has no shadow colour.
  static UIColorPtr shadowColor(const UIView& view);
  static void setShadowColor(UIView& view, const UIColorPtr& color);
  static float shadowOpacity(const UIView& view);
  static void setShadowOpacity(UIView& view, float opacity);
  static CGFloat shadowRadius(const UIView& view);
  static void setShadowRadius(UIView& view, CGFloat radius);
  static bool hasRoundedCorners(const UIView& view);
  static void setHasRoundedCorners(UIView& view, bool rounded);
  static CGFloat cornerRadius(const UIView& view);
  static void setCornerRadius(UIView& view, CGFloat radius);
  // Clear when the layer has no border colour.
  static UIColorPtr borderColor(const UIView& view);
  static void setBorderColor(UIView& view, const UIColorPtr& color);
  static CGFloat borderWidth(const UIView& view);
  static void setBorderWidth(UIView& view, CGFloat width);
  // Always none: each set adds one more gradient layer behind everything (none adds nothing).
  static UIColorPtr gradientStartColor(const UIView& view);
  static void setGradientStartColor(UIView& view, const UIColorPtr& color);
  static UIColorPtr gradientEndColor(const UIView& view);
  static void setGradientEndColor(UIView& view, const UIColorPtr& color);
  static CGSize customShadowOffset(const UIView& view);
  static void setCustomShadowOffset(UIView& view, const CGSize& offset);

  // Adds the eleven properties to a class table (UIView's, and UIButton's).
  static void registerProperties(ClassInfo& info);

 private:
  static void addGradient(UIView& view, const CGColor& start, const CGColor& end);
};
