/*
 * Searches the stored header fields in order and returns the first value whose name matches
 * without regard to case.
 */
#include "platform/foundation/URLResponse.h"

#include <strings.h>

std::optional<std::string> URLResponse::valueForHTTPHeaderField(const std::string& field) const {
  for (const auto& [name, value] : headerFields_) {
    if (strcasecmp(name.c_str(), field.c_str()) == 0) return value;
  }
  return std::nullopt;
}
