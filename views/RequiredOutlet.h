#pragma once

#include <memory>
#include <string>

#include "platform/runtime/ProgrammingError.h"

// An outlet the code acts on must be connected: an unset one is a programming error that stops
// the process, naming the class and the outlet.
template <class T>
std::shared_ptr<T> requiredOutlet(const std::weak_ptr<T>& outlet, const char* className,
                                  const char* outletName) {
  auto value = outlet.lock();
  if (!value)
    programmingError(std::string("the outlet '") + outletName + "' of " + className +
                     " is not connected");
  return value;
}
