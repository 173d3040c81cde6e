/*
 * Holds an error's fields and formats them into one log line.
 */
#include "platform/foundation/NSError.h"

NSError::NSError(std::string domain, long code, std::string localizedDescription,
                 std::string failureReason)
    : domain_(std::move(domain)),
      code_(code),
      localizedDescription_(std::move(localizedDescription)),
      failureReason_(std::move(failureReason)) {}

std::string NSError::description() const {
  std::string s = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" +
                  localizedDescription_ + "\"";
  // With domain X, code 3, description bad and reason r, this yields Error Domain=X Code=3 "bad"
  // (r); an empty reason adds nothing.
  if (!failureReason_.empty()) s += " (" + failureReason_ + ")";
  return s;
}
