#pragma once

#include <string>

// A programming error (a missing outlet, nib or required resource) stops the process with a
// message naming what is missing. Never used for bad input.
[[noreturn]] void programmingError(const std::string& message);
