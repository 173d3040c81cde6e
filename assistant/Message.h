#pragma once

#include <optional>
#include <string>

// One chat message: "user" for a prompt, "assistant" for a streamed piece of the answer.
// An immutable value; both fields may be absent.
class Message {
 public:
  Message(std::optional<std::string> role, std::optional<std::string> content)
      : role_(std::move(role)), content_(std::move(content)) {}

  const std::optional<std::string>& role() const { return role_; }
  const std::optional<std::string>& content() const { return content_; }

  bool operator==(const Message&) const = default;

 private:
  std::optional<std::string> role_;
  std::optional<std::string> content_;
};
