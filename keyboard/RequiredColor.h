#pragma once

#include <string>

#include "platform/uikit/UIColor.h"

// A named colour of the asset catalogue that the code needs the value of. A missing one is a
// programming error, like a missing nib: the process stops with a message naming it and what it
// was needed for.
UIColorPtr requiredColorNamed(const std::string& name, const std::string& neededFor);
