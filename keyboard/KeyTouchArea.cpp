#include "keyboard/KeyTouchArea.h"

namespace {
// The key's identity is this variable's address; its text names it.
const char kTouchAreaMarginKey[] = "touchAreaMargin";
}  // namespace

const void* keyTouchAreaMarginKey() {
  return kTouchAreaMarginKey;
}
