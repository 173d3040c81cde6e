// The same streamed answer read by our client (ApiManager over URLSession, pieces handed to the
// main queue) and by a reference client written with Node's built-in fetch and a line splitter.
// The service runs as a program of its own; each client's CPU time is counted from sending the
// request to the last piece, over several answers after one warm-up answer (the median).

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "assistant/ApiManager.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/RunLoop.h"

namespace {

constexpr int kRuns = 5;
constexpr std::size_t kAnswerCharacters = 100000;
constexpr int kPieceSize = 8;

// Plain words without a double quote, so the service echoes the whole prompt.
std::string makePrompt() {
  const std::string sentence =
      "The service streams this answer eight characters at a time, line after line. ";
  std::string prompt;
  while (prompt.size() < kAnswerCharacters) prompt += sentence;
  prompt.resize(kAnswerCharacters);
  return prompt;
}

int fail(const std::string& message) {
  std::cerr << "bench_stream_clients: " << message << "\n";
  return 1;
}

}  // namespace

int main() {
  RunLoop::main();
  BenchScratchDirectory scratch("kb-bench-stream");
  std::string error;
  RunningService service =
      startDevAssistant(KB_DEV_ASSISTANT, scratch.path() / "cert",
                        {"--delay-ms", "0", "--piece-size", std::to_string(kPieceSize)}, error);
  if (!service.process) return fail(error);
  const std::string url = "https://" + service.hostAndPort + "/chat";
  const std::string prompt = makePrompt();

  // Ours.
  ::setenv("SSL_CERT_FILE", service.certificate.c_str(), 1);
  auto api = ApiManager::makeWithApiUrl(url);
  api->setLogSink([](const std::string&) {});
  std::vector<double> ours;
  for (int run = 0; run <= kRuns; ++run) {
    std::size_t received = 0;
    double before = processCpuSeconds();
    api->sendChat({Message("user", prompt)}, [&](std::optional<Message> message) {
      if (message && message->content()) received += message->content()->size();
    });
    if (!RunLoop::main().runUntil([&] { return received >= prompt.size(); },
                                  std::chrono::seconds(60))) {
      return fail("our client received " + std::to_string(received) + " of " +
                  std::to_string(prompt.size()) + " characters");
    }
    double used = processCpuSeconds() - before;
    if (run > 0) ours.push_back(used);
  }

  // Node's fetch, with the very same request body.
  auto body = ApiManager::writeRequestBody(ApiManager::requestBody({Message("user", prompt)}));
  if (!body) return fail("the request body cannot be written");
  auto bodyFile = scratch.path() / "body.json";
  std::ofstream(bodyFile) << *body;
  auto node = ChildProcess::start({"node", KB_BENCH_SOURCE_DIR "/stream-client.mjs", url,
                                   bodyFile.string(), std::to_string(kRuns + 1)},
                                  {{"NODE_EXTRA_CA_CERTS", service.certificate}}, error);
  if (!node) return fail(error);
  if (int status = node->wait(); status != 0) {
    return fail("the Node client failed (" + std::to_string(status) + "): " + node->output());
  }
  std::vector<double> reference;
  std::size_t lines = 0;
  std::size_t start = 0;
  const std::string& out = node->output();
  for (int run = 0; run <= kRuns; ++run) {
    auto end = out.find('\n', start);
    if (end == std::string::npos) return fail("the Node client printed too little: " + out);
    auto figures = nlohmann::json::parse(out.substr(start, end - start), nullptr, false);
    start = end + 1;
    if (!figures.is_object() || figures.value("characters", 0ul) != prompt.size())
      return fail("the Node client read a different answer: " + out);
    lines = figures.value("lines", 0ul);
    if (run > 0) reference.push_back(figures.value("cpuMicroseconds", 0.0) / 1e6);
  }

  double oursMs = median(ours) * 1000, nodeMs = median(reference) * 1000;
  std::printf("stream_answer_size: %zu characters\n", prompt.size());
  std::printf("stream_answer_lines: %zu lines\n", lines);
  std::printf("stream_client_cpu_ours: %.1f ms\n", oursMs);
  std::printf("stream_client_cpu_node_fetch: %.1f ms\n", nodeMs);
  std::printf("stream_client_cpu_ratio_node_to_ours: %.2f x\n", oursMs > 0 ? nodeMs / oursMs : 0);
  if (api->session()) api->session()->invalidateAndCancel();
  return 0;
}
