#pragma once

#include <optional>
#include <string>

// An absolute URL (scheme, authority, path, query, fragment). Relative references are not
// supported: a string that is not a complete absolute URL gives none.
class URL {
 public:
  // Parses `string`; none when it is not a well-formed absolute URL (no scheme, spaces,
  // a bad port, a malformed authority, ...).
  static std::optional<URL> URLWithString(const std::string& string);

  // The string the URL was made from.
  const std::string& absoluteString() const { return absoluteString_; }
  const std::string& scheme() const { return scheme_; }
  // Host name or address literal; empty for URLs without an authority (such as "mailto:").
  const std::string& host() const { return host_; }
  std::optional<int> port() const { return port_; }
  // The path, "/" when the URL has an authority but no path.
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool operator==(const URL& o) const { return absoluteString_ == o.absoluteString_; }

 private:
  URL() = default;

  std::string absoluteString_;
  std::string scheme_;
  std::string host_;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};
