#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A program that a test or a benchmark starts and watches: its standard output and error come
// through one pipe, read line by line. Dropping it stops the program (SIGTERM) and reaps it.
class ChildProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // Starts argv[0] (a path, or a name looked up on PATH) with the current environment plus
  // `environment`. Null with `error` set when it cannot be started.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                             const Environment& environment, std::string& error);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next line that `match` accepts (earlier lines are kept in output()); none when the
  // output ends or `timeout` passes first.
  std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& match,
                                         std::chrono::milliseconds timeout);
  // Everything read so far.
  const std::string& output() const { return output_; }
  // Reads to the end of the output, then waits for the exit. Returns the exit status (128 + the
  // signal for a program that was killed).
  int wait();
  // The program's own resource use, once it has exited.
  const struct rusage& usage() const { return usage_; }
  void terminate();

 private:
  ChildProcess() = default;
  // Reads what is there, waiting up to `timeout`; false at the end of the output.
  bool readSome(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
  std::size_t scanned_ = 0;
  bool exited_ = false;
  int status_ = 0;
  struct rusage usage_ {};
};
