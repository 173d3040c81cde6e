#pragma once

#include <optional>
#include <ostream>
#include <string_view>

// The kind of a key. The raw value is the tag that a key button carries; tag 0 marks a spacer
// and 999 the pop-up label, neither of which is a kind.
class KeyType {
 public:
  // `delete` and `return` are C++ keywords, hence the trailing underscores.
  enum Case : int {
    character = 1001,
    shift,
    capsLock,
    delete_,
    numeric,
    emoji,
    selectKeyboard,
    space,
    return_,
    symbols,
    letters,
  };

  constexpr KeyType(Case value) : value_(value) {}

  // The kind a key name makes: the special keys by their exact names (case-sensitive), every
  // other name a character key. `capsLock` has no name; it only comes from a tag.
  static KeyType fromTitle(std::string_view title);
  // The kind a button tag stands for; none outside 1001...1011.
  static std::optional<KeyType> fromRawValue(int tag);

  constexpr int rawValue() const { return value_; }
  constexpr operator Case() const { return value_; }
  std::string_view caseName() const;

 private:
  Case value_;
};

std::ostream& operator<<(std::ostream& out, KeyType type);
