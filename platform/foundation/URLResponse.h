#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The status line and header fields of an HTTP response.
class URLResponse {
 public:
  URLResponse(long statusCode, std::vector<std::pair<std::string, std::string>> headerFields)
      : statusCode_(statusCode), headerFields_(std::move(headerFields)) {}

  long statusCode() const { return statusCode_; }
  const std::vector<std::pair<std::string, std::string>>& allHeaderFields() const {
    return headerFields_;
  }
  // Names compare without regard to case; the first field of that name wins.
  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;

 private:
  long statusCode_;
  std::vector<std::pair<std::string, std::string>> headerFields_;
};
