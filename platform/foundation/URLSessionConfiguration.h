#pragma once

// How a session loads: the default configuration is the only one there is (no cookies, no cache,
// no credential store), so it carries nothing yet; it exists so sessions are made the usual way.
class URLSessionConfiguration {
 public:
  static URLSessionConfiguration defaultSessionConfiguration() { return {}; }
};
