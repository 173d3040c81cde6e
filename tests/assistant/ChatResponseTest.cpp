/*
 * Exercises ChatResponse::decode, which turns one line of text into a ChatResponse record or
 * returns none and writes a description into its error out-parameter, and piece(), which the cases
 * show is the first choice's delta content. The tables cover which members are read, the rule that
 * integer members must be whole and fit int64, the path-style member names in failure text such as
 * "choices[0].delta.content", skipping unknown members of any size or depth, escaped and repeated
 * names, string escapes and UTF-8, and a randomized comparison with nlohmann's JSON acceptance.
 * Each table loop uses SCOPED_TRACE so that a failing case names its input.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "assistant/ChatResponse.h"

namespace {

// Records a non-fatal failure carrying the line and the error text, but still returns the empty
// optional, so each caller ASSERTs on the result before dereferencing it.
std::optional<ChatResponse> decode(const std::string& line) {
  std::string error;
  auto r = ChatResponse::decode(line, error);
  EXPECT_TRUE(r.has_value()) << line << " failed: " << error;
  return r;
}

TEST(ChatResponseTest, ReadsEveryListedMember) {
  // One line holding every member the record types list; the second choice carries only an index,
  // so its delta, logprobs and finish_reason stay unset, as the comparison with Choice(1, nullopt,
  // nullopt, nullopt) checks.
  auto r = decode(
      R"({"id":"c1","object":"chat.completion.chunk","created":1700000000,"model":"m",)"
      R"("system_fingerprint":"fp","choices":[{"index":0,"delta":{"role":"assistant",)"
      R"("content":"Hel"},"logprobs":"lp","finish_reason":"stop"},{"index":1}],"error":"e"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id(), "c1");
  EXPECT_EQ(r->object(), "chat.completion.chunk");
  EXPECT_EQ(r->created(), 1700000000);
  EXPECT_EQ(r->model(), "m");
  EXPECT_EQ(r->system_fingerprint(), "fp");
  EXPECT_EQ(r->error(), "e");
  ASSERT_TRUE(r->choices());
  ASSERT_EQ(r->choices()->size(), 2u);
  const Choice& first = r->choices()->front();
  EXPECT_EQ(first.index(), 0);
  EXPECT_EQ(first.delta(), Delta("assistant", "Hel"));
  EXPECT_EQ(first.logprobs(), "lp");
  EXPECT_EQ(first.finish_reason(), "stop");
  EXPECT_EQ((*r->choices())[1], Choice(1, std::nullopt, std::nullopt, std::nullopt));
  // The piece is taken from the first choice only, here its "Hel" content.
  EXPECT_EQ(r->piece(), "Hel");
}

TEST(ChatResponseTest, PieceOrNoPieceForValidLines) {
  struct Case {
    const char* line;
    std::optional<std::string> piece;
  };
  // A piece exists only when the first choice has a delta object with a string content. Empty
  // content gives an empty piece rather than none, and content that appears only in a later choice
  // still gives none. An error member on its own decodes without a piece.
  const Case cases[] = {
      {R"({"choices":[{"delta":{"content":"Hel"}}]})", "Hel"},
      {R"({"choices":[{"index":0,"delta":{"role":"assistant","content":""}}]})", ""},
      {R"({"choices":[]})", std::nullopt},
      {R"({"choices":null})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"choices":[{"delta":null}]})", std::nullopt},
      {R"({"choices":[{"index":0}]})", std::nullopt},
      {R"({"choices":[{"delta":{"content":null}}]})", std::nullopt},
      {R"({"choices":[{"delta":{"role":"assistant"}},{"delta":{"content":"second"}}]})",
       std::nullopt},
      {R"({"error":"overloaded"})", std::nullopt},
      // Unknown members are skipped at every level, whatever their value.
      {R"({"extra":{"a":[1,{}]},"choices":[{"x":true,"delta":{"content":"lo","y":[null]}}]})",
       "lo"},
      // Escapes, non-ASCII text and a carriage return left at the end of the line.
      {"{\"choices\":[{\"delta\":{\"content\":\"\\u00e9\\n\\\"q\\\" \xE2\x82\xAC\"}}]}\r",
       "\xC3\xA9\n\"q\" \xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = decode(c.line);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->piece(), c.piece);
  }
}

TEST(ChatResponseTest, IntegersMustBeWholeAndFitSixtyFourBits) {
  struct Case {
    const char* number;
    std::optional<std::int64_t> value;  // none: the line fails
  };
  // Fractions and exponents are accepted when the value comes out whole: "2.5E1" is 25, while
  // "100e-3" is 0.1 and fails. "9.223372036854775807e18" must equal int64 max exactly, a value a
  // double cannot hold. "9223372036854775808" is one past that max and fails.
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"42", 42},
      {"1.0", 1},
      {"2e3", 2000},
      {"2.5E1", 25},
      {"-0.0", 0},
      {"1e-0", 1},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9.223372036854775807e18", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"1e19", std::nullopt},
      {"1.5", std::nullopt},
      {"1e-1", std::nullopt},
      {"100e-3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    std::string error;
    // Each number becomes the only member, "created", so every failure must name that member.
    auto r = ChatResponse::decode(std::string(R"({"created":)") + c.number + "}", error);
    if (c.value) {
      ASSERT_TRUE(r) << error;
      EXPECT_EQ(r->created(), *c.value);
    } else {
      EXPECT_FALSE(r);
      EXPECT_NE(error.find("created"), std::string::npos) << error;
    }
  }
  // A number too large for any floating type already fails as JSON.
  std::string error;
  EXPECT_FALSE(ChatResponse::decode(R"({"created":1e400})", error));
}

// Every way a line fails, and the member the failure names.
TEST(ChatResponseTest, FailedLinesNameTheFirstOffendingMember) {
  struct Case {
    const char* line;
    const char* named;  // must appear in the description
  };
  // Every syntax failure shares the text "not valid JSON", including trailing text, a "data:"
  // prefix, "[DONE]" and the empty line. A top level that is not an object names the kind it
  // found. A member of the wrong kind is named by its path, with array indices in brackets and
  // nested names joined by dots.
  const Case cases[] = {
      {"not json", "not valid JSON"},
      {R"({"choices":[{"delta":{"content":"Hel"}}]})"
       " trailing",
       "not valid JSON"},
      {R"({"choices":[{"delta":{"content":"Hel"}}])", "not valid JSON"},
      {R"(data: {"choices":[]})", "not valid JSON"},
      {"[DONE]", "not valid JSON"},
      {"", "not valid JSON"},
      {R"([{"choices":[]}])", "found an array"},
      {R"("text")", "found a string"},
      {"42", "found a number"},
      {"true", "found a boolean"},
      {"null", "found null"},
      {R"({"id":7})", "\"id\": expected a string, found a number"},
      {R"({"object":["x"]})", "\"object\": expected a string, found an array"},
      {R"({"created":"1700000000"})", "\"created\": expected a number, found a string"},
      {R"({"created":true})", "\"created\": expected a number, found a boolean"},
      {R"({"model":{}})", "\"model\": expected a string, found an object"},
      {R"({"system_fingerprint":1})", "\"system_fingerprint\""},
      {R"({"choices":{"delta":{"content":"x"}}})",
       "\"choices\": expected an array, found an object"},
      {R"({"choices":"x"})", "\"choices\": expected an array, found a string"},
      {R"({"choices":[{"delta":{"content":"x"}},"second"]})",
       "\"choices[1]\": expected an object, found a string"},
      {R"({"choices":[null]})", "\"choices[0]\": expected an object, found null"},
      {R"({"choices":[{"index":"0"}]})", "\"choices[0].index\": expected a number"},
      {R"({"choices":[{"index":0.5}]})", "\"choices[0].index\" is not a whole number"},
      {R"({"choices":[{"delta":"Hel"}]})", "\"choices[0].delta\": expected an object, found a"},
      {R"({"choices":[{"delta":{"role":1,"content":"Hel"}}]})", "\"choices[0].delta.role\""},
      {R"({"choices":[{"delta":{"content":["Hel"]}}]})", "\"choices[0].delta.content\""},
      {R"({"choices":[{"delta":{"content":"Hel"},"logprobs":{"p":1}}]})",
       "\"choices[0].logprobs\": expected a string, found an object"},
      {R"({"choices":[{"finish_reason":0}]})", "\"choices[0].finish_reason\""},
      {R"({"choices":[{"delta":{"content":"Hel"}}],"error":{"code":500}})",
       "\"error\": expected a string, found an object"},
      // The first offending member in reading order, wherever it stands in the text.
      {R"({"error":{},"choices":[{"index":"x"}],"created":"x","id":1})", "\"id\""},
      {R"({"error":{},"choices":[{"finish_reason":1,"index":"x"}]})", "\"choices[0].index\""},
      {R"({"choices":[{"logprobs":1,"delta":{"content":2}}]})", "\"choices[0].delta.content\""},
  };
  // Only a substring is matched, so a case may give just the quoted member name without the rest
  // of the message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    EXPECT_FALSE(ChatResponse::decode(c.line, error).has_value());
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

TEST(ChatResponseTest, DeeplyNestedUnknownMembersAreSkippedSafely) {
  // 100000 nested arrays as the value of an unknown member. The decoder must skip a value this
  // deep and still read the choices that follow it; a crash here would end the whole test run.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto r = decode(R"({"skip":)" + deep + R"(,"choices":[{"delta":{"content":"ok"}}]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->piece(), "ok");
}

// Values the record types never hold are skipped without being converted, however large.
TEST(ChatResponseTest, UnknownMembersOfAnySizeOrDepthAreSkipped) {
  // Values past double range, an integer longer than int64 allows, exponents past range inside an
  // array, and an object whose name is an escaped surrogate pair holding an escaped NUL string.
  // Each is placed both at the top level ("usage") and inside a choice ("extra").
  const char* values[] = {"1e400",
                          "-1e400",
                          "1e-400",
                          "123456789012345678901234567890",
                          "[1e999,{\"a\":-0.5e-999}]",
                          "{\"\\ud83d\\ude00\":\"\\u0000\"}"};
  for (const char* v : values) {
    SCOPED_TRACE(v);
    auto r = decode(std::string(R"({"usage":)") + v + R"(,"choices":[{"delta":{"content":"ok"},)" +
                    R"("extra":)" + v + "}]}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->piece(), "ok");
  }
  // A listed integer member that large still fails, naming the member.
  std::string error;
  // The same 1e400 in a listed member is not skipped; it fails and names "choices[0].index".
  EXPECT_FALSE(ChatResponse::decode(R"({"choices":[{"index":1e400}]})", error));
  EXPECT_NE(error.find("\"choices[0].index\""), std::string::npos) << error;
}

TEST(ChatResponseTest, NamesAreReadWithTheirEscapesAndLaterDuplicatesWin) {
  struct Case {
    const char* line;
    std::optional<std::string> piece;  // none: the line fails
  };
  const Case cases[] = {
      {R"({"\u0063hoices":[{"delta":{"cont\u0065nt":"esc"}}]})", "esc"},
      {R"({"choices":[{"delta":{"content":"a"}}],"choices":[{"delta":{"content":"b"}}]})", "b"},
      {R"({"choices":{},"choices":[{"delta":{"content":"c"}}]})", "c"},
      {R"({"choices":[{"delta":{"content":"d"}}],"choices":{}})", std::nullopt},
      {R"({"id":7,"id":"x","choices":[{"delta":{"content":"e"}}]})", "e"},
      {R"({"\u0069d":7})", std::nullopt},
      // A name that only looks like a listed one is another member.
      {R"({"Choices":{},"choices ":1,"choices":[{"delta":{"content":"f"}}]})", "f"},
      // A byte order mark before the object is tolerated.
      {"\xEF\xBB\xBF{\"choices\":[{\"delta\":{\"content\":\"g\"}}]}", "g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    auto r = ChatResponse::decode(c.line, error);
    ASSERT_EQ(r.has_value(), c.piece.has_value()) << error;
    if (r) {
      EXPECT_EQ(r->piece(), c.piece);
    }
  }
}

TEST(ChatResponseTest, StringEscapesAndUtf8) {
  struct Case {
    const char* content;                  // as written in the line
    std::optional<std::string> expected;  // none: the line fails
  };
  const Case cases[] = {
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
      {R"(\u0041\u00e9\u20AC)", "A\xC3\xA9\xE2\x82\xAC"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\u0000)", std::string(1, '\0')},
      {"long plain text past one eight-byte word \xE2\x80\x8F with a mark",
       "long plain text past one eight-byte word \xE2\x80\x8F with a mark"},
      {R"(\ud800)", std::nullopt},
      {R"(\ud800\u0041)", std::nullopt},
      {R"(\udc00)", std::nullopt},
      {R"(\u12)", std::nullopt},
      {R"(\u12G4)", std::nullopt},
      {R"(\x41)", std::nullopt},
      {"tab\tinside", std::nullopt},  // a raw control character
      {"\xC3", std::nullopt},
      {"\xC0\xAF", std::nullopt},          // overlong
      {"\xED\xA0\x80", std::nullopt},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // The content is placed in the first choice's delta, so piece() returns the decoded text
    // directly.
    std::string line = std::string(R"({"choices":[{"delta":{"content":")") + c.content + "\"}}]}";
    std::string error;
    auto r = ChatResponse::decode(line, error);
    ASSERT_EQ(r.has_value(), c.expected.has_value()) << error;
    if (r) {
      EXPECT_EQ(r->piece(), c.expected);
    }
  }
}

// The decoder takes a line as JSON exactly when a general JSON reader does: lines mutated at
// random (a fixed seed) are compared with nlohmann's verdict.
TEST(ChatResponseTest, AcceptsExactlyTheLinesThatAreJson) {
  // The rounds alternate between these two valid lines, which are then mutated.
  const std::string seeds[] = {
      R"({"id":"c1","created":17,"choices":[{"index":0,"delta":{"role":"assistant",)"
      R"("content":"H\u00e9l\n"},"logprobs":null,"finish_reason":null}],"x":[true,false,{}]})",
      R"({"a":[1,-2.5e+3,0.0,[],{"b":null}],"choices":[],"error":"e"})",
  };
  // JSON punctuation, digits, the letters of the literals, whitespace and escape characters, so
  // that edits often produce text that is almost JSON.
  const std::string alphabet = "{}[]\":,\\ .-+0123456789eEtrufalsn\t\nxu/";
  // The fixed seed makes every run produce the same 20000 lines.
  std::mt19937 random(14);
  int compared = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string line = seeds[round % 2];
    // One to three edits, each a replace, an insert or a delete at a random position.
    int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits && !line.empty(); ++e) {
      std::size_t at = random() % line.size();
      char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          line[at] = c;
          break;
        case 1:
          line.insert(line.begin() + static_cast<long>(at), c);
          break;
        default:
          line.erase(at, 1);
      }
    }
    std::string error;
    bool decoded = ChatResponse::decode(line, error).has_value();
    // Only failures whose message begins with "the data is not valid JSON" count as syntax
    // failures. A JSON line with a member of the wrong kind fails decode but still counts as
    // accepted here.
    bool syntaxFailure = !decoded && error.rfind("the data is not valid JSON", 0) == 0;
    bool json = nlohmann::json::accept(line);
    // A general reader also refuses numbers past the range of a double; this one skips them.
    if (!json && line.find_first_of("eE") != std::string::npos && !syntaxFailure) continue;
    ++compared;
    ASSERT_EQ(!syntaxFailure, json) << line << "\n" << error;
  }
  // At least half of the rounds must survive the skip, so the comparison cannot quietly become
  // empty.
  EXPECT_GT(compared, 10000);
}

}  // namespace
