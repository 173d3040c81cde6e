/*
 * Gives each reply tone its raw string and finds the tone for a string, through one array of raw
 * values built in enum order from the KB_REPLY_COLLECTION_TYPES list, so a case's enum value is
 * its index there.
 */
#include "keyboard/ReplyCollectionType.h"

#include <utility>

namespace {
const std::array<std::string, ReplyCollectionType::kCount>& rawValues() {
  static const std::array<std::string, ReplyCollectionType::kCount> values{
#define KB_REPLY_RAW(name, raw) raw,
      KB_REPLY_COLLECTION_TYPES(KB_REPLY_RAW)
#undef KB_REPLY_RAW
  };
  return values;
}
}  // namespace

std::optional<ReplyCollectionType> ReplyCollectionType::fromRawValue(std::string_view rawValue) {
  const auto& values = rawValues();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Exact compare: "Normal" gives default_, while "normal" and "View All" give none.
    if (values[i] == rawValue) return ReplyCollectionType(static_cast<Case>(i));
  }
  return std::nullopt;
}

const std::array<ReplyCollectionType, ReplyCollectionType::kCount>&
ReplyCollectionType::allCases() {
  static constexpr auto cases = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<ReplyCollectionType, kCount>{static_cast<Case>(I)...};
  }
  (std::make_index_sequence<kCount>());
  return cases;
}

const std::string& ReplyCollectionType::rawValue() const {
  return rawValues()[value_];
}

std::ostream& operator<<(std::ostream& out, ReplyCollectionType type) {
  return out << type.rawValue();
}
