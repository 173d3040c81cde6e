#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A program that a test or a benchmark starts and watches. Its standard output and error come
// through one pipe or two (as asked), read line by line, or go to a log file. Dropping it stops
// the program (SIGTERM) and reaps it.
class ChildProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  enum class Output {
    merged,    // standard output and error through one pipe: output()
    separate,  // standard output in output(), standard error in errorOutput()
  };
  struct Options {
    // Added to the current environment, replacing variables of the same name.
    Environment environment;
    // Variables of the current environment left out.
    std::vector<std::string> unset;
    Output output = Output::merged;
    // When set, standard output and error are appended to this file instead, and nothing is
    // read through a pipe.
    std::filesystem::path logFile;
  };

  // What a program run to its end printed, and how it ended.
  struct Result {
    int status = -1;    // exit status, 128 + the signal when killed, -1 when it did not start
    std::string out;    // standard output (with standard error when merged)
    std::string err;    // standard error, when separate
    std::string error;  // why it did not start
  };

  // Starts argv[0] (a path, or a name looked up on PATH). Null with `error` set when it cannot
  // be started.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                             const Options& options, std::string& error);
  // With the current environment plus `environment`, its output merged.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                             const Environment& environment, std::string& error);
  // Starts the program and waits for its end.
  static Result run(const std::vector<std::string>& argv, const Options& options);
  static Result run(const std::vector<std::string>& argv);

  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of the output that `match` accepts (earlier lines are kept in output());
  // none when the output ends or `timeout` passes first.
  std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& match,
                                         std::chrono::milliseconds timeout);
  // Everything read so far.
  const std::string& output() const { return output_; }
  const std::string& errorOutput() const { return error_; }
  // Reads to the end of the output, then waits for the exit. Returns the exit status (128 + the
  // signal for a program that was killed).
  int wait();
  // Whether the program has ended, without waiting (it is reaped then).
  bool hasExited();
  // The program's own resource use, once it has exited.
  const struct rusage& usage() const { return usage_; }
  // Asks the program to stop (SIGTERM) and waits for it; its exit status.
  int terminate();

 private:
  ChildProcess() = default;
  // Reads what is there, waiting up to `timeout`; false at the end of the output.
  bool readSome(std::chrono::milliseconds timeout);
  void reaped(int status);

  pid_t pid_ = -1;
  int fd_ = -1;       // standard output (and error, when merged)
  int errorFd_ = -1;  // standard error, when separate
  std::string output_;
  std::string error_;
  std::size_t scanned_ = 0;
  bool exited_ = false;
  int status_ = 0;
  struct rusage usage_ {};
};
