#include "assistant/ChatResponse.h"

#include <cstring>

#include "assistant/JSONNumber.h"
#include "platform/foundation/TextUtils.h"

// A reader made for these lines: one pass over the bytes that checks the whole text as JSON,
// reads the listed members straight into the records and skips every other value without
// building anything. Failures of kind are noted per member as they are met and judged at the
// end of each object, in the order of the tables, so a later duplicate key still replaces an
// earlier one, and a syntax error anywhere wins over any of them.

namespace {

enum class Kind { Object, Array, String, Number, Boolean, Null };

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Object:
      return "an object";
    case Kind::Array:
      return "an array";
    case Kind::String:
      return "a string";
    case Kind::Number:
      return "a number";
    case Kind::Boolean:
      return "a boolean";
    case Kind::Null:
      return "null";
  }
  return "a value";
}

// Where a member sits: at the top, in a choice, or in a choice's delta.
struct Path {
  long choice = -1;
  bool delta = false;

  std::string prefix() const {
    if (choice < 0) return {};
    std::string p = "choices[" + std::to_string(choice) + "]";
    if (delta) p += ".delta";
    return p;
  }
  std::string to(const char* key) const {
    std::string p = prefix();
    return p.empty() ? std::string(key) : p + "." + key;
  }
};

std::string typeMismatch(const std::string& path, const char* expected, Kind found) {
  return "type mismatch at \"" + path + "\": expected " + expected + ", found " + kindName(found);
}

// A listed member as read so far: absent, a value, or what is wrong with it.
template <class T>
struct Slot {
  std::optional<T> value;
  std::optional<std::string> error;

  void set(T v) {
    value = std::move(v);
    error.reset();
  }
  void clear() {
    value.reset();
    error.reset();
  }
  void fail(std::string description) {
    value.reset();
    error = std::move(description);
  }
};

// The first failure among slots, in the order given.
template <class... Slots>
const std::optional<std::string>* firstError(const Slots&... slots) {
  const std::optional<std::string>* found = nullptr;
  ((found = found ? found : (slots.error ? &slots.error : nullptr)), ...);
  return found;
}

// Bytes 0x00-0x1f, '"' and '\\' end the plain run of a string.
inline bool endsPlainRun(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// A mask with the high bit set in the lowest byte of `x` that ends a plain run (higher bytes
// may be marked falsely after a true hit; only the lowest counts).
inline std::uint64_t plainRunEnds(std::uint64_t x) {
  std::uint64_t quote = x ^ (kOnes * '"');
  std::uint64_t backslash = x ^ (kOnes * '\\');
  std::uint64_t zeroQuote = (quote - kOnes) & ~quote;
  std::uint64_t zeroBackslash = (backslash - kOnes) & ~backslash;
  std::uint64_t control = (x - kOnes * 0x20) & ~x;
  return (zeroQuote | zeroBackslash | control) & kHighs;
}

// The common case of an integer member: digits alone, few enough that they cannot overflow.
bool plainSmallInteger(std::string_view literal, std::int64_t& out) {
  bool negative = !literal.empty() && literal[0] == '-';
  std::string_view digits = literal.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 18) return false;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = negative ? -value : value;
  return true;
}

class LineReader {
 public:
  explicit LineReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<ChatResponse> read(std::string& error) {
    // A byte order mark at the start is tolerated, as by the usual JSON readers.
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    skipSpace();
    std::optional<ChatResponse> response;
    std::optional<std::string> kindError;
    if (p_ < end_ && *p_ == '{') {
      if (!readResponse(response, kindError)) return syntaxFailure(error);
    } else {
      Kind kind;
      if (!skipValue(kind)) return syntaxFailure(error);
      kindError = std::string("expected an object at the top level, found ") + kindName(kind);
    }
    skipSpace();
    if (p_ != end_) {
      fail("unexpected text after the value");
      return syntaxFailure(error);
    }
    if (kindError) {
      error = std::move(*kindError);
      return std::nullopt;
    }
    return response;
  }

 private:
  std::optional<ChatResponse> syntaxFailure(std::string& error) {
    error = "the data is not valid JSON: " + syntaxError_ + " at byte " +
            std::to_string(errorAt_ - begin_);
    return std::nullopt;
  }

  bool fail(const char* what) {
    if (syntaxError_.empty()) {
      syntaxError_ = what;
      errorAt_ = p_;
    }
    return false;
  }

  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool expect(char c) {
    skipSpace();
    if (p_ == end_) return fail("unexpected end of the text");
    if (*p_ != c) return fail("unexpected character");
    ++p_;
    return true;
  }

  bool readHex4(std::uint32_t& out) {
    if (end_ - p_ < 4) return fail("unexpected end of the text in an escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = p_[i];
      std::uint32_t d;
      if (c >= '0' && c <= '9') {
        d = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail("invalid \\u escape");
      }
      out = out * 16 + d;
    }
    p_ += 4;
    return true;
  }

  // The first byte from `q` on that ends a plain run of a string, or the end.
  const char* plainRunEnd(const char* q) const {
    while (end_ - q >= 8) {
      std::uint64_t word;
      std::memcpy(&word, q, 8);
      if (std::uint64_t ends = plainRunEnds(word)) return q + __builtin_ctzll(ends) / 8;
      q += 8;
    }
    while (q < end_ && !endsPlainRun(static_cast<unsigned char>(*q))) ++q;
    return q;
  }

  // At the opening quote. Reads the string into `out` (none: checks it only). The text is known
  // to be UTF-8, so only the quote, escapes and control characters need a look.
  bool readString(std::string* out) {
    ++p_;
    for (;;) {
      const char* run = p_;
      p_ = plainRunEnd(p_);
      if (out) out->append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return fail("unexpected end of the text in a string");
      char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c != '\\') return fail("control character in a string");
      ++p_;
      if (p_ == end_) return fail("unexpected end of the text in an escape");
      char e = *p_++;
      char plain;
      switch (e) {
        case '"':
          plain = '"';
          break;
        case '\\':
          plain = '\\';
          break;
        case '/':
          plain = '/';
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u': {
          std::uint32_t cp;
          if (!readHex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone surrogate in a \\u escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
              return fail("lone surrogate in a \\u escape");
            }
            p_ += 2;
            if (!readHex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone surrogate in a \\u escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          if (out) appendUtf8(*out, cp);
          continue;
        }
        default:
          --p_;
          return fail("invalid escape in a string");
      }
      if (out) out->push_back(plain);
    }
  }

  // A member name. Names without escapes are viewed in place; others are read into `scratch`.
  bool readKey(std::string_view& key, std::string& scratch) {
    skipSpace();
    if (p_ == end_) return fail("unexpected end of the text");
    if (*p_ != '"') return fail("expected a member name");
    const char* start = p_ + 1;
    const char* q = plainRunEnd(start);
    if (q < end_ && *q == '"') {
      key = std::string_view(start, static_cast<std::size_t>(q - start));
      p_ = q + 1;
      return true;
    }
    scratch.clear();
    if (!readString(&scratch)) return false;
    key = scratch;
    return true;
  }

  // At the first character of a number: checks its grammar and gives its text.
  bool readNumber(std::string_view& literal) {
    const char* start = p_;
    if (*p_ == '-') ++p_;
    if (p_ == end_) return fail("unexpected end of the text in a number");
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return fail("invalid number");
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return fail("invalid number");
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return fail("invalid number");
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    literal = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return true;
  }

  bool readLiteral(const char* word, std::size_t size) {
    if (static_cast<std::size_t>(end_ - p_) < size || std::memcmp(p_, word, size) != 0) {
      return fail("invalid literal");
    }
    p_ += size;
    return true;
  }

  // One scalar value, or the opening of a container (left to the caller).
  bool skipScalar(char c, Kind& kind) {
    switch (c) {
      case '"':
        kind = Kind::String;
        return readString(nullptr);
      case 't':
        kind = Kind::Boolean;
        return readLiteral("true", 4);
      case 'f':
        kind = Kind::Boolean;
        return readLiteral("false", 5);
      case 'n':
        kind = Kind::Null;
        return readLiteral("null", 4);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          kind = Kind::Number;
          std::string_view literal;
          return readNumber(literal);
        }
        return fail("unexpected character");
    }
  }

  // Checks any value and gives its kind, without building anything. Nesting is followed on a
  // stack of its own, so no depth exhausts the thread's stack.
  bool skipValue(Kind& kind) {
    skipSpace();
    if (p_ == end_) return fail("unexpected end of the text");
    std::string open;  // '{' or '[' per level
    bool top = true;
    std::string scratch;
    for (;;) {
      // A value is expected here.
      skipSpace();
      if (p_ == end_) return fail("unexpected end of the text");
      char c = *p_;
      if (c == '{' || c == '[') {
        if (top) kind = c == '{' ? Kind::Object : Kind::Array;
        ++p_;
        skipSpace();
        if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
        } else {
          open.push_back(c);
          if (c == '{') {
            std::string_view key;
            if (!readKey(key, scratch) || !expect(':')) return false;
          }
          top = false;
          continue;
        }
      } else {
        Kind k;
        if (!skipScalar(c, k)) return false;
        if (top) kind = k;
      }
      top = false;
      // After a value: close containers until one goes on with a comma.
      for (;;) {
        if (open.empty()) return true;
        skipSpace();
        if (p_ == end_) return fail("unexpected end of the text");
        char close = open.back() == '{' ? '}' : ']';
        if (*p_ == close) {
          ++p_;
          open.pop_back();
          continue;
        }
        if (*p_ != ',') return fail("expected a comma or the end of a container");
        ++p_;
        if (open.back() == '{') {
          std::string_view key;
          if (!readKey(key, scratch) || !expect(':')) return false;
        }
        break;
      }
    }
  }

  // Walks an object's members; `member(key)` reads each value (the reader stands before it).
  template <class F>
  bool readObject(F&& member) {
    ++p_;  // '{'
    skipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    std::string scratch;
    for (;;) {
      std::string_view key;
      if (!readKey(key, scratch) || !expect(':')) return false;
      skipSpace();
      if (p_ == end_) return fail("unexpected end of the text");
      if (!member(key)) return false;
      skipSpace();
      if (p_ == end_) return fail("unexpected end of the text");
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return fail("expected a comma or the end of an object");
      ++p_;
    }
  }

  // A listed member holding another kind than `expected`: null clears it, anything else fails it.
  template <class T>
  bool skipOtherKind(Slot<T>& slot, const std::string& member, const char* expected) {
    Kind kind;
    if (!skipValue(kind)) return false;
    if (kind == Kind::Null) {
      slot.clear();
    } else {
      slot.fail(typeMismatch(member, expected, kind));
    }
    return true;
  }

  bool readStringMember(Slot<std::string>& slot, const Path& path, const char* key) {
    char c = *p_;
    if (c == '"') {
      std::string value;
      if (!readString(&value)) return false;
      slot.set(std::move(value));
      return true;
    }
    return skipOtherKind(slot, path.to(key), "a string");
  }

  bool readIntegerMember(Slot<std::int64_t>& slot, const Path& path, const char* key) {
    char c = *p_;
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::string_view literal;
      if (!readNumber(literal)) return false;
      std::int64_t value;
      if (plainSmallInteger(literal, value) || exactInt64(literal, value)) {
        slot.set(value);
      } else if (literal.find_first_of(".eE") == std::string_view::npos) {
        slot.fail("number at \"" + path.to(key) + "\" does not fit a 64-bit integer");
      } else {
        slot.fail("number at \"" + path.to(key) +
                  "\" is not a whole number within the 64-bit range");
      }
      return true;
    }
    return skipOtherKind(slot, path.to(key), "a number");
  }

  bool readDelta(Slot<Delta>& slot, const Path& choicePath) {
    Path path = choicePath;
    path.delta = true;
    Slot<std::string> role, content;
    bool ok = readObject([&](std::string_view key) {
      if (key == "role") return readStringMember(role, path, "role");
      if (key == "content") return readStringMember(content, path, "content");
      Kind ignored;
      return skipValue(ignored);
    });
    if (!ok) return false;
    if (auto error = firstError(role, content)) {
      slot.fail(**error);
    } else {
      slot.set(Delta(std::move(role.value), std::move(content.value)));
    }
    return true;
  }

  // One element of "choices": a Choice, or the first failure within it.
  bool readChoice(std::optional<Choice>& choice, std::optional<std::string>& error,
                  const Path& path) {
    Slot<std::int64_t> index;
    Slot<Delta> delta;
    Slot<std::string> logprobs, finishReason;
    bool ok = readObject([&](std::string_view key) {
      if (key == "index") return readIntegerMember(index, path, "index");
      if (key == "delta") {
        if (*p_ == '{') return readDelta(delta, path);
        return skipOtherKind(delta, path.to("delta"), "an object");
      }
      if (key == "logprobs") return readStringMember(logprobs, path, "logprobs");
      if (key == "finish_reason") return readStringMember(finishReason, path, "finish_reason");
      Kind ignored;
      return skipValue(ignored);
    });
    if (!ok) return false;
    if (auto first = firstError(index, delta, logprobs, finishReason)) {
      error = **first;
    } else {
      choice.emplace(index.value, std::move(delta.value), std::move(logprobs.value),
                     std::move(finishReason.value));
    }
    return true;
  }

  bool readChoices(Slot<std::vector<Choice>>& slot) {
    if (*p_ != '[') {
      return skipOtherKind(slot, "choices", "an array");
    }
    ++p_;
    std::vector<Choice> choices;
    std::optional<std::string> firstFailure;
    skipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
    } else {
      for (long i = 0;; ++i) {
        skipSpace();
        if (p_ == end_) return fail("unexpected end of the text");
        Path path{i, false};
        if (*p_ == '{') {
          std::optional<Choice> choice;
          std::optional<std::string> error;
          if (!readChoice(choice, error, path)) return false;
          if (firstFailure) {
            // Only the first failure counts; the rest is checked as JSON.
          } else if (error) {
            firstFailure = std::move(error);
          } else {
            choices.push_back(std::move(*choice));
          }
        } else {
          Kind kind;
          if (!skipValue(kind)) return false;
          if (!firstFailure) firstFailure = typeMismatch(path.prefix(), "an object", kind);
        }
        skipSpace();
        if (p_ == end_) return fail("unexpected end of the text");
        if (*p_ == ']') {
          ++p_;
          break;
        }
        if (*p_ != ',') return fail("expected a comma or the end of an array");
        ++p_;
      }
    }
    if (firstFailure) {
      slot.fail(std::move(*firstFailure));
    } else {
      slot.set(std::move(choices));
    }
    return true;
  }

  bool readResponse(std::optional<ChatResponse>& response, std::optional<std::string>& kindError) {
    const Path top;
    Slot<std::string> id, object, model, fingerprint, err;
    Slot<std::int64_t> created;
    Slot<std::vector<Choice>> choices;
    bool ok = readObject([&](std::string_view key) {
      if (key == "id") return readStringMember(id, top, "id");
      if (key == "object") return readStringMember(object, top, "object");
      if (key == "created") return readIntegerMember(created, top, "created");
      if (key == "model") return readStringMember(model, top, "model");
      if (key == "system_fingerprint") {
        return readStringMember(fingerprint, top, "system_fingerprint");
      }
      if (key == "choices") return readChoices(choices);
      if (key == "error") return readStringMember(err, top, "error");
      Kind ignored;
      return skipValue(ignored);
    });
    if (!ok) return false;
    if (auto first = firstError(id, object, created, model, fingerprint, choices, err)) {
      kindError = **first;
    } else {
      response.emplace(std::move(id.value), std::move(object.value), created.value,
                       std::move(model.value), std::move(fingerprint.value),
                       std::move(choices.value), std::move(err.value));
    }
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string syntaxError_;
  const char* errorAt_ = nullptr;
};

}  // namespace

ChatResponse::ChatResponse(std::optional<std::string> id, std::optional<std::string> object,
                           std::optional<std::int64_t> created, std::optional<std::string> model,
                           std::optional<std::string> system_fingerprint,
                           std::optional<std::vector<Choice>> choices,
                           std::optional<std::string> error)
    : id_(std::move(id)),
      object_(std::move(object)),
      created_(created),
      model_(std::move(model)),
      system_fingerprint_(std::move(system_fingerprint)),
      choices_(std::move(choices)),
      error_(std::move(error)) {}

std::optional<ChatResponse> ChatResponse::decode(std::string_view line, std::string& error) {
  if (std::size_t bad = utf8ValidPrefix(line); bad != line.size()) {
    error = "the line is not valid UTF-8 (bad byte at offset " + std::to_string(bad) + ")";
    return std::nullopt;
  }
  return LineReader(line).read(error);
}

std::optional<std::string> ChatResponse::piece() const {
  if (!choices_ || choices_->empty()) return std::nullopt;
  const auto& delta = choices_->front().delta();
  if (!delta) return std::nullopt;
  return delta->content();
}
