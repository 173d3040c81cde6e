/*
 * Starts a program with posix_spawn, sending its standard output and error into pipes or a log
 * file, and collects what it prints. start builds the environment and argument arrays, wires up
 * the descriptors and returns an object that owns the pid and the read ends. readSome polls those
 * ends and appends into output_ and error_; waitForLine scans those buffers line by line, and wait
 * drains them before reaping. Because reaped sets exited_, wait, hasExited and terminate can be
 * called in any order without reaping twice. The destructor terminates a program that is still
 * running.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace {

// Leaves fd at -1, so a second call or a later fd >= 0 check sees it as closed.
void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// Uses the default Options otherwise: output merged, nothing unset, no log file.
std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const Environment& environment,
                                                  std::string& error) {
  Options options;
  options.environment = environment;
  return start(argv, options, error);
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const Options& options, std::string& error) {
  if (argv.empty()) {
    error = "no program to start";
    return nullptr;
  }
  // A map lets options.environment replace inherited variables of the same name, and the resulting
  // envp is ordered by name.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    // An entry without '=' is dropped, because it has no name to key on.
    if (eq == std::string::npos) continue;
    std::string name = entry.substr(0, eq);
    if (std::find(options.unset.begin(), options.unset.end(), name) == options.unset.end())
      env[name] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : options.environment) env[key] = value;
  std::vector<std::string> envStrings;
  for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // Copied because posix_spawn takes non-const char pointers, and data() of a const string gives
  // only const char*.
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);

  // out[0]/err[0] are read here, out[1]/err[1] are the program's ends.
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  const bool toFile = !options.logFile.empty();
  // A log file overrides Output::separate: both streams then go to the file and no pipe is made.
  const bool separate = !toFile && options.output == Output::separate;
  // O_CLOEXEC keeps these pipe ends out of spawned programs; dup2 in the child clears that flag on
  // descriptors 1 and 2 only.
  if ((!toFile && pipe2(out, O_CLOEXEC) != 0) || (separate && pipe2(err, O_CLOEXEC) != 0)) {
    error = std::string("pipe: ") + std::strerror(errno);
    for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) closeIfOpen(*fd);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (toFile) {
    posix_spawn_file_actions_addopen(&actions, 1, options.logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in order, so this dup2 follows the open and standard error shares the log
    // file's descriptor and its append mode.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // When merged, both descriptors 1 and 2 point at the same pipe, so the lines from both streams
    // land in one buffer in the order they were written.
    posix_spawn_file_actions_adddup2(&actions, separate ? err[1] : out[1], 2);
  }
  // Standard input is /dev/null, so a program that reads input gets end of file instead of reading
  // the test's input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // A bare name is looked up on PATH.
  bool searchPath = argv[0].find('/') == std::string::npos;
  int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data())
                      : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  // The parent closes its write ends here; otherwise the read ends would never reach end of file
  // after the program exits. err[1] is -1, and skipped, unless the streams are separate.
  posix_spawn_file_actions_destroy(&actions);
  closeIfOpen(out[1]);
  closeIfOpen(err[1]);
  if (rc != 0) {
    closeIfOpen(out[0]);
    closeIfOpen(err[0]);
    // rc is an error number, not -1 with errno, so strerror is applied to rc itself.
    error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return nullptr;
  }
  std::unique_ptr<ChildProcess> child(new ChildProcess);
  child->pid_ = pid;
  child->fd_ = out[0];
  child->errorFd_ = err[0];
  return child;
}

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& argv,
                                       const Options& options) {
  Result result;
  auto child = start(argv, options, result.error);
  if (!child) return result;
  // wait() has read both pipes to their end by now; in log-file mode out and err stay empty.
  result.status = child->wait();
  result.out = child->output_;
  result.err = child->error_;
  return result;
}

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& argv) {
  return run(argv, Options{});
}

ChildProcess::~ChildProcess() {
  terminate();
  closeIfOpen(fd_);
  closeIfOpen(errorFd_);
}

// SIGTERM is sent only while the program has not been reaped; otherwise the status recorded
// earlier is returned unchanged.
int ChildProcess::terminate() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGTERM);
    wait();
  }
  return status_;
}

bool ChildProcess::readSome(std::chrono::milliseconds timeout) {
  pollfd p[2];
  std::string* into[2];
  int* fds[2];
  nfds_t n = 0;
  // Only descriptors that are still open are polled, so n is 0, 1 or 2.
  for (auto [fd, text] : {std::pair{&fd_, &output_}, std::pair{&errorFd_, &error_}}) {
    if (*fd < 0) continue;
    p[n] = {*fd, POLLIN, 0};
    into[n] = text;
    fds[n] = fd;
    ++n;
  }
  // Nothing left to read, as after both pipes close or in log-file mode, counts as the end of the
  // output.
  if (n == 0) return false;
  int ready = poll(p, n, static_cast<int>(timeout.count()));
  // A timeout (ready == 0) or an interrupted poll means more may come; any other poll failure ends
  // the reading.
  if (ready <= 0) return ready == 0 || errno == EINTR;
  for (nfds_t i = 0; i < n; ++i) {
    // revents also reports a hang-up; read then returns 0 and the descriptor is closed.
    if (!p[i].revents) continue;
    char buf[4096];
    // At most 4096 bytes per stream per call; callers loop for more.
    ssize_t got = read(*fds[i], buf, sizeof buf);
    if (got > 0)
      into[i]->append(buf, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
      closeIfOpen(*fds[i]);
  }
  // True while either pipe is still open.
  return fd_ >= 0 || errorFd_ >= 0;
}

std::optional<std::string> ChildProcess::waitForLine(
    const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::size_t end;
    // scanned_ persists across calls, so each complete line is offered to match only once, and an
    // unfinished last line waits for more output.
    while ((end = output_.find('\n', scanned_)) != std::string::npos) {
      std::string line = output_.substr(scanned_, end - scanned_);
      scanned_ = end + 1;
      if (match(line)) return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Recomputed each pass, so reads that return early still stop at the original deadline.
    if (left.count() <= 0) return std::nullopt;
    // False means both pipes have closed, so a last line without a newline is never offered to
    // match.
    if (!readSome(left)) return std::nullopt;
  }
}

void ChildProcess::reaped(int status) {
  exited_ = true;
  // Example: exit 3 gives 3; a program killed by SIGTERM (15) gives 143.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int ChildProcess::wait() {
  // Drains the pipes first, polling in 1-second steps, so a program blocked writing to a full pipe
  // can go on and exit; the loop ends only when every pipe is closed.
  while (readSome(std::chrono::milliseconds(1000))) {
  }
  if (!exited_ && pid_ > 0) {
    int status = 0;
    // Retried on EINTR; wait4 also fills usage_ for usage().
    while (wait4(pid_, &status, 0, &usage_) < 0 && errno == EINTR) {
    }
    reaped(status);
  }
  return status_;
}

bool ChildProcess::hasExited() {
  if (exited_ || pid_ <= 0) return true;
  int status = 0;
  // With WNOHANG, wait4 returns 0 while the program still runs.
  if (wait4(pid_, &status, WNOHANG, &usage_) != pid_) return false;
  reaped(status);
  return true;
}
