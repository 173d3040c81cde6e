#pragma once

#include "platform/foundation/URLSessionTask.h"

// A task whose response body is handed to the delegate chunk by chunk.
class URLSessionDataTask : public URLSessionTask {
 public:
  using URLSessionTask::URLSessionTask;
};
