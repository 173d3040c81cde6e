/*
 * Writes a colour as rgba(red, green, blue, alpha) with raw values.
 */
#include "platform/quartz/CGColor.h"

std::ostream& operator<<(std::ostream& os, const CGColor& c) {
  return os << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}
