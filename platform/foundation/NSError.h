#pragma once

#include <string>

// An error value: a domain, a code within it and a sentence a person can read.
class NSError {
 public:
  NSError(std::string domain, long code, std::string localizedDescription,
          std::string failureReason = {});

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const std::string& localizedDescription() const { return localizedDescription_; }
  // Lower-level detail (for example the TLS library's words), possibly empty.
  const std::string& localizedFailureReason() const { return failureReason_; }
  // One line naming domain, code and description, for logs.
  std::string description() const;

  bool operator==(const NSError& o) const = default;

 private:
  std::string domain_;
  long code_;
  std::string localizedDescription_;
  std::string failureReason_;
};
