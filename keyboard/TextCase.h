#pragma once

#include <string>
#include <string_view>

// Upper and lower case of key titles, code point by code point (Unicode simple case mapping).
// Bytes that are not well-formed UTF-8 are kept as they are.
std::string uppercased(std::string_view text);
std::string lowercased(std::string_view text);
