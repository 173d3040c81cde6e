/*
 * Checks URL parsing, the defaults and header handling of NSMutableURLRequest, and the text
 * NSError::description builds. Each URL case lists whether the text parses and, if so, the scheme,
 * host, path and port it yields. A parsed URL must give back its exact input from absoluteString.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSMutableURLRequest.h"
#include "platform/foundation/URL.h"

TEST(URLTest, ParsesAbsoluteUrlsAndRefusesTheRest) {
  struct Case {
    std::string text;
    bool parses;
    std::string scheme, host, path;
    std::optional<int> port;
  };
  const Case cases[] = {
      {"https://127.0.0.1:8443/chat", true, "https", "127.0.0.1", "/chat", 8443},
      {"https://assistant.example.com/chat", true, "https", "assistant.example.com", "/chat", {}},
      {"https://localhost", true, "https", "localhost", "/", {}},
      {"http://[::1]:80/a?b=c#d", true, "http", "[::1]", "/a", 80},
      // A custom scheme may have an empty authority.
      {"openApp://", true, "openapp", "", "/", {}},
      {"openApp://main", true, "openapp", "main", "/", {}},
      {"", false, "", "", "", {}},
      {"not a url", false, "", "", "", {}},
      {"https://exa mple.com/chat", false, "", "", "", {}},
      {"https://host:99999/chat", false, "", "", "", {}},
      {"https://host:port/chat", false, "", "", "", {}},
      {"https:///chat", false, "", "", "", {}},
      {"/relative/path", false, "", "", "", {}},
      {"https://host/chat\n", false, "", "", "", {}},
      // What the parser of our own keeps from the one it replaced.
      {"HTTP://Host.Example.com/Chat", true, "http", "Host.Example.com", "/Chat", {}},
      {"https://user:pw@host/x", true, "https", "host", "/x", {}},
      {"https://host:/x", true, "https", "host", "/x", {}},
      {"https://host:65535?q", true, "https", "host", "/", 65535},
      {"file:///etc/passwd", true, "file", "", "/etc/passwd", {}},
      {"https://host:65536/x", false, "", "", "", {}},
      {"https://host:-1/x", false, "", "", "", {}},
      {"https://host:+1/x", false, "", "", "", {}},
      {"http://host:80:81/x", false, "", "", "", {}},
      {"https://[::1/x", false, "", "", "", {}},
      {"https://[zz]/x", false, "", "", "", {}},
      {"http://ho^st/x", false, "", "", "", {}},
      {"mailto:someone@example.com", false, "", "", "", {}},
      {"https:host", false, "", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = URL::URLWithString(c.text);
    // ASSERT ends the whole test at the first case whose parse result disagrees, so the accessors
    // below are read only from a parsed URL.
    ASSERT_EQ(url.has_value(), c.parses);
    if (!url) continue;
    EXPECT_EQ(url->absoluteString(), c.text);
    // The scheme comes back lowercased, so "HTTP" gives "http", while host and path keep their
    // case. An empty path reads as "/", an absent or empty port as nullopt, and userinfo is left
    // out of the host.
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->port(), c.port);
  }
  // The query and fragment come back without their leading '?' and '#'.
  auto full = URL::URLWithString("http://[::1]:80/a?b=c#d");
  EXPECT_EQ(full->query(), "b=c");
  EXPECT_EQ(full->fragment(), "d");
}

TEST(URLRequestTest, DefaultsAndChanges) {
  auto url = *URL::URLWithString("https://127.0.0.1/chat");
  NSMutableURLRequest request(url);
  EXPECT_EQ(request.HTTPMethod(), "GET");
  EXPECT_EQ(request.timeoutInterval(), 60.0);
  EXPECT_EQ(request.cachePolicy(), NSURLRequestCachePolicy::UseProtocolCachePolicy);
  EXPECT_FALSE(request.HTTPBody().has_value());

  request.setHTTPMethod("POST");
  request.setHTTPBody(std::string());
  request.setValueForHTTPHeaderField("application/json", "Content-Type");
  // Header names match without regard to case. The second set replaces the value but keeps the
  // first spelling and slot, so two fields remain, with "Content-Type" first.
  request.setValueForHTTPHeaderField("text/plain", "content-type");
  request.setValueForHTTPHeaderField("1", "X-Other");
  EXPECT_EQ(request.valueForHTTPHeaderField("CONTENT-TYPE"), "text/plain");
  ASSERT_EQ(request.allHTTPHeaderFields().size(), 2u);
  EXPECT_EQ(request.allHTTPHeaderFields()[0].first, "Content-Type");
  // An empty body is a body.
  ASSERT_TRUE(request.HTTPBody().has_value());
  EXPECT_EQ(*request.HTTPBody(), "");

  // The copy is independent of the original: removing X-Other from the original with nullopt
  // leaves it in the copy.
  NSURLRequest copy = request;
  request.setValueForHTTPHeaderField(std::nullopt, "X-Other");
  EXPECT_FALSE(request.valueForHTTPHeaderField("X-Other").has_value());
  EXPECT_EQ(copy.valueForHTTPHeaderField("X-Other"), "1");
}

TEST(NSErrorTest, DescriptionNamesDomainCodeAndReason) {
  NSError error("NSURLErrorDomain", -1001, "The request timed out.", "no data for 60 s");
  EXPECT_EQ(
      error.description(),
      "Error Domain=NSURLErrorDomain Code=-1001 \"The request timed out.\" (no data for 60 s)");
  // The reason in parentheses appears only when one is given.
  EXPECT_EQ(NSError("D", 1, "x").description(), "Error Domain=D Code=1 \"x\"");
}
