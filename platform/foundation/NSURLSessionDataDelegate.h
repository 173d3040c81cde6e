#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/NSError.h"

class URLSession;
class URLSessionTask;
class URLSessionDataTask;

// What a session tells its delegate about its data tasks. Both calls arrive on the session's
// delegate queue, one at a time.
class NSURLSessionDataDelegate {
 public:
  virtual ~NSURLSessionDataDelegate() = default;

  // One received chunk of the response body, in arrival order. `data` is valid for the call only.
  virtual void didReceiveData(URLSession& session, URLSessionDataTask& dataTask,
                              std::string_view data) = 0;
  // Once per task, after its last chunk: no error on success (whatever the HTTP status),
  // otherwise what went wrong.
  virtual void didCompleteWithError(URLSession& session, URLSessionTask& task,
                                    const std::optional<NSError>& error) = 0;
};
