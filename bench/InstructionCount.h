#pragma once

// Instruction counts of a benchmark's measured work, for figures that do not move with the
// machine's load. Under `valgrind --tool=callgrind --collect-atstart=no` only the stretches
// between resume() and pause() are counted, and finish() dumps them with the figure's name and
// the number of units (presses, frames, lines) they covered; scripts/bench divides one by the
// other. Outside valgrind every call is a no-op.

#include <string>
#include <utility>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KB_HAS_CALLGRIND 1
#else
#define KB_HAS_CALLGRIND 0
#endif

class InstructionCount {
 public:
  explicit InstructionCount(std::string figure) : figure_(std::move(figure)) {}
  ~InstructionCount() {
    // A stretch that was never finished (its benchmark failed) must not add to the next one.
    if (counting_ || counted_) {
      pause();
#if KB_HAS_CALLGRIND
      CALLGRIND_ZERO_STATS;
#endif
    }
  }
  InstructionCount(const InstructionCount&) = delete;
  InstructionCount& operator=(const InstructionCount&) = delete;

  // True when the process runs under valgrind, where benchmarks run few fixed iterations.
  static bool active() {
#if KB_HAS_CALLGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
  }

  void resume() {
    if (counting_) return;
    counting_ = counted_ = true;
#if KB_HAS_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }
  void pause() {
    if (!counting_) return;
    counting_ = false;
#if KB_HAS_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }
  // Dumps what was counted as "instructions <units> <figure>".
  void finish(long long units) {
    pause();
    if (!counted_ || units <= 0) return;
    counted_ = false;
#if KB_HAS_CALLGRIND
    const std::string name = "instructions " + std::to_string(units) + " " + figure_;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
#endif
  }

 private:
  std::string figure_;
  bool counting_ = false;
  bool counted_ = false;
};
