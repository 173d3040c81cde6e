// Cold start of keyboard-cli: from starting the process to its first frame drawn (a script of one
// screenshot step; the figure includes writing that PNG and the process's exit), and the same
// start without drawing anything, for comparison. Median of several starts after a warm-up start
// (which fills the font caches).

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench/BenchSupport.h"

namespace {

constexpr int kRuns = 7;

// Milliseconds from spawn to exit; negative when the run failed.
double timeRun(const std::vector<std::string>& argv, const ChildProcess::Environment& env) {
  std::string error;
  auto start = std::chrono::steady_clock::now();
  auto child = ChildProcess::start(argv, env, error);
  if (!child) {
    std::cerr << "bench_cold_start: " << error << "\n";
    return -1;
  }
  int status = child->wait();
  auto end = std::chrono::steady_clock::now();
  if (status != 0) {
    std::cerr << "bench_cold_start: keyboard-cli failed (" << status << "): " << child->output();
    return -1;
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

bool measure(const char* name, const std::vector<std::string>& argv,
             const ChildProcess::Environment& env, const std::filesystem::path& expected) {
  std::vector<double> times;
  for (int run = 0; run <= kRuns; ++run) {
    std::error_code ec;
    if (!expected.empty()) std::filesystem::remove(expected, ec);
    double ms = timeRun(argv, env);
    if (ms < 0) return false;
    if (!expected.empty() && !std::filesystem::exists(expected)) {
      std::cerr << "bench_cold_start: no frame was written to " << expected << "\n";
      return false;
    }
    if (run > 0) times.push_back(ms);
  }
  std::printf("%s: %.1f ms\n", name, median(times));
  return true;
}

}  // namespace

int main() {
  BenchScratchDirectory scratch("kb-bench-cold-start");
  ChildProcess::Environment env = {
      {"KEYBOARD_DEFAULTS_DIR", (scratch.path() / "defaults").string()}};
  auto frame = scratch.path() / "first-frame.png";
  bool ok = measure("cold_start_first_frame",
                    {KB_KEYBOARD_CLI, "run", "-e", "screenshot " + frame.string()}, env, frame);
  ok = ok && measure("cold_start_without_frame", {KB_KEYBOARD_CLI, "run", "-e", "wait 0"}, env, {});
  return ok ? 0 : 1;
}
