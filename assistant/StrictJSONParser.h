#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

// Parses one JSON text exactly: a number written with a fraction or an exponent whose value is
// a whole number within 64 bits ("1.0", "2e3") is kept as an integer, every other such number
// stays a double, and integers past the signed 64-bit range stay unsigned or double, so that a
// reader can tell "whole and in range" from the rest without rounding. Later duplicate keys
// replace earlier ones.
class StrictJSONParser {
 public:
  // None on malformed JSON, with a description in `error`.
  static std::optional<nlohmann::json> parse(std::string_view text, std::string& error);
  // Whether a JSON number literal denotes a whole number within the signed 64-bit range;
  // its value in `out` if so.
  static bool exactInt64(std::string_view literal, std::int64_t& out);
};
