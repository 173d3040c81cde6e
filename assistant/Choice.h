/*
 * Holds one choice of a decoded response line as four independent optional values, each absent
 * when its member was missing or null; the constructor sets them all and nothing changes them
 * afterwards.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "assistant/Delta.h"

// One element of a response line's "choices".
class Choice {
 public:
  Choice(std::optional<std::int64_t> index, std::optional<Delta> delta,
         std::optional<std::string> logprobs, std::optional<std::string> finish_reason)
      : index_(index),
        delta_(std::move(delta)),
        logprobs_(std::move(logprobs)),
        finish_reason_(std::move(finish_reason)) {}

  std::optional<std::int64_t> index() const { return index_; }
  const std::optional<Delta>& delta() const { return delta_; }
  const std::optional<std::string>& logprobs() const { return logprobs_; }
  const std::optional<std::string>& finish_reason() const { return finish_reason_; }

  // Equal only when all four members are equal, the nested Delta compared member by member.
  bool operator==(const Choice&) const = default;

 private:
  std::optional<std::int64_t> index_;
  std::optional<Delta> delta_;
  std::optional<std::string> logprobs_;
  std::optional<std::string> finish_reason_;
};
