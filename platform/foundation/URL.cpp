/*
 * Parses absolute URLs of the form scheme "://" authority path query fragment into a URL's fields.
 * URLWithString refuses empty input and any control or space byte, then lowercases the scheme. It
 * cuts the authority at the first '/', '?' or '#' and drops any userinfo. It then splits the host
 * from the port, handling bracketed literals and host names with separate checks. The rest is
 * split into fragment, then query, then path, and the input is kept unchanged as absoluteString.
 */
#include "platform/foundation/URL.h"

#include <cctype>
#include <charconv>
#include <string_view>

// Parsed here, not by libcurl: a URL is made long before any request (and libcurl is loaded only
// by a session's first task).
namespace {

bool hasControlOrSpace(std::string_view s) {
  for (unsigned char c : s) {
    // Bytes at or below 0x20 include space; bytes of 0x80 and above are let through.
    if (c <= 0x20 || c == 0x7f) return true;
  }
  return false;
}

bool isSchemeCharacter(unsigned char c) {
  return std::isalnum(c) || c == '+' || c == '-' || c == '.';
}

// A host name: unreserved characters, percent escapes and sub-delimiters.
bool isRegisteredName(std::string_view host) {
  for (std::size_t i = 0; i < host.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(host[i]);
    if (c == '%') {
      // The test rejects '%' followed by fewer than two characters. In "a%2", i=1 and i+2=3 equals
      // the size.
      if (i + 2 >= host.size() || !std::isxdigit(static_cast<unsigned char>(host[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(host[i + 2]))) {
        return false;
      }
      i += 2;
      continue;
    }
    // Bytes of 0x80 and above pass, so a UTF-8 host name is accepted unescaped.
    if (std::isalnum(c) || c >= 0x80) continue;
    if (std::string_view("-._~!$&'()*+,;=").find(char(c)) != std::string_view::npos) continue;
    return false;
  }
  return true;
}

// "[...]": an IPv6 address, with a zone after "%25" (or "%").
bool isAddressLiteral(std::string_view host) {
  // The shortest literal with a colon, "[::]", has four characters; anything shorter fails.
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  std::string_view inside = host.substr(1, host.size() - 2);
  std::string_view zone;
  // The zone is split at the first '%', so with "%25" the zone text begins with "25"; the zone
  // check accepts '%' characters.
  if (auto percent = inside.find('%'); percent != std::string_view::npos) {
    zone = inside.substr(percent + 1);
    inside = inside.substr(0, percent);
    if (zone.empty()) return false;
  }
  bool colon = false;
  for (unsigned char c : inside) {
    if (c == ':') {
      colon = true;
    } else if (!std::isxdigit(c) && c != '.') {
      return false;
    }
  }
  for (unsigned char c : zone) {
    if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~' && c != '%') return false;
  }
  // The part before the zone may hold only hex digits, dots and colons, and at least one colon is
  // required.
  return colon;
}

}  // namespace

std::optional<URL> URL::URLWithString(const std::string& string) {
  if (string.empty() || hasControlOrSpace(string)) return std::nullopt;
  const std::string_view text(string);

  // scheme "://" authority path ["?" query] ["#" fragment]
  const auto colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return std::nullopt;
  }
  URL url;
  url.absoluteString_ = string;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!isSchemeCharacter(c)) return std::nullopt;
    url.scheme_ += char(std::tolower(c));
  }

  std::string_view rest = text.substr(colon + 3);
  // With none of the three characters present, find_first_of returns npos and the whole remainder
  // is the authority.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  rest.remove_prefix(authority.size());
  // rfind drops everything up to the last '@'; userinfo is never stored.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::optional<std::string_view> port;
  // After the closing ']', only nothing or ":port" may follow.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
    if (!isAddressLiteral(host)) return std::nullopt;
  } else {
    // The port starts at the first ':'. In "h:1:2" the port is "1:2", which from_chars stops short
    // of, so it fails.
    if (auto portColon = authority.find(':'); portColon != std::string_view::npos) {
      host = authority.substr(0, portColon);
      port = authority.substr(portColon + 1);
    }
    if (!isRegisteredName(host)) return std::nullopt;
  }
  // An HTTP URL needs a host; a custom scheme may leave it empty ("openApp://").
  if (host.empty() && (url.scheme_ == "http" || url.scheme_ == "https")) return std::nullopt;
  url.host_ = std::string(host);
  // An empty port, as in "host:", is accepted and leaves port_ unset.
  if (port && !port->empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    // from_chars for an unsigned type takes no sign and reports overflow. Trailing text and values
    // such as 99999 are refused.
    if (ec != std::errc() || end != port->data() + port->size() || value > 65535) {
      return std::nullopt;
    }
    url.port_ = static_cast<int>(value);
  }

  // The fragment is cut first, so a '?' inside it stays in the fragment: "/p#a?b" gives fragment
  // "a?b" and no query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment_ = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query_ = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  url.path_ = rest.empty() ? "/" : std::string(rest);
  return url;
}
