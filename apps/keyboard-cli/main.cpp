#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "apps/keyboard-cli/KeyboardCli.h"
#include "assistant/ApiManager.h"
#include "controller/KeyboardControllerClasses.h"
#include "platform/foundation/RunLoop.h"

namespace {

// SIGINT, SIGTERM and SIGHUP end the run the way its end does, on the main thread: the URL
// session's thread is stopped before the process exits. A main thread that does not get to it
// within two seconds is not waited for (_Exit runs no teardown, so nothing races it).
void endOnStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, s);
  // Blocked before any other thread starts, so that every thread inherits it.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::thread([stopSignals] {
    int received = 0;
    if (sigwait(&stopSignals, &received) != 0) return;
    RunLoop::main().post([received] {
      ApiManager::invalidateSharedSession();
      std::cout.flush();
      std::_Exit(128 + received);
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::_Exit(128 + received);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  RunLoop::main();
  endOnStopSignals();
  registerKeyboardControllerClasses();
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = keyboardCliMain(args, std::cout, std::cerr);
  ApiManager::invalidateSharedSession();
  return status;
}
