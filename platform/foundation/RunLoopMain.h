#pragma once

class RunLoop;

// The main run loop if a thread has asked for it already, else null. RunLoop::main() would bind
// the main loop to the calling thread, which code that may run first on another thread must not
// do.
RunLoop* mainRunLoopIfMade();
