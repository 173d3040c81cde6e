// The keyboard's own work, on the main run loop with a manual clock, so the figures are the CPU
// the keyboard spends. Its settings live in a folder of the run's own, removed at the end, so the
// user's settings neither shape the figures nor get written:
// - a key press end to end: the touch delivered to the host's window, the key's action at its
//   touch-down, the edit in the host's document and the rows restyled, with the layout pass; a
//   letter, a space, a double space, delete and the period, each with a short document and
//   with 1 MB of text before the cursor;
// - the first key press after the keyboard started, beside the average one: once in a fresh
//   process, and after each of several starts in one process;
// - setupKeyboard: all four rows rebuilt and the base state;
// - a shift change and a switch of layouts, each a press of its key;
// - one full frame of the keyboard drawn at scale 3.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/driver/KeyboardDriver.h"
#include "bench/InstructionCount.h"
#include "controller/KeyboardControllerClasses.h"
#include "platform/foundation/RunLoop.h"
#include "platform/host/Host.h"
#include "platform/quartz/CAMediaTiming.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/UIWindow.h"
#include "views/KeyboardView.h"

namespace {

// The keyboard started by a host on the manual clock (the principal class of Info, unless
// KEYBOARD_PRINCIPAL_CLASS names another).
struct StartedKeyboard {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<Host> host;
  std::string error;

  StartedKeyboard() {
    RunLoop::main().reset();
    RunLoop::main().setClock(clock);
    Host::Settings settings;
    if (const char* name = std::getenv("KEYBOARD_PRINCIPAL_CLASS"); name && *name)
      settings.principalClass = std::string(name);
    host = std::make_unique<Host>(settings);
    error = host->start();
  }
  ~StartedKeyboard() {
    host.reset();
    RunLoop::main().reset();
    RunLoop::main().setClock(std::make_shared<SteadyClock>());
  }
  std::shared_ptr<KeyboardView> keyboardView() const {
    return KeyboardDriver(*host).keyboardView();
  }
};

// Presses the key at `point` once. A function of its own so that profilers can count one press.
__attribute__((noinline)) void pressKey(Host& host, CGPoint point) {
  host.touchDown(point);
  host.touchUp(point);
  host.runFor(0.1);
}

// The keys measured, each pressed where it does its usual work: a letter; a space after a word;
// the second space of a double space (which becomes a period); delete; the period after a word.
enum class Key { letter, space, doubleSpace, delete_, period };

struct KeyCase {
  const char* title;      // the key pressed
  const char* layoutKey;  // pressed once first to show the key's layout, or none
  const char* before;     // typed by the host before each press, untimed
  long growth;            // bytes the document gains per press, with `before`
};

KeyCase keyCase(Key key) {
  switch (key) {
    case Key::letter:
      return {"a", nullptr, "", 1};
    case Key::space:
      return {"space", nullptr, "a", 2};
    case Key::doubleSpace:
      return {"space", nullptr, "a ", 3};
    case Key::delete_:
      return {"delete", nullptr, "", -1};
    case Key::period:
      return {".", "123", "a", 3};
  }
  return {"a", nullptr, "", 1};
}

UIViewPtr keyOnScreen(Host& host, const std::string& title) {
  std::string error;
  return KeyboardDriver(host).find(title, error);
}

// Under callgrind a benchmark runs `N` iterations, counted (see InstructionCount).
template <int N>
void countedUnderCallgrind(benchmark::internal::Benchmark* bench) {
  if (InstructionCount::active()) bench->Iterations(N);
}

const char* keyName(Key key) {
  switch (key) {
    case Key::letter:
      return "letter";
    case Key::space:
      return "space";
    case Key::doubleSpace:
      return "double_space";
    case Key::delete_:
      return "delete";
    case Key::period:
      return "period";
  }
  return "letter";
}

// Presses of one key into a document that starts as `document` (and is set back to it every
// 200 presses); `figure` names the figure whose instructions are counted.
void runKeyPresses(benchmark::State& state, const std::string& document, Key which,
                   const std::string& figure) {
  StartedKeyboard keyboard;
  if (!keyboard.error.empty()) {
    state.SkipWithError(keyboard.error.c_str());
    return;
  }
  Host& host = *keyboard.host;
  const KeyCase key = keyCase(which);
  host.setDocument(document + "|");
  if (key.layoutKey) {
    auto layout = keyOnScreen(host, key.layoutKey);
    if (!layout) {
      state.SkipWithError("no layout key on screen");
      return;
    }
    pressKey(host, host.visibleFrame(*layout)->center());
  }
  auto button = keyOnScreen(host, key.title);
  if (!button) {
    state.SkipWithError("the key is not on screen");
    return;
  }
  const CGPoint point = host.visibleFrame(*button)->center();
  const std::string before = key.before;
  long pressed = 0;
  InstructionCount count(figure);
  for (auto _ : state) {
    if (!before.empty()) {
      state.PauseTiming();
      host.changeDocument([&](HostDocument& d) { d.insertText(before); });
      state.ResumeTiming();
    }
    count.resume();
    pressKey(host, point);
    count.pause();
    if (++pressed == 200) {
      state.PauseTiming();
      const long expected = static_cast<long>(document.size()) + pressed * key.growth;
      if (static_cast<long>(host.document().text().size()) != expected) {
        state.SkipWithError("a key press did not do its work in the document");
        break;
      }
      host.setDocument(document + "|");
      pressed = 0;
      state.ResumeTiming();
    }
  }
  if (!state.error_occurred()) count.finish(state.iterations());
}

// A few sentences: enough to delete from for 200 presses.
std::string shortDocument() {
  std::string document;
  while (document.size() < 256) document += "A short note, typed into. ";
  return document;
}

std::string megabyteDocument() {
  std::string document;
  while (document.size() < 1024 * 1024) document += "A document of a megabyte, typed into. ";
  document.resize(1024 * 1024);
  return document;
}

// A letter into an empty document, as this figure has always been measured.
void BM_KeyPress(benchmark::State& state, Key key) {
  runKeyPresses(state, std::string(), key, "key_press_cpu");
}
void BM_KeyPressShortDocument(benchmark::State& state, Key key) {
  runKeyPresses(state, shortDocument(), key,
                std::string("key_press_short_document_cpu (") + keyName(key) + ")");
}
void BM_KeyPress1MBDocument(benchmark::State& state, Key key) {
  runKeyPresses(state, megabyteDocument(), key,
                std::string("key_press_1MB_document_cpu (") + keyName(key) + ")");
}
BENCHMARK_CAPTURE(BM_KeyPress, letter, Key::letter)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Apply(countedUnderCallgrind<400>);
#define KB_KEY_BENCHMARKS(bench)                           \
  BENCHMARK_CAPTURE(bench, letter, Key::letter)            \
      ->Unit(benchmark::kMicrosecond)                      \
      ->MeasureProcessCPUTime()                            \
      ->Apply(countedUnderCallgrind<400>);                 \
  BENCHMARK_CAPTURE(bench, space, Key::space)              \
      ->Unit(benchmark::kMicrosecond)                      \
      ->MeasureProcessCPUTime()                            \
      ->Apply(countedUnderCallgrind<400>);                 \
  BENCHMARK_CAPTURE(bench, double_space, Key::doubleSpace) \
      ->Unit(benchmark::kMicrosecond)                      \
      ->MeasureProcessCPUTime()                            \
      ->Apply(countedUnderCallgrind<400>);                 \
  BENCHMARK_CAPTURE(bench, delete, Key::delete_)           \
      ->Unit(benchmark::kMicrosecond)                      \
      ->MeasureProcessCPUTime()                            \
      ->Apply(countedUnderCallgrind<400>);                 \
  BENCHMARK_CAPTURE(bench, period, Key::period)            \
      ->Unit(benchmark::kMicrosecond)                      \
      ->MeasureProcessCPUTime()                            \
      ->Apply(countedUnderCallgrind<400>);
KB_KEY_BENCHMARKS(BM_KeyPressShortDocument)
KB_KEY_BENCHMARKS(BM_KeyPress1MBDocument)

double processCpuMicroseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The CPU time of the first letter pressed after a keyboard starts; none when it cannot press.
// The press adds to `count`.
std::optional<double> firstPressAfterStart(InstructionCount& count) {
  StartedKeyboard keyboard;
  if (!keyboard.error.empty()) return std::nullopt;
  auto button = keyOnScreen(*keyboard.host, "a");
  if (!button) return std::nullopt;
  const CGPoint point = keyboard.host->visibleFrame(*button)->center();
  const double start = processCpuMicroseconds();
  count.resume();
  pressKey(*keyboard.host, point);
  count.pause();
  return processCpuMicroseconds() - start;
}

// The first press after each of many starts in this process (what is made once per process is
// made by then; what each keyboard makes for itself is not).
void BM_KeyPressFirstAfterStart(benchmark::State& state) {
  InstructionCount count("key_press_first_after_start_cpu (letter)");
  for (auto _ : state) {
    const std::optional<double> micros = firstPressAfterStart(count);
    if (!micros) {
      state.SkipWithError("the keyboard did not start or shows no letter");
      break;
    }
    state.SetIterationTime(*micros / 1e6);
  }
  if (!state.error_occurred()) count.finish(state.iterations());
}
BENCHMARK(BM_KeyPressFirstAfterStart)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(50)
    ->Apply(countedUnderCallgrind<10>);

void BM_SetupKeyboard(benchmark::State& state) {
  StartedKeyboard keyboard;
  auto view = keyboard.error.empty() ? keyboard.keyboardView() : nullptr;
  if (!view) {
    state.SkipWithError(keyboard.error.empty() ? "the keyboard has no keyboard view"
                                               : keyboard.error.c_str());
    return;
  }
  InstructionCount count("setup_keyboard_cpu");
  count.resume();
  for (auto _ : state) view->setupKeyboard();
  count.finish(state.iterations());
}
BENCHMARK(BM_SetupKeyboard)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Apply(countedUnderCallgrind<50>);

// Presses that change what every key shows: shift, turned on and off by turns (each press a
// second apart, never a double tap), and the switch between the letters and the numbers.
enum class Change { shift, layout };

void BM_KeysChange(benchmark::State& state, Change change) {
  StartedKeyboard keyboard;
  if (!keyboard.error.empty()) {
    state.SkipWithError(keyboard.error.c_str());
    return;
  }
  Host& host = *keyboard.host;
  host.setDocument("Hello|");
  std::vector<CGPoint> points;
  for (const char* title : change == Change::shift ? std::vector<const char*>{"shift"}
                                                   : std::vector<const char*>{"123", "ABC"}) {
    auto button = keyOnScreen(host, title);
    if (!button) {
      state.SkipWithError("the key is not on screen");
      return;
    }
    points.push_back(host.visibleFrame(*button)->center());
    if (change == Change::layout) pressKey(host, points.back());
  }
  std::size_t next = 0;
  InstructionCount count(change == Change::shift ? "shift_change_cpu" : "layout_switch_cpu");
  for (auto _ : state) {
    count.resume();
    pressKey(host, points[next]);
    count.pause();
    next = (next + 1) % points.size();
    state.PauseTiming();
    host.runFor(1.0);
    state.ResumeTiming();
  }
  if (!state.error_occurred()) count.finish(state.iterations());
}
BENCHMARK_CAPTURE(BM_KeysChange, shift, Change::shift)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Apply(countedUnderCallgrind<40>);
BENCHMARK_CAPTURE(BM_KeysChange, layout, Change::layout)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Apply(countedUnderCallgrind<40>);

void BM_RenderFrame(benchmark::State& state) {
  StartedKeyboard keyboard;
  if (!keyboard.error.empty()) {
    state.SkipWithError(keyboard.error.c_str());
    return;
  }
  Renderer renderer;
  RenderedImage frame;
  const CALayer& root = *keyboard.host->window()->layer();
  InstructionCount count("keyboard_frame_render_3x_cpu");
  count.resume();
  for (auto _ : state) {
    renderer.renderLayer(root, 3, CACurrentMediaTime(), frame);
    benchmark::DoNotOptimize(frame.data());
  }
  count.finish(state.iterations());
  state.counters["pixels"] = static_cast<double>(frame.width()) * frame.height();
}
BENCHMARK(BM_RenderFrame)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Apply(countedUnderCallgrind<20>);

// Prints each benchmark's CPU time per iteration as "name: value unit" after the usual table.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // A manually timed benchmark times CPU itself.
      const double time = run.benchmark_name().find("/manual_time") != std::string::npos
                              ? run.GetAdjustedRealTime()
                              : run.GetAdjustedCPUTime();
      figures_[run.benchmark_name()] = {time, benchmark::GetTimeUnitString(run.time_unit)};
    }
  }
  void printFigures() const {
    const std::map<std::string, std::string> names = {
        {"BM_KeyPress", "key_press_cpu"},
        {"BM_KeyPressFirstAfterStart", "key_press_first_after_start_cpu"},
        {"BM_KeyPressShortDocument", "key_press_short_document_cpu"},
        {"BM_KeyPress1MBDocument", "key_press_1MB_document_cpu"},
        {"BM_SetupKeyboard", "setup_keyboard_cpu"},
        {"BM_RenderFrame", "keyboard_frame_render_3x_cpu"},
        {"BM_KeysChange/shift", "shift_change_cpu"},
        {"BM_KeysChange/layout", "layout_switch_cpu"},
    };
    for (const auto& [bench, figure] : figures_) {
      std::size_t slash = bench.find('/');
      // Figures of their own for each case.
      if (bench.rfind("BM_KeysChange/", 0) == 0) slash = bench.find('/', slash + 1);
      auto name = names.find(bench.substr(0, slash));
      if (name == names.end()) continue;
      // The keys of the per-key figures; the plain key press is a letter.
      std::string key;
      if (name->first == "BM_KeyPressFirstAfterStart") {
        key = " (letter)";
      } else if ((name->first == "BM_KeyPressShortDocument" ||
                  name->first == "BM_KeyPress1MBDocument") &&
                 slash != std::string::npos) {
        key = " (" + bench.substr(slash + 1, bench.find('/', slash + 1) - slash - 1) + ")";
      }
      std::printf("%s%s: %.1f %s\n", name->second.c_str(), key.c_str(), figure.first,
                  figure.second.c_str());
    }
  }

 private:
  std::map<std::string, std::pair<double, std::string>> figures_;
};

// A settings folder of this run, named in KEYBOARD_DEFAULTS_DIR and removed at the end.
class BenchSettingsFolder {
 public:
  BenchSettingsFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kb-bench-defaults-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "bench_keyboard: cannot make a settings folder in %s\n",
                   std::filesystem::temp_directory_path().c_str());
      return;
    }
    path_ = pattern;
    ::setenv("KEYBOARD_DEFAULTS_DIR", path_.c_str(), 1);
  }
  ~BenchSettingsFolder() {
    if (path_.empty()) return;
    ::unsetenv("KEYBOARD_DEFAULTS_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  bool made() const { return !path_.empty(); }

 private:
  std::filesystem::path path_;
};

}  // namespace

int main(int argc, char** argv) {
  BenchSettingsFolder settings;
  if (!settings.made()) return 1;
  registerKeyboardControllerClasses();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Before anything else has run in this process: fonts, tables and caches are all still cold.
  InstructionCount firstCount("key_press_first_in_process_cpu (letter)");
  const std::optional<double> firstInProcess = firstPressAfterStart(firstCount);
  if (firstInProcess) firstCount.finish(1);
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.printFigures();
  if (firstInProcess)
    std::printf("key_press_first_in_process_cpu (letter): %.1f us\n", *firstInProcess);
  return 0;
}
