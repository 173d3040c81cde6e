#pragma once

#include <cstdint>
#include <string_view>

// Whether a JSON number literal denotes a whole number within the signed 64-bit range ("7",
// "1.0", "2e3", "-0.5e1"); its value in `out` if so. Read from the literal's digits, never
// through a double, so nothing is rounded on the way.
bool exactInt64(std::string_view literal, std::int64_t& out);
