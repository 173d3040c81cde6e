#pragma once

#include <compare>
#include <cstddef>

// The position of an item in a list: its section and its place in that section (`row` in a
// table, `item` in a collection view; the two are the same number). A value, compared by
// section first.
class NSIndexPath {
 public:
  constexpr NSIndexPath() = default;
  constexpr NSIndexPath(long item, long section) : section_(section), item_(item) {}

  static constexpr NSIndexPath indexPathForItem(long item, long section) { return {item, section}; }
  static constexpr NSIndexPath indexPathForRow(long row, long section) { return {row, section}; }

  constexpr long section() const { return section_; }
  constexpr long item() const { return item_; }
  constexpr long row() const { return item_; }

  constexpr auto operator<=>(const NSIndexPath&) const = default;

 private:
  long section_ = 0;
  long item_ = 0;
};
