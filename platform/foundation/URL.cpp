#include "platform/foundation/URL.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace {
struct UrlHandleDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

std::optional<std::string> part(CURLU* h, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(h, which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
  std::string s(value);
  curl_free(value);
  return s;
}

bool hasControlOrSpace(const std::string& s) {
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7f) return true;
  }
  return false;
}
}  // namespace

std::optional<URL> URL::URLWithString(const std::string& string) {
  // curl's parser is lenient about a few things a URL must not hold; refuse them first.
  if (string.empty() || hasControlOrSpace(string)) return std::nullopt;
  std::unique_ptr<CURLU, UrlHandleDeleter> h(curl_url());
  if (!h) return std::nullopt;
  // Custom schemes may leave the authority empty ("openApp://"); HTTP is checked below.
  if (curl_url_set(h.get(), CURLUPART_URL, string.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_NO_AUTHORITY) != CURLUE_OK) {
    return std::nullopt;
  }
  URL url;
  url.absoluteString_ = string;
  url.scheme_ = part(h.get(), CURLUPART_SCHEME).value_or("");
  url.host_ = part(h.get(), CURLUPART_HOST).value_or("");
  // An HTTP URL needs a host; curl would read "https:///x" as the host "x".
  if (url.scheme_ == "http" || url.scheme_ == "https") {
    auto authority = string.find("://");
    if (url.host_.empty() || authority == std::string::npos || string.size() <= authority + 3 ||
        string[authority + 3] == '/') {
      return std::nullopt;
    }
  }
  if (auto port = part(h.get(), CURLUPART_PORT)) {
    int value = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (ec != std::errc() || end != port->data() + port->size()) return std::nullopt;
    url.port_ = value;
  }
  url.path_ = part(h.get(), CURLUPART_PATH).value_or("");
  url.query_ = part(h.get(), CURLUPART_QUERY);
  url.fragment_ = part(h.get(), CURLUPART_FRAGMENT);
  return url;
}
