/*
 * Keeps a per-thread nesting depth and disable-actions flag: begin raises the depth, commit lowers
 * it unless it is already zero, and ending the outermost transaction resets the flag to false.
 */
#include "platform/quartz/CATransaction.h"

namespace {
struct State {
  int depth = 0;
  bool disableActions = false;
};
State& state() {
  thread_local State s;
  return s;
}
}  // namespace

void CATransaction::begin() {
  ++state().depth;
}

void CATransaction::commit() {
  State& s = state();
  if (s.depth == 0) return;
  // Settings last for one outermost transaction.
  if (--s.depth == 0) s.disableActions = false;
}

void CATransaction::setDisableActions(bool disable) {
  state().disableActions = disable;
}
bool CATransaction::disableActions() {
  return state().disableActions;
}
int CATransaction::depth() {
  return state().depth;
}
