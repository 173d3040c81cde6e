/*
 * Builds a request value and looks up its header fields.
 */
#include "platform/foundation/NSURLRequest.h"

#include <strings.h>

NSURLRequest::NSURLRequest(URL url, NSURLRequestCachePolicy cachePolicy,
                           TimeInterval timeoutInterval)
    : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}

std::optional<std::string> NSURLRequest::valueForHTTPHeaderField(const std::string& field) const {
  // A linear scan without regard to case; the first matching name wins, and a missing field gives
  // nullopt.
  for (const auto& [name, value] : headers_) {
    if (strcasecmp(name.c_str(), field.c_str()) == 0) return value;
  }
  return std::nullopt;
}
