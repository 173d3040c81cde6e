/*
 * Looks a colour up in the asset catalogue and returns it, or stops with a programming error
 * naming it and its use.
 */
#include "keyboard/RequiredColor.h"

#include "platform/runtime/ProgrammingError.h"

UIColorPtr requiredColorNamed(const std::string& name, const std::string& neededFor) {
  auto color = UIColor::colorNamed(name);
  if (!color)
    programmingError("the asset catalogue has no colour named \"" + name + "\" (needed for " +
                     neededFor + ")");
  return color;
}
