#pragma once

using CFTimeInterval = double;

// Seconds on the main run loop's clock (the manual clock in tests). Animations are timed by it.
CFTimeInterval CACurrentMediaTime();
