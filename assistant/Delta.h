#pragma once

#include <optional>
#include <string>

// The part of the answer that one choice adds.
class Delta {
 public:
  Delta(std::optional<std::string> role, std::optional<std::string> content)
      : role_(std::move(role)), content_(std::move(content)) {}

  const std::optional<std::string>& role() const { return role_; }
  const std::optional<std::string>& content() const { return content_; }

  bool operator==(const Delta&) const = default;

 private:
  std::optional<std::string> role_;
  std::optional<std::string> content_;
};
