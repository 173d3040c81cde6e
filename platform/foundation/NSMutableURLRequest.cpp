/*
 * Edits the header list that NSURLRequest reads, keeping one entry per name compared without
 * regard to case.
 */
#include "platform/foundation/NSMutableURLRequest.h"

#include <strings.h>

#include <algorithm>

void NSMutableURLRequest::setValueForHTTPHeaderField(std::optional<std::string> value,
                                                     const std::string& field) {
  // A replaced field keeps its first spelling and its position; a new one goes to the end.
  auto it = std::find_if(headers_.begin(), headers_.end(), [&](const auto& h) {
    return strcasecmp(h.first.c_str(), field.c_str()) == 0;
  });
  if (!value) {
    if (it != headers_.end()) headers_.erase(it);
  } else if (it != headers_.end()) {
    it->second = std::move(*value);
  } else {
    headers_.emplace_back(field, std::move(*value));
  }
}
