// An answer streaming into the improve panel: the real keyboard started by a host on the manual
// clock gets the answer as the client hands it over, in pieces of 8 bytes (the local service's
// piece size), 60 pieces at a time (what one 16 kB read of the stream holds, at about 270 bytes
// a line); after each read the host runs the main queue and lays the window out, so the panel
// shows the answer growing read by read. The figure is the CPU time of the whole answer.
//
//   bench_answer_stream [KILOBYTES...]   (default: 10 and 1024, and a huge word)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "apps/driver/KeyboardDriver.h"
#include "assistant/Message.h"
#include "bench/BenchSupport.h"
#include "bench/InstructionCount.h"
#include "controller/KeyboardControllerClasses.h"
#include "platform/foundation/RunLoop.h"
#include "platform/host/Host.h"
#include "platform/uikit/UITextView.h"
#include "views/KeyboardView.h"

namespace {

constexpr std::size_t kPieceBytes = 8;
constexpr std::size_t kPiecesPerRead = 60;

// Sentences of words and, now and then, a paragraph break: an answer as a service writes it.
std::string answerOf(std::size_t bytes) {
  static const char* const kSentences[] = {
      "This sentence was improved by the service. ",
      "It keeps the meaning and mends the grammar, ",
      "while the words stay close to what was typed. ",
      "Short answers come in a few pieces.\n",
  };
  std::string text;
  for (std::size_t i = 0; text.size() < bytes; ++i) text += kSentences[i % 4];
  text.resize(bytes);
  return text;
}

std::string sizeName(std::size_t kilobytes) {
  return kilobytes % 1024 == 0 ? std::to_string(kilobytes / 1024) + "MB"
                               : std::to_string(kilobytes) + "kB";
}

// CPU seconds to stream `bytes` into the panel; negative when the panel did not get it whole.
double streamAnswer(std::size_t bytes) {
  auto clock = std::make_shared<ManualClock>();
  RunLoop::main().reset();
  RunLoop::main().setClock(clock);
  double seconds = -1;
  {
    Host host;
    if (auto failure = host.start(); !failure.empty()) {
      std::cerr << "bench_answer_stream: " << failure << "\n";
      return -1;
    }
    auto keyboardView = KeyboardDriver(host).keyboardView();
    if (!keyboardView) {
      std::cerr << "bench_answer_stream: the principal class is no keyboard\n";
      return -1;
    }
    KeyboardView& view = *keyboardView;
    view.showImprovePanel();
    view.showGeneratingView("Improve");
    host.runUntilIdle();

    std::string answer = answerOf(bytes);
    InstructionCount count("answer_stream_" + sizeName(bytes / 1024) + "_cpu");
    double start = processCpuSeconds();
    count.resume();
    for (std::size_t at = 0; at < answer.size(); at += kPieceBytes) {
      view.appendImproveText(Message("assistant", answer.substr(at, kPieceBytes)));
      if ((at / kPieceBytes + 1) % kPiecesPerRead == 0) host.runUntilIdle();
    }
    host.runUntilIdle();
    count.pause();
    seconds = processCpuSeconds() - start;
    if (view.resultTextView->text() == answer) count.finish(1);
    if (view.resultTextView->text() != answer) {
      std::cerr << "bench_answer_stream: the panel shows " << view.resultTextView->text().size()
                << " of " << answer.size() << " bytes\n";
      seconds = -1;
    }
  }
  RunLoop::main().reset();
  RunLoop::main().setClock(std::make_shared<SteadyClock>());
  return seconds;
}

// One piece of 900 kB without a space (the largest a line may carry): the CPU time until it is
// measured whole and a frame of it is drawn, and the longest single pass of the main loop
// meanwhile (a key press waits at most that long).
bool showHugeWord() {
  auto clock = std::make_shared<ManualClock>();
  RunLoop::main().reset();
  RunLoop::main().setClock(clock);
  bool ok = true;
  {
    Host host;
    if (auto failure = host.start(); !failure.empty()) return false;
    auto keyboardView = KeyboardDriver(host).keyboardView();
    if (!keyboardView) return false;
    KeyboardView& view = *keyboardView;
    view.showImprovePanel();
    view.showGeneratingView("Improve");
    host.runUntilIdle();
    const std::string word(900 * 1024, 'w');
    InstructionCount count("answer_900kB_word_shown_cpu");
    double start = processCpuSeconds(), longest = 0;
    count.resume();
    CGFloat lastHeight = -1;
    view.appendImproveText(Message("assistant", word));
    for (int pass = 0; pass < 1000; ++pass) {
      double before = processCpuSeconds();
      host.runUntilIdle();
      longest = std::max(longest, processCpuSeconds() - before);
      // Measuring goes on at the next passes while the content keeps growing.
      CGFloat height = view.resultTextView->contentSize().height;
      if (height == lastHeight) break;
      lastHeight = height;
    }
    host.render();
    count.pause();
    double total = processCpuSeconds() - start;
    ok = view.resultTextView->text() == word;
    if (ok) count.finish(1);
    if (ok) {
      std::printf("answer_900kB_word_shown_cpu: %.2f s\n", total);
      std::printf("answer_900kB_word_longest_pass_cpu: %.1f ms\n", longest * 1e3);
    }
  }
  RunLoop::main().reset();
  RunLoop::main().setClock(std::make_shared<SteadyClock>());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  registerKeyboardControllerClasses();
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10, 1024};
  BenchScratchDirectory scratch("kb-bench-answer-stream");
  ::setenv("KEYBOARD_DEFAULTS_DIR", (scratch.path() / "defaults").c_str(), 1);
  bool ok = true;
  for (std::size_t kilobytes : sizes) {
    double seconds = streamAnswer(kilobytes * 1024);
    if (seconds < 0) {
      ok = false;
      continue;
    }
    std::string name = sizeName(kilobytes);
    if (seconds < 1)
      std::printf("answer_stream_%s_cpu: %.1f ms\n", name.c_str(), seconds * 1e3);
    else
      std::printf("answer_stream_%s_cpu: %.2f s\n", name.c_str(), seconds);
    std::fflush(stdout);
  }
  if (argc == 1) ok = showHugeWord() && ok;
  return ok ? 0 : 1;
}
