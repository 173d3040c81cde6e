/*
 * Helpers for the test programs: a temporary root for each program, which TMPDIR points at and
 * which is removed at exit, temporary and settings folders removed when destroyed, scoped
 * environment variables, file reading, loopback ports, and a check that some work ends without
 * waiting on a FIFO. The test mains call useTemporaryRootOfTheProgram before any test runs, so
 * later makeTemporaryDirectory calls, which go through temp_directory_path and therefore TMPDIR,
 * create folders inside that root.
 */
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace {

// Exported to the environment, so a test program started by a test reuses the same root instead of
// making its own.
constexpr const char* kRootVariable = "KB_TEST_TEMP_ROOT";

// The root this process made, and the process: a forked child (a fast death test) that exits
// normally runs the same exit handlers, and must not remove its parent's folder.
std::filesystem::path& ownRoot() {
  static std::filesystem::path root;
  return root;
}
pid_t rootOwner = 0;

void removeOwnRoot() {
  // A forked child has the same ownRoot() but a different pid, so only the process that made the
  // root removes it.
  if (::getpid() != rootOwner || ownRoot().empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(ownRoot(), ec);
  if (ec)
    std::cerr << "cannot remove the test program's folder " << ownRoot() << ": " << ec.message()
              << "\n";
}

}  // namespace

std::filesystem::path useTemporaryRootOfTheProgram() {
  // Repeated calls in the owning process return the same root.
  if (!ownRoot().empty() && ::getpid() == rootOwner) return ownRoot();
  // A root given through the environment is reused but not owned: no exit handler is registered,
  // so this process never removes it.
  if (const char* given = std::getenv(kRootVariable); given && *given) {
    std::error_code ec;
    if (std::filesystem::is_directory(given, ec)) {
      ::setenv("TMPDIR", given, 1);
      return given;
    }
  }
  // Made while TMPDIR still has its old value, so the root lands in the outer temporary folder.
  std::filesystem::path root = makeTemporaryDirectory("kb-test-run-");
  ownRoot() = root;
  rootOwner = ::getpid();
  // Registered before any later static is made, so it runs after their destructors.
  std::atexit(removeOwnRoot);
  ::setenv("TMPDIR", root.c_str(), 1);
  ::setenv(kRootVariable, root.c_str(), 1);
  return root;
}

std::filesystem::path makeTemporaryDirectory(const std::string& prefix) {
  // mkdtemp replaces the six X's in place, so a prefix of kb-probe- yields a name like
  // kb-probe-a1B2c3 under the temporary folder.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary directory " + pattern);
  return pattern;
}

namespace {
void setOrClear(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // old_ stays empty when the variable was unset, so the destructor unsets it again.
  if (const char* old = ::getenv(name_.c_str())) old_ = old;
  setOrClear(name_, value);
}

ScopedEnv::~ScopedEnv() {
  setOrClear(name_, old_);
}

void ScopedEnv::set(const std::optional<std::string>& value) {
  setOrClear(name_, value);
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

SettingsFolder::SettingsFolder(const std::string& prefix) : path_(makeTemporaryDirectory(prefix)) {
  ::setenv("KEYBOARD_DEFAULTS_DIR", path_.c_str(), 1);
  UserDefaults::resetStandardUserDefaults();
}

SettingsFolder::~SettingsFolder() {
  UserDefaults::resetStandardUserDefaults();
  ::unsetenv("KEYBOARD_DEFAULTS_DIR");
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binding port 0 lets the system choose a free port, which getsockname then reads back; the socket
// is closed, so nothing listens on the returned port.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("cannot make a socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot find a free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

int listeningSocket(int backlog, int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The checks short-circuit: a failed socket call skips bind, and only an open descriptor is
  // closed.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  // getsockname gives the port in network byte order; ntohs turns it into a plain number.
  port = ntohs(address.sin_port);
  return fd;
}

bool endsWithoutWaitingOnFifo(const std::filesystem::path& fifo, const std::function<void()>& work,
                              std::chrono::milliseconds timeout) {
  // The work runs on its own thread, so a work blocked in open() does not block this one.
  auto done = std::async(std::launch::async, work);
  const bool inTime = done.wait_for(timeout) == std::future_status::ready;
  // After the timeout this keeps poking the FIFO every 10 ms until the work ends, so the call
  // returns only after the work has finished.
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    // Succeeds only while a reader waits at its open; the reader then reads an empty file.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  // get() rethrows any exception the work threw.
  done.get();
  // True only when the work finished within the timeout without being released through the FIFO.
  return inTime;
}
