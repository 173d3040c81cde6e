/*
 * Converts the main run loop's current time point to seconds since its epoch.
 */
#include "platform/quartz/CAMediaTiming.h"

#include "platform/foundation/RunLoop.h"

CFTimeInterval CACurrentMediaTime() {
  return toSeconds(RunLoop::main().now().time_since_epoch());
}
