#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "assistant/ChatResponse.h"
#include "assistant/StrictJSONParser.h"

namespace {

std::optional<ChatResponse> decode(const std::string& line) {
  std::string error;
  auto r = ChatResponse::decode(line, error);
  EXPECT_TRUE(r.has_value()) << line << " failed: " << error;
  return r;
}

TEST(ChatResponseTest, ReadsEveryListedMember) {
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
  EXPECT_EQ(r->piece(), "Hel");
}

TEST(ChatResponseTest, PieceOrNoPieceForValidLines) {
  struct Case {
    const char* line;
    std::optional<std::string> piece;
  };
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    EXPECT_FALSE(ChatResponse::decode(c.line, error).has_value());
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

TEST(ChatResponseTest, DeeplyNestedUnknownMembersAreSkippedSafely) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto r = decode(R"({"skip":)" + deep + R"(,"choices":[{"delta":{"content":"ok"}}]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->piece(), "ok");
}

TEST(StrictJSONParserTest, LaterDuplicateKeysWin) {
  std::string error;
  auto doc = StrictJSONParser::parse(R"({"a":1,"a":"two"})", error);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["a"], "two");
}

}  // namespace
