/*
 * Parses JSON through the library's SAX interface into a document built by Builder. Builder keeps
 * a stack of pointers to the open arrays and objects and puts each new value into the innermost
 * one. Float literals pass through exactInt64, so whole values in range become integers. parse
 * returns the Builder's error text when the library stops on malformed input.
 */
#include "assistant/StrictJSONParser.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

using json = nlohmann::json;

// Builds the document from the parser's events (the stock builder drops the number literals).
class Builder {
 public:
  json root;
  std::string error;

  bool null() { return insert(nullptr); }
  bool boolean(bool v) { return insert(v); }
  bool number_integer(json::number_integer_t v) { return insert(v); }
  bool number_unsigned(json::number_unsigned_t v) { return insert(v); }
  // literal is the number as written, so "2e3" becomes the integer 2000 while "2.5" or "1e30"
  // stays the parsed double.
  bool number_float(json::number_float_t v, const json::string_t& literal) {
    std::int64_t whole;
    if (StrictJSONParser::exactInt64(literal, whole)) return insert(whole);
    return insert(v);
  }
  bool string(json::string_t& v) { return insert(std::move(v)); }
  bool binary(json::binary_t& v) { return insert(json::binary_t(std::move(v))); }
  // The object is first inserted into its parent, then its own address in the document is pushed
  // so that later keys and values land in it.
  bool start_object(std::size_t) {
    insert(json::object());
    stack_.push_back(last_);
    return true;
  }
  bool key(json::string_t& k) {
    // operator[] returns an existing member or adds one, so a repeated key points slot_ at the
    // earlier value and the later value replaces it.
    slot_ = &(*stack_.back())[k];
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    insert(json::array());
    stack_.push_back(last_);
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string what = ex.what();
    // The tag is removed only when the text starts with the library's prefix and a closing bracket
    // follows; otherwise the message is kept whole.
    if (auto tag = what.find("] ");
        what.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) {
      what.erase(0, tag + 2);
    }
    error = "the data is not valid JSON: " + what;
    // Returning false stops the parse, and sax_parse then returns false.
    return false;
  }

 private:
  // Pointers held in stack_ stay usable because values only go into the innermost open container:
  // an array grows, possibly moving its elements, only after any element of it opened as a
  // container has been closed and popped.
  bool insert(json v) {
    if (stack_.empty()) {
      root = std::move(v);
      last_ = &root;
    } else if (json& top = *stack_.back(); top.is_array()) {
      top.push_back(std::move(v));
      last_ = &top.back();
    } else {
      *slot_ = std::move(v);
      last_ = slot_;
    }
    return true;
  }

  std::vector<json*> stack_;
  json* slot_ = nullptr;  // the member named by the last key
  json* last_ = nullptr;  // the value inserted last
};

}  // namespace

bool StrictJSONParser::exactInt64(std::string_view s, std::int64_t& out) {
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
  if (i != s.size() || digits.empty()) return false;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++scale;
  }
  if (digits.empty()) {
    out = 0;
    return true;
  }
  if (scale < 0 || static_cast<long long>(digits.size()) + scale > 19) return false;
  digits.append(static_cast<std::size_t>(scale), '0');
  if (negative) digits.insert(digits.begin(), '-');
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return ec == std::errc() && end == digits.data() + digits.size();
}

std::optional<nlohmann::json> StrictJSONParser::parse(std::string_view text, std::string& error) {
  Builder builder;
  bool ok = json::sax_parse(text.begin(), text.end(), &builder);
  if (!ok) {
    // The fallback text covers a false result with no message set.
    error = builder.error.empty() ? "the data is not valid JSON" : builder.error;
    return std::nullopt;
  }
  return std::move(builder.root);
}
