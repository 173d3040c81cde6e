// The same streamed answer read by our client (ApiManager over URLSession, pieces handed to the
// main queue) and by a reference client written with Node's built-in fetch and a line splitter.
// The service runs as a program of its own and sends the same 2,000 lines every time, at three
// fixed paces: all at once, in bursts of 60 lines, and one line at a time with a millisecond
// between lines. A fixed pace fixes how many lines each wake-up of a client finds, which a
// service writing as fast as it can leaves to the machine's load. Each client's CPU time and
// context switches are counted from sending the request to the last piece, over several answers
// after one warm-up answer (the median).

#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "assistant/ApiManager.h"
#include "bench/BenchSupport.h"
#include "bench/InstructionCount.h"
#include "platform/foundation/RunLoop.h"

namespace {

constexpr std::size_t kAnswerCharacters = 16000;
constexpr int kPieceSize = 8;  // 2,000 lines

struct Pace {
  const char* name;
  int burstLines;  // 0: every line in one write
  int delayMs;     // between those writes
  int runs;        // measured, after one warm-up
};
const Pace kPaces[] = {
    {"all_at_once", 0, 0, 11},
    {"bursts_of_60", 60, 60, 3},
    {"line_per_ms", 1, 1, 3},
};

// Plain words without a double quote, so the service echoes the whole prompt.
std::string makePrompt() {
  const std::string sentence =
      "The service streams this answer eight characters at a time, line after line. ";
  std::string prompt;
  while (prompt.size() < kAnswerCharacters) prompt += sentence;
  prompt.resize(kAnswerCharacters);
  return prompt;
}

// Voluntary and involuntary context switches of this process's threads so far.
double processContextSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
}

int fail(const std::string& message) {
  std::cerr << "bench_stream_clients: " << message << "\n";
  return 1;
}

struct Figures {
  std::vector<double> cpuSeconds;
  std::vector<double> contextSwitches;
};

}  // namespace

int main() {
  RunLoop::main();
  BenchScratchDirectory scratch("kb-bench-stream");
  const std::string prompt = makePrompt();
  auto body = ApiManager::writeRequestBody(ApiManager::requestBody({Message("user", prompt)}));
  if (!body) return fail("the request body cannot be written");
  auto bodyFile = scratch.path() / "body.json";
  std::ofstream(bodyFile) << *body;
  std::size_t lines = 0;
  std::printf("stream_answer_size: %zu characters\n", prompt.size());

  for (const Pace& pace : kPaces) {
    std::string error;
    RunningService service = startDevAssistant(
        KB_DEV_ASSISTANT, scratch.path() / "cert",
        {"--piece-size", std::to_string(kPieceSize), "--burst-lines",
         std::to_string(pace.burstLines), "--delay-ms", std::to_string(pace.delayMs)},
        error);
    if (!service.process) return fail(error);
    const std::string url = "https://" + service.hostAndPort + "/chat";

    // Ours.
    ::setenv("SSL_CERT_FILE", service.certificate.c_str(), 1);
    auto api = ApiManager::makeWithApiUrl(url);
    api->setLogSink([](const std::string&) {});
    Figures ours;
    InstructionCount count(std::string("stream_client_cpu_ours_") + pace.name);
    for (int run = 0; run <= pace.runs; ++run) {
      std::size_t received = 0;
      double cpuBefore = processCpuSeconds(), switchesBefore = processContextSwitches();
      if (run > 0) count.resume();
      api->sendChat({Message("user", prompt)}, [&](std::optional<Message> message) {
        if (message && message->content()) received += message->content()->size();
      });
      if (!RunLoop::main().runUntil([&] { return received >= prompt.size(); },
                                    std::chrono::seconds(60))) {
        return fail(std::string(pace.name) + ": our client received " + std::to_string(received) +
                    " of " + std::to_string(prompt.size()) + " characters");
      }
      count.pause();
      if (run == 0) continue;
      ours.cpuSeconds.push_back(processCpuSeconds() - cpuBefore);
      ours.contextSwitches.push_back(processContextSwitches() - switchesBefore);
    }
    count.finish(pace.runs);
    api->invalidateSession();

    // Node's fetch, with the very same request body.
    auto node = ChildProcess::start({"node", KB_BENCH_SOURCE_DIR "/stream-client.mjs", url,
                                     bodyFile.string(), std::to_string(pace.runs + 1)},
                                    {{"NODE_EXTRA_CA_CERTS", service.certificate}}, error);
    if (!node) return fail(error);
    if (int status = node->wait(); status != 0) {
      return fail("the Node client failed (" + std::to_string(status) + "): " + node->output());
    }
    Figures reference;
    std::size_t start = 0;
    const std::string& out = node->output();
    for (int run = 0; run <= pace.runs; ++run) {
      auto end = out.find('\n', start);
      if (end == std::string::npos) return fail("the Node client printed too little: " + out);
      auto figures = nlohmann::json::parse(out.substr(start, end - start), nullptr, false);
      start = end + 1;
      if (!figures.is_object() || figures.value("characters", 0ul) != prompt.size())
        return fail("the Node client read a different answer: " + out);
      lines = figures.value("lines", 0ul);
      if (run == 0) continue;
      reference.cpuSeconds.push_back(figures.value("cpuMicroseconds", 0.0) / 1e6);
      reference.contextSwitches.push_back(figures.value("contextSwitches", 0.0));
    }

    const double oursMs = median(ours.cpuSeconds) * 1000;
    const double nodeMs = median(reference.cpuSeconds) * 1000;
    std::printf("stream_client_cpu_ours_%s: %.1f ms\n", pace.name, oursMs);
    std::printf("stream_client_cpu_node_fetch_%s: %.1f ms\n", pace.name, nodeMs);
    std::printf("stream_client_cpu_ratio_node_to_ours_%s: %.2f x\n", pace.name,
                oursMs > 0 ? nodeMs / oursMs : 0);
    std::printf("stream_client_context_switches_ours_%s: %.0f switches\n", pace.name,
                median(ours.contextSwitches));
    std::printf("stream_client_context_switches_node_fetch_%s: %.0f switches\n", pace.name,
                median(reference.contextSwitches));
    std::fflush(stdout);
  }
  std::printf("stream_answer_lines: %zu lines\n", lines);
  return 0;
}
