/*
 * Supports process-level benchmarks with a temporary scratch folder that lives as long as its
 * holder, a launch of dev-assistant as a child process whose address and certificate are read from
 * its output, and this process's CPU time, peak memory and a median of timings.
 */
#include "bench/BenchSupport.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>

BenchScratchDirectory::BenchScratchDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place; on failure path_ stays empty, so the destructor removes
  // nothing.
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

BenchScratchDirectory::~BenchScratchDirectory() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

RunningService startDevAssistant(const std::string& program,
                                 const std::filesystem::path& certificateDirectory,
                                 const std::vector<std::string>& extraArguments,
                                 std::string& error) {
  RunningService service;
  // Port 0 lets the service pick a free port, which it reports in its output.
  std::vector<std::string> argv = {program, "--port", "0", "--cert-dir",
                                   certificateDirectory.string()};
  argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
  service.process = ChildProcess::start(argv, ChildProcess::Options{}, error);
  if (!service.process) return service;
  // Returns everything after the key to the end of the line, or an empty string when the key is
  // absent.
  auto valueOf = [](const std::string& line, const std::string& key) {
    auto at = line.find(key);
    return at == std::string::npos ? std::string() : line.substr(at + key.size());
  };
  auto hostLine = service.process->waitForLine(
      [](const std::string& l) { return l.find("export ASSISTANT_SERVICE_HOST=") != l.npos; },
      std::chrono::seconds(20));
  auto certLine = service.process->waitForLine(
      [](const std::string& l) { return l.find("export SSL_CERT_FILE=") != l.npos; },
      std::chrono::seconds(5));
  // On timeout the process is dropped, so callers test only `process`.
  if (!hostLine || !certLine) {
    error = "dev-assistant did not come up: " + service.process->output();
    service.process.reset();
    return service;
  }
  service.hostAndPort = valueOf(*hostLine, "ASSISTANT_SERVICE_HOST=");
  service.certificate = valueOf(*certLine, "SSL_CERT_FILE=");
  return service;
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t mid = values.size() / 2;
  // Example: {4,1,3,2} sorts to 1,2,3,4; mid is 2, giving (2+3)/2 = 2.5. An empty list gives 0.
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}
