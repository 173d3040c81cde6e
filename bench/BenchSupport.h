#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

// What the process-level benchmarks share: a scratch folder and the local assistant service
// started as a program of its own (so its work is not counted as the client's).
// A new empty folder in the temporary directory, removed when the returned holder goes.
class BenchScratchDirectory {
 public:
  explicit BenchScratchDirectory(const std::string& prefix);
  ~BenchScratchDirectory();
  BenchScratchDirectory(const BenchScratchDirectory&) = delete;
  BenchScratchDirectory& operator=(const BenchScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunningService {
  std::unique_ptr<ChildProcess> process;
  // "127.0.0.1:<port>" and the certificate to trust.
  std::string hostAndPort;
  std::string certificate;
};

// Starts dev-assistant on a free port with its certificate in `certificateDirectory` and
// `extraArguments`; the process is null (and `error` set) when it does not come up.
RunningService startDevAssistant(const std::string& program,
                                 const std::filesystem::path& certificateDirectory,
                                 const std::vector<std::string>& extraArguments,
                                 std::string& error);

// CPU time (user + system) this process has used, in seconds.
double processCpuSeconds();
// The peak resident set of this process, in kilobytes.
long peakResidentKilobytes();
double median(std::vector<double> values);
