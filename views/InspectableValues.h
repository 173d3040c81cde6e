#pragma once

#include <nlohmann/json_fwd.hpp>

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UIColor.h"

// How the Interface-Builder properties read back through key-value coding: in the same forms a
// nib writes them, so that a value read can be set again.
namespace InspectableValues {
// "#RRGGBBAA" of the current value; null for no colour.
nlohmann::json color(const UIColorPtr& color);
nlohmann::json size(const CGSize& size);
nlohmann::json insets(const UIEdgeInsets& insets);
}  // namespace InspectableValues
