#include "controller/KeyboardViewController.h"

// Compiled into every program that links the controller library (an interface source of it), so
// that the principal class is in the registry before main() runs, without the program having
// to name it. Registration is idempotent.
namespace {
[[maybe_unused]] const bool kKeyboardClassesRegistered =
    (KeyboardViewController::registerClasses(), true);
}  // namespace
