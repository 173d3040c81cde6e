#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/Choice.h"

// One line of the assistant service's response stream. An immutable value.
class ChatResponse {
 public:
  ChatResponse(std::optional<std::string> id, std::optional<std::string> object,
               std::optional<std::int64_t> created, std::optional<std::string> model,
               std::optional<std::string> system_fingerprint,
               std::optional<std::vector<Choice>> choices, std::optional<std::string> error);

  // Reads one line strictly: a JSON object whose known members, at every level, have their
  // JSON type (null counts as absent); integers must be whole and fit 64 bits; unknown members
  // are skipped. On failure returns none and describes the first offending member in `error`.
  static std::optional<ChatResponse> decode(std::string_view line, std::string& error);

  // The piece the line carries: the first choice's delta's content, if all are present.
  std::optional<std::string> piece() const;

  const std::optional<std::string>& id() const { return id_; }
  const std::optional<std::string>& object() const { return object_; }
  std::optional<std::int64_t> created() const { return created_; }
  const std::optional<std::string>& model() const { return model_; }
  const std::optional<std::string>& system_fingerprint() const { return system_fingerprint_; }
  const std::optional<std::vector<Choice>>& choices() const { return choices_; }
  const std::optional<std::string>& error() const { return error_; }

  bool operator==(const ChatResponse&) const = default;

 private:
  std::optional<std::string> id_;
  std::optional<std::string> object_;
  std::optional<std::int64_t> created_;
  std::optional<std::string> model_;
  std::optional<std::string> system_fingerprint_;
  std::optional<std::vector<Choice>> choices_;
  std::optional<std::string> error_;
};
