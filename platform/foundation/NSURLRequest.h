#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/URL.h"

enum class NSURLRequestCachePolicy {
  UseProtocolCachePolicy = 0,
  ReloadIgnoringLocalCacheData = 1,
  ReturnCacheDataElseLoad = 2,
  ReturnCacheDataDontLoad = 3,
};

// A URL load request: a value, copied freely (a task keeps its own copy).
class NSURLRequest {
 public:
  static constexpr TimeInterval kDefaultTimeoutInterval = 60.0;

  explicit NSURLRequest(
      URL url,
      NSURLRequestCachePolicy cachePolicy = NSURLRequestCachePolicy::UseProtocolCachePolicy,
      TimeInterval timeoutInterval = kDefaultTimeoutInterval);

  const URL& url() const { return url_; }
  NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
  // The longest wait for the connection or for further data, in seconds.
  TimeInterval timeoutInterval() const { return timeoutInterval_; }
  // "GET" unless set.
  const std::string& HTTPMethod() const { return method_; }
  // Header fields in the order they were first set; names compare without regard to case.
  const std::vector<std::pair<std::string, std::string>>& allHTTPHeaderFields() const {
    return headers_;
  }
  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
  // The body bytes, if any.
  const std::optional<std::string>& HTTPBody() const { return body_; }

 protected:
  URL url_;
  NSURLRequestCachePolicy cachePolicy_;
  TimeInterval timeoutInterval_;
  std::string method_ = "GET";
  std::vector<std::pair<std::string, std::string>> headers_;
  std::optional<std::string> body_;
};
