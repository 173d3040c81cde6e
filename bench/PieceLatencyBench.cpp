// Latency of one streamed piece: from the local service writing its line to the socket to the
// client's handler being called with it on the main queue. The service paces its lines so that
// each one travels alone.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "assistant/ApiManager.h"
#include "platform/foundation/RunLoop.h"
#include "tools/dev-assistant/DevAssistantAnswer.h"
#include "tools/dev-assistant/DevAssistantServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxLines = 4096;

// Write times of the current answer's lines, filled in by the service's threads.
std::array<std::atomic<Clock::rep>, kMaxLines> gWritten;

double gMeanMicroseconds = 0;

void BM_PieceLatency(benchmark::State& state) {
  RunLoop::main();
  auto dir =
      std::filesystem::temp_directory_path() / ("kb-bench-latency-" + std::to_string(::getpid()));
  DevAssistantOptions options;
  options.certificateDirectory = dir;
  options.pieceSize = 4;
  options.delay = std::chrono::milliseconds(3);
  options.onLineWritten = [](std::size_t line, Clock::time_point at) {
    if (line < kMaxLines) gWritten[line].store(at.time_since_epoch().count());
  };
  DevAssistantServer server(options);
  std::string error;
  if (!server.start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  ::setenv("SSL_CERT_FILE", server.certificatePath().c_str(), 1);
  auto api = ApiManager::makeWithApiUrl(server.chatUrl());
  api->setLogSink([](const std::string&) {});

  const std::string prompt =
      "Improve text in \"the service streams this answer four characters at a time, so that "
      "every piece goes over the wire in a line of its own and reaches the handler alone.\"";
  const std::size_t perAnswer =
      DevAssistantAnswer::pieces(DevAssistantAnswer::answerFor(prompt), options.pieceSize).size();

  std::vector<Clock::time_point> received;
  std::size_t next = perAnswer;  // index of the piece awaited in the current answer
  double total = 0;
  std::int64_t count = 0;
  for (auto _ : state) {
    if (next == perAnswer) {
      for (auto& w : gWritten) w.store(0);
      received.clear();
      next = 0;
      api->sendChat({Message("user", prompt)},
                    [&](std::optional<Message>) { received.push_back(Clock::now()); });
    }
    if (!RunLoop::main().runUntil([&] { return received.size() > next; },
                                  std::chrono::seconds(10))) {
      state.SkipWithError("no piece arrived");
      break;
    }
    while (gWritten[next].load() == 0) std::this_thread::yield();
    auto written = Clock::time_point(Clock::duration(gWritten[next].load()));
    double seconds = std::chrono::duration<double>(received[next] - written).count();
    state.SetIterationTime(seconds);
    total += seconds;
    ++count;
    ++next;
  }
  if (count > 0) gMeanMicroseconds = total / static_cast<double>(count) * 1e6;
  api->invalidateSession();
  server.stop();
  ::unsetenv("SSL_CERT_FILE");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_PieceLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("piece_latency: %.1f us\n", gMeanMicroseconds);
  return 0;
}
