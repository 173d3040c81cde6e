// keyboard-cli ends right after an option has sent its request, while the URL session's thread
// sets the transfer up (it loads the trust store, which takes some milliseconds). The program
// stops and joins that thread before it exits: hundreds of runs side by side, none killed.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

// A service that takes connections and never answers: every request is still being set up
// when the program ends.
class SilentService {
 public:
  SilentService() {
    listener_ = listeningSocket(256, port_);
    thread_ = std::thread([this] {
      std::vector<int> open;
      while (!stopping_.load()) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) open.push_back(fd);
        // Connections the clients closed are let go of.
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [](int f) {
                                    char b[4096];
                                    ssize_t n = ::recv(f, b, sizeof b, MSG_DONTWAIT);
                                    if (n == 0 || (n < 0 && errno != EAGAIN)) {
                                      ::close(f);
                                      return true;
                                    }
                                    return false;
                                  }),
                   open.end());
      }
      for (int f : open) ::close(f);
    });
  }
  ~SilentService() {
    stopping_.store(true);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// KB_EXIT_CLI runs another build of keyboard-cli (an older one, to see it fail).
std::string cliUnderTest() {
  if (const char* path = std::getenv("KB_EXIT_CLI"); path && *path) return path;
  return KEYBOARD_CLI;
}

int runsWanted() {
  if (const char* n = std::getenv("KB_EXIT_RUNS"); n && std::atoi(n) > 0) return std::atoi(n);
  return 300;
}

TEST(KeyboardCliExitTest, EndingDuringARequestNeverCrashes) {
  SilentService service;
  TemporaryDirectory folder("keyboard-cli-exit-");
  ChildProcess::Options options;
  options.environment = {{"KEYBOARD_DEFAULTS_DIR", folder.path().string()},
                         {"ASSISTANT_SERVICE_HOST", "127.0.0.1:" + std::to_string(service.port())}};
  // The system's trust store, larger than a test's own: the longest set-up.
  options.unset = {"KEYBOARD_PRINCIPAL_CLASS", "SSL_CERT_FILE"};
  options.output = ChildProcess::Output::separate;

  const int runs = runsWanted();
  // More programs than processors at once: a loaded machine.
  const int sideBySide = static_cast<int>(std::max(4u, std::thread::hardware_concurrency() + 2));
  std::atomic<int> next{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> workers;
  for (int w = 0; w < sideBySide; ++w) {
    workers.emplace_back([&] {
      while (next.fetch_add(1) < runs) {
        auto r = ChildProcess::run({cliUnderTest(), "run", "-e", "pasteboard Hi; option Reply"},
                                   options);
        if (r.status != 0 || r.out.find("document: |") == std::string::npos) {
          std::lock_guard lock(mutex);
          failures.push_back("status " + std::to_string(r.status) + ": " + r.error + r.err);
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << runs
                                << " runs failed; the first: " << failures.front();
}

}  // namespace
