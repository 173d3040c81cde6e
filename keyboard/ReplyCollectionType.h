#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// Every case and its raw value, in declaration order, `ViewAll` last: the one list that the
// enum, its count and its raw values are made from. `default` is a C++ keyword, hence `default_`.
// clang-format off
#define KB_REPLY_COLLECTION_TYPES(X) \
    X(default_, "Normal") X(formal, "Formal") X(informal, "Informal") X(friendly, "Friendly") \
    X(humorous, "Humorous") X(motivational, "Motivational") X(curious, "Curious") \
    X(assertive, "Assertive") X(encouraging, "Encouraging") X(optimistic, "Optimistic") \
    X(surprised, "Surprised") X(cooperative, "Cooperative") X(persuasive, "Persuasive") \
    X(worried, "Worried") X(academic, "Academic") X(descriptive, "Descriptive") \
    X(compassionate, "Compassionate") X(pessimistic, "Pessimistic") X(dramatic, "Dramatic") \
    X(conversational, "Conversational") X(argumentative, "Argumentative") \
    X(instructional, "Instructional") X(ViewAll, "View all")
// clang-format on
#define KB_REPLY_CASE(name, raw) name,
#define KB_REPLY_ONE(name, raw) +1

// A reply tone, or the entry that expands the tone list. The raw value of a tone is the tone
// word a reply prompt carries.
class ReplyCollectionType {
 public:
  enum Case { KB_REPLY_COLLECTION_TYPES(KB_REPLY_CASE) };
  static constexpr std::size_t kCount = 0 KB_REPLY_COLLECTION_TYPES(KB_REPLY_ONE);

  constexpr ReplyCollectionType(Case value) : value_(value) {}

  // The case whose raw value is the whole string, compared with case; none otherwise.
  static std::optional<ReplyCollectionType> fromRawValue(std::string_view rawValue);
  // Every case in declaration order, `ViewAll` last.
  static const std::array<ReplyCollectionType, kCount>& allCases();

  const std::string& rawValue() const;
  constexpr operator Case() const { return value_; }

 private:
  Case value_;
};
#undef KB_REPLY_CASE
#undef KB_REPLY_ONE

std::ostream& operator<<(std::ostream& out, ReplyCollectionType type);

template <>
struct std::hash<ReplyCollectionType> {
  std::size_t operator()(ReplyCollectionType type) const {
    return std::hash<std::string>()(type.rawValue());
  }
};
