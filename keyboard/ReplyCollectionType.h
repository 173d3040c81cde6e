#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// A reply tone, or the entry that expands the tone list. The raw value of a tone is the tone
// word a reply prompt carries.
class ReplyCollectionType {
 public:
  // `default` is a C++ keyword, hence `default_`.
  enum Case {
    default_,
    formal,
    informal,
    friendly,
    humorous,
    motivational,
    curious,
    assertive,
    encouraging,
    optimistic,
    surprised,
    cooperative,
    persuasive,
    worried,
    academic,
    descriptive,
    compassionate,
    pessimistic,
    dramatic,
    conversational,
    argumentative,
    instructional,
    ViewAll,
  };
  static constexpr std::size_t kCount = 23;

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

std::ostream& operator<<(std::ostream& out, ReplyCollectionType type);

template <>
struct std::hash<ReplyCollectionType> {
  std::size_t operator()(ReplyCollectionType type) const {
    return std::hash<std::string>()(type.rawValue());
  }
};
