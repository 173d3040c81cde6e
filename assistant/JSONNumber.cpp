/*
 * Decides from a number literal's characters alone whether it is an exact 64-bit integer,
 * collecting its digits and a power-of-ten scale and rebuilding the plain integer text for
 * from_chars.
 */
#include "assistant/JSONNumber.h"

#include <algorithm>
#include <charconv>
#include <string>

bool exactInt64(std::string_view s, std::int64_t& out) {
  std::size_t i = 0;
  bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  std::string digits;
  long long scale = 0;  // value = digits * 10^scale
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') digits += s[i++];
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      digits += s[i++];
      --scale;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    long long exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Past a few thousand the answer no longer changes; stop counting before overflow.
      if (exp < 1'000'000) exp = exp * 10 + (s[i] - '0');
      ++i;
    }
    scale += expNegative ? -exp : exp;
  }
  // Leftover characters, or no digit at all as in "-" or "e5", reject the literal.
  if (i != s.size() || digits.empty()) return false;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  // Example: "1.50e1" collects digits 150 at scale -2, then -1 after the exponent; trimming the
  // zero gives 15 at scale 0, so out is 15.
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++scale;
  }
  // Only zeros, as in "-0.0" or "0e999", give zero whatever the scale.
  if (digits.empty()) {
    out = 0;
    return true;
  }
  // A negative scale leaves a fraction; past 19 digits no int64 fits, and from_chars rejects
  // 19-digit values above the range.
  if (scale < 0 || static_cast<long long>(digits.size()) + scale > 19) return false;
  digits.append(static_cast<std::size_t>(scale), '0');
  if (negative) digits.insert(digits.begin(), '-');
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return ec == std::errc() && end == digits.data() + digits.size();
}
