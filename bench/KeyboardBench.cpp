// The keyboard's own work, on the main run loop with a manual clock (the throttle's wait costs no
// time here, so the figures are the CPU the keyboard spends):
// - a key press end to end: the touch delivered to the host's window, the throttled key action
//   released, the character in the host's document and the rows restyled, with the layout pass;
//   once with a short document and once with 1 MB of text before the cursor;
// - setupKeyboard: all four rows rebuilt and the base state;
// - one full frame of the keyboard drawn at scale 3.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "controller/KeyboardControllerClasses.h"
#include "controller/KeyboardViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/host/Host.h"
#include "platform/quartz/CAMediaTiming.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/UIButton.h"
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
    auto controller = std::dynamic_pointer_cast<KeyboardViewController>(host->controller());
    return controller ? controller->keyboardView : nullptr;
  }
};

// Presses the key at `point` once, past the throttle's delay (its action runs at once on the
// manual clock). A function of its own so that profilers can count one press.
__attribute__((noinline)) void pressKey(Host& host, CGPoint point) {
  host.touchDown(point);
  host.touchUp(point);
  host.runFor(0.1);
}

// Key presses into a document that starts as `document` (and is set back to it every 200 keys).
void runKeyPresses(benchmark::State& state, const std::string& document) {
  StartedKeyboard keyboard;
  if (!keyboard.error.empty()) {
    state.SkipWithError(keyboard.error.c_str());
    return;
  }
  Host& host = *keyboard.host;
  host.setDocument(document + "|");
  auto key = host.visibleButtonWithTitle("a");
  if (!key) key = host.visibleButtonWithTitle("A");
  if (!key) {
    state.SkipWithError("no key 'a' on screen");
    return;
  }
  CGPoint point = host.visibleFrame(*key)->center();
  std::size_t typed = 0;
  for (auto _ : state) {
    pressKey(host, point);
    ++typed;
    if (typed == 200) {
      state.PauseTiming();
      if (host.document().text().size() != document.size() + typed) {
        state.SkipWithError("a key press did not reach the document");
        break;
      }
      host.setDocument(document + "|");
      typed = 0;
      state.ResumeTiming();
    }
  }
}

void BM_KeyPress(benchmark::State& state) {
  runKeyPresses(state, "");
}
BENCHMARK(BM_KeyPress)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_KeyPress1MBDocument(benchmark::State& state) {
  std::string document;
  while (document.size() < 1024 * 1024) document += "A document of a megabyte, typed into. ";
  document.resize(1024 * 1024);
  runKeyPresses(state, document);
}
BENCHMARK(BM_KeyPress1MBDocument)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_SetupKeyboard(benchmark::State& state) {
  StartedKeyboard keyboard;
  auto view = keyboard.error.empty() ? keyboard.keyboardView() : nullptr;
  if (!view) {
    state.SkipWithError(keyboard.error.empty() ? "the keyboard has no keyboard view"
                                               : keyboard.error.c_str());
    return;
  }
  for (auto _ : state) view->setupKeyboard();
}
BENCHMARK(BM_SetupKeyboard)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_RenderFrame(benchmark::State& state) {
  StartedKeyboard keyboard;
  if (!keyboard.error.empty()) {
    state.SkipWithError(keyboard.error.c_str());
    return;
  }
  Renderer renderer;
  RenderedImage frame;
  const CALayer& root = *keyboard.host->window()->layer();
  for (auto _ : state) {
    renderer.renderLayer(root, 3, CACurrentMediaTime(), frame);
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["pixels"] = static_cast<double>(frame.width()) * frame.height();
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Prints each benchmark's CPU time per iteration as "name: value unit" after the usual table.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      figures_[run.benchmark_name()] = {run.GetAdjustedCPUTime(),
                                        benchmark::GetTimeUnitString(run.time_unit)};
    }
  }
  void printFigures() const {
    const std::map<std::string, std::string> names = {
        {"BM_KeyPress", "key_press_cpu"},
        {"BM_KeyPress1MBDocument", "key_press_1MB_document_cpu"},
        {"BM_SetupKeyboard", "setup_keyboard_cpu"},
        {"BM_RenderFrame", "keyboard_frame_render_3x_cpu"},
    };
    for (const auto& [bench, figure] : figures_) {
      auto name = names.find(bench.substr(0, bench.find('/')));
      if (name == names.end()) continue;
      std::printf("%s: %.1f %s\n", name->second.c_str(), figure.first, figure.second.c_str());
    }
  }

 private:
  std::map<std::string, std::pair<double, std::string>> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  registerKeyboardControllerClasses();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.printFigures();
  return 0;
}
