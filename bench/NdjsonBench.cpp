// NDJSON lines of the assistant stream decoded per second, through the client's own reader:
// the body is cut into chunks as a transfer delivers it, lines are joined, checked and read as
// ChatResponse, and each piece is taken out.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "assistant/ChatStreamReader.h"
#include "bench/InstructionCount.h"

namespace {

constexpr int kLines = 2000;

// Lines shaped like the service's: a few words per piece, the usual members around them.
std::string makeBody() {
  const char* words[] = {"The ",  "quick ", "brown ",  "fox ",         "jumps ",
                         "over ", "the ",   "lazy ",   "dog, ",        "and ",
                         "then ", "it ",    "rests. ", "Caf\xC3\xA9 ", "\xE2\x82\xAC"};
  std::string body;
  for (int i = 0; i < kLines; ++i) {
    std::string piece = std::string(words[i % 15]) + words[(i * 7) % 15];
    nlohmann::ordered_json line = {{"id", "chatcmpl-9f8e7d6c5b4a3"},
                                   {"object", "chat.completion.chunk"},
                                   {"created", 1718000000 + i},
                                   {"model", "gpt-4o-mini-2024-07-18"},
                                   {"system_fingerprint", "fp_0123456789"},
                                   {"choices",
                                    {{{"index", 0},
                                      {"delta", {{"role", "assistant"}, {"content", piece}}},
                                      {"logprobs", nullptr},
                                      {"finish_reason", nullptr}}}}};
    body += line.dump() + "\n";
  }
  return body;
}

void BM_NdjsonDecode(benchmark::State& state) {
  static const std::string body = makeBody();
  const auto chunk = static_cast<std::size_t>(state.range(0));
  std::size_t pieces = 0;
  ChatStreamReader::Sink sink = [&](ChatStreamReader::Line line) {
    if (line.piece) pieces += line.piece->size();
  };
  InstructionCount count("ndjson_decode_" + std::to_string(chunk) + "B_chunks");
  count.resume();
  for (auto _ : state) {
    ChatStreamReader reader;
    for (std::size_t at = 0; at < body.size(); at += chunk) {
      reader.feed(std::string_view(body).substr(at, chunk), sink);
    }
    reader.finish(sink);
  }
  count.finish(static_cast<long long>(kLines) * state.iterations());
  benchmark::DoNotOptimize(pieces);
  state.counters["lines"] = benchmark::Counter(static_cast<double>(kLines) * state.iterations(),
                                               benchmark::Counter::kIsRate);
  state.counters["line_bytes"] = static_cast<double>(body.size()) / kLines;
  state.SetBytesProcessed(static_cast<std::int64_t>(body.size()) * state.iterations());
}
// Under callgrind: a few fixed iterations, counted.
void countedUnderCallgrind(benchmark::internal::Benchmark* bench) {
  if (InstructionCount::active()) bench->Iterations(3);
}
// A transfer's usual chunk, and chunks far smaller than a line (every line carried over).
BENCHMARK(BM_NdjsonDecode)->Arg(16384)->Arg(64)->Apply(countedUnderCallgrind);

// Prints the figure of each run as "name: value unit" after the usual table.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      auto it = run.counters.find("lines");
      if (it != run.counters.end()) figures_[run.benchmark_name()] = it->second.value;
    }
  }
  void printFigures() const {
    for (const auto& [name, value] : figures_) {
      std::string chunk = name.substr(name.find('/') + 1);
      std::printf("ndjson_decode_%sB_chunks: %.0f lines/s\n", chunk.c_str(), value);
    }
  }

 private:
  std::map<std::string, double> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.printFigures();
  return 0;
}
