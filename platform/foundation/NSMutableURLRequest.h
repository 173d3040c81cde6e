#pragma once

#include "platform/foundation/NSURLRequest.h"

class NSMutableURLRequest : public NSURLRequest {
 public:
  using NSURLRequest::NSURLRequest;

  void setURL(URL url) { url_ = std::move(url); }
  void setCachePolicy(NSURLRequestCachePolicy policy) { cachePolicy_ = policy; }
  void setTimeoutInterval(TimeInterval seconds) { timeoutInterval_ = seconds; }
  void setHTTPMethod(std::string method) { method_ = std::move(method); }
  // Replaces the field's value (names compare without regard to case); none removes the field.
  void setValueForHTTPHeaderField(std::optional<std::string> value, const std::string& field);
  void setHTTPBody(std::optional<std::string> body) { body_ = std::move(body); }
};
