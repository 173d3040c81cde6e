/*
 * Exercises ChatStreamReader, which is given a response body in arbitrary chunks through feed(),
 * splits it at line feeds, and reports each non-empty line to a sink as a piece, no piece, or an
 * error; finish() delivers a last line that has no line feed. The tests check that chunking never
 * changes the events, that a bad line affects only itself, and that carriedBytes() stays within
 * the line limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/ChatStreamReader.h"

namespace {

// The text is inserted without escaping, so callers pass only text that needs no JSON escapes.
std::string line(const std::string& content) {
  return R"({"choices":[{"index":0,"delta":{"role":"assistant","content":")" + content +
         R"("},"finish_reason":null}]})";
}

// What the reader reported, one entry per non-empty line: "piece:<text>", "none" or "error:<why>".
struct Collected {
  std::vector<std::string> events;
  ChatStreamReader::Sink sink() {
    // The lambda captures this, so the Collected must outlive every call through the sink. An
    // error takes precedence over a piece.
    return [this](ChatStreamReader::Line l) {
      if (l.error) {
        events.push_back("error:" + *l.error);
      } else if (l.piece) {
        events.push_back("piece:" + *l.piece);
      } else {
        events.push_back("none");
      }
    };
  }
};

// Feeds consecutive slices of chunkSize bytes, where the last one may be shorter, and then calls
// finish so an unterminated last line is also reported.
std::vector<std::string> readInChunks(const std::string& body, std::size_t chunkSize,
                                      std::size_t maxLine = ChatStreamReader::kMaxLineBytes) {
  ChatStreamReader reader(maxLine);
  Collected c;
  for (std::size_t at = 0; at < body.size(); at += chunkSize) {
    reader.feed(std::string_view(body).substr(at, chunkSize), c.sink());
  }
  reader.finish(c.sink());
  return c.events;
}

TEST(ChatStreamReaderTest, SameLinesWhateverTheChunking) {
  // "é" and "€" are two and three bytes: small chunks cut through them.
  std::string body = line("Hel") + "\n" + line("lo \xC3\xA9") + "\n\n" + line("\xE2\x82\xAC!") +
                     "\n" + R"({"error":"x"})" + "\n";
  // The blank line produces no event, and the error-only line produces "none" rather than an
  // error.
  const std::vector<std::string> expected = {"piece:Hel", "piece:lo \xC3\xA9",
                                             "piece:\xE2\x82\xAC!", "none"};
  // Chunks of 1, 2 and 3 bytes cut through the multi-byte characters; body.size() delivers
  // everything in one feed.
  for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7),
                            std::size_t(64), body.size()}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(readInChunks(body, chunk), expected);
  }
}

TEST(ChatStreamReaderTest, EmptyLinesAreSkippedSilently) {
  EXPECT_TRUE(readInChunks("\n\n\n", 1).empty());
  EXPECT_EQ(readInChunks("\n" + line("a") + "\n\n", 5), std::vector<std::string>{"piece:a"});
}

TEST(ChatStreamReaderTest, LastLineWithoutLineFeedIsReadAtTheEnd) {
  ChatStreamReader reader;
  Collected c;
  reader.feed(line("a") + "\n" + line("b"), c.sink());
  EXPECT_EQ(c.events, std::vector<std::string>{"piece:a"});
  // The unterminated "b" line is held back until finish.
  EXPECT_GT(reader.carriedBytes(), 0u);
  reader.finish(c.sink());
  EXPECT_EQ(c.events, (std::vector<std::string>{"piece:a", "piece:b"}));
  EXPECT_EQ(reader.carriedBytes(), 0u);
}

TEST(ChatStreamReaderTest, LineThatIsNotUtf8IsDroppedAlone) {
  std::string body = line("a") + "\n" + line("b\xFF") + "\n" + line("c") + "\n";
  auto events = readInChunks(body, 4);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "piece:a");
  // The invalid byte fails only its own line; the lines on either side still decode.
  EXPECT_NE(events[1].find("error:the line is not valid UTF-8"), std::string::npos);
  EXPECT_EQ(events[2], "piece:c");
}

TEST(ChatStreamReaderTest, FailedLineDoesNotStopTheNext) {
  // "data: x" is not JSON and yields an error; the next line is still read normally.
  auto events = readInChunks("data: x\n" + line("ok") + "\n", 3);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].rfind("error:", 0), 0u);
  EXPECT_EQ(events[1], "piece:ok");
}

TEST(ChatStreamReaderTest, OverlongLineIsReportedOnceAndMemoryStaysBounded) {
  const std::size_t max = 100;
  // Far beyond the 100-byte limit, yet it yields a single error, and carriedBytes() never rises
  // above the limit, even with 1-byte chunks.
  std::string longLine = line(std::string(200, 'x'));
  std::string body = line("before") + "\n" + longLine + "\n" + line("after") + "\n";
  for (std::size_t chunk : {std::size_t(1), std::size_t(10), body.size()}) {
    SCOPED_TRACE(chunk);
    ChatStreamReader reader(max);
    Collected c;
    for (std::size_t at = 0; at < body.size(); at += chunk) {
      reader.feed(std::string_view(body).substr(at, chunk), c.sink());
      EXPECT_LE(reader.carriedBytes(), max);
    }
    reader.finish(c.sink());
    ASSERT_EQ(c.events.size(), 3u);
    EXPECT_EQ(c.events[0], "piece:before");
    EXPECT_NE(c.events[1].find("longer than 100 bytes"), std::string::npos);
    EXPECT_EQ(c.events[2], "piece:after");
  }
}

TEST(ChatStreamReaderTest, EndlessLineWithTheDefaultLimitKeepsAtMostOneMebibyte) {
  ChatStreamReader reader;
  Collected c;
  std::string chunk(16 * 1024, 'x');
  // 200 × 16 KiB is 3,276,800 bytes.
  for (int i = 0; i < 200; ++i) {  // over 3 MiB without a line feed
    reader.feed(chunk, c.sink());
    ASSERT_LE(reader.carriedBytes(), ChatStreamReader::kMaxLineBytes);
  }
  reader.finish(c.sink());
  ASSERT_EQ(c.events.size(), 1u);
  EXPECT_NE(c.events[0].find("longer than 1048576 bytes"), std::string::npos);
  // A line of exactly the limit still counts.
  std::string exact = line(std::string(ChatStreamReader::kMaxLineBytes - line("").size(), 'y'));
  ASSERT_EQ(exact.size(), ChatStreamReader::kMaxLineBytes);
  auto events = readInChunks(exact + "\n", 16 * 1024);
  ASSERT_EQ(events.size(), 1u);
  // The event is the 6-character "piece:" prefix followed by the padding.
  EXPECT_EQ(events[0].size(), 6 + ChatStreamReader::kMaxLineBytes - line("").size());
}

}  // namespace
