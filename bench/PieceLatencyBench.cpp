// How long what the service writes waits before the client's handlers on the main queue get it:
// from the local service's write of a line to the handler's call with its piece.
// - piece_latency_lone: lines 40 ms apart, each travelling alone (more than a frame apart);
// - piece_latency_trickle: lines 3 ms apart, which are handed off at most once a frame;
// - answer_end_latency: from the write of an answer's last line (lines 3 ms apart) to the call
//   of its finish handler, when Apply is offered.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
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

// Mean microseconds of each figure.
std::map<std::string, double> gFigures;

const std::string kPrompt =
    "Improve text in \"the service streams this answer four characters at a time, so that "
    "every piece goes over the wire in a line of its own.\"";

Clock::time_point writtenAt(std::size_t line) {
  while (gWritten[line].load() == 0) std::this_thread::yield();
  return Clock::time_point(Clock::duration(gWritten[line].load()));
}

// The local service, pacing its lines `delay` apart, and a client of it.
struct Service {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kb-bench-latency-" + std::to_string(::getpid()));
  std::unique_ptr<DevAssistantServer> server;
  std::shared_ptr<ApiManager> api;
  std::size_t perAnswer = 0;
  std::uint64_t request = 0;
  std::string error;

  explicit Service(std::chrono::milliseconds delay) {
    RunLoop::main();
    DevAssistantOptions options;
    options.certificateDirectory = dir;
    options.pieceSize = 4;
    options.delay = delay;
    options.onLineWritten = [](std::size_t line, Clock::time_point at) {
      if (line < kMaxLines) gWritten[line].store(at.time_since_epoch().count());
    };
    server = std::make_unique<DevAssistantServer>(options);
    if (!server->start(error)) return;
    ::setenv("SSL_CERT_FILE", server->certificatePath().c_str(), 1);
    api = ApiManager::makeWithApiUrl(server->chatUrl());
    api->setLogSink([](const std::string&) {});
    perAnswer = DevAssistantAnswer::pieces(DevAssistantAnswer::answerFor(kPrompt), 4).size();
  }
  ~Service() {
    // Nothing more reaches the handlers, whose records go with the benchmark.
    if (api) api->cancelChat(request);
    if (api) api->invalidateSession();
    RunLoop::main().reset();
    server->stop();
    ::unsetenv("SSL_CERT_FILE");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Sends the prompt; `received` gets each piece's arrival, `finished` the end's.
  void ask(std::vector<Clock::time_point>& received, std::optional<Clock::time_point>& finished) {
    for (auto& w : gWritten) w.store(0);
    received.clear();
    finished.reset();
    request = api->sendChat(
        {Message("user", kPrompt)},
        [&received](std::optional<Message>) { received.push_back(Clock::now()); },
        [&finished](const std::optional<NSError>&) { finished = Clock::now(); });
  }
};

// Each iteration a piece: its wait, with lines `delay` apart.
void runPieces(benchmark::State& state, std::chrono::milliseconds delay, const char* figure) {
  Service service(delay);
  if (!service.error.empty()) {
    state.SkipWithError(service.error.c_str());
    return;
  }
  std::vector<Clock::time_point> received;
  std::optional<Clock::time_point> finished;
  std::size_t next = service.perAnswer;  // index of the piece awaited in the current answer
  bool asked = false;
  double total = 0;
  std::int64_t count = 0;
  for (auto _ : state) {
    if (next == service.perAnswer) {
      // The previous answer's end first, so that no answer is cut short.
      if (asked && !RunLoop::main().runUntil([&] { return finished.has_value(); })) {
        state.SkipWithError("an answer did not end");
        break;
      }
      service.ask(received, finished);
      asked = true;
      next = 0;
    }
    if (!RunLoop::main().runUntil([&] { return received.size() > next; },
                                  std::chrono::seconds(10))) {
      state.SkipWithError("no piece arrived");
      break;
    }
    const double seconds = std::chrono::duration<double>(received[next] - writtenAt(next)).count();
    state.SetIterationTime(seconds);
    total += seconds;
    ++count;
    ++next;
  }
  if (count > 0) gFigures[figure] = total / static_cast<double>(count) * 1e6;
}

void BM_LonePiece(benchmark::State& state) {
  runPieces(state, std::chrono::milliseconds(40), "piece_latency_lone");
}
BENCHMARK(BM_LonePiece)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

void BM_TricklingPiece(benchmark::State& state) {
  runPieces(state, std::chrono::milliseconds(3), "piece_latency_trickle");
}
BENCHMARK(BM_TricklingPiece)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// Each iteration an answer: the wait for its end after its last line was written.
void BM_AnswerEnd(benchmark::State& state) {
  Service service(std::chrono::milliseconds(3));
  if (!service.error.empty()) {
    state.SkipWithError(service.error.c_str());
    return;
  }
  std::vector<Clock::time_point> received;
  std::optional<Clock::time_point> finished;
  double total = 0;
  std::int64_t count = 0;
  for (auto _ : state) {
    service.ask(received, finished);
    if (!RunLoop::main().runUntil([&] { return finished.has_value(); }, std::chrono::seconds(10)) ||
        received.size() != service.perAnswer) {
      state.SkipWithError("an answer did not end whole");
      break;
    }
    const double seconds =
        std::chrono::duration<double>(*finished - writtenAt(service.perAnswer - 1)).count();
    state.SetIterationTime(seconds);
    total += seconds;
    ++count;
  }
  if (count > 0) gFigures["answer_end_latency"] = total / static_cast<double>(count) * 1e6;
}
BENCHMARK(BM_AnswerEnd)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [figure, micros] : gFigures)
    std::printf("%s: %.1f us\n", figure.c_str(), micros);
  return 0;
}
