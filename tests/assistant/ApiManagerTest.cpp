#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "assistant/ApiManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "tests/foundation/URLSessionTestServer.h"
#include "tests/support/TestSupport.h"
#include "tools/dev-assistant/DevAssistantAnswer.h"
#include "tools/dev-assistant/DevAssistantServer.h"

namespace {

using namespace std::chrono_literals;

// Collects the client's diagnostic lines, from any thread.
class LogRecorder {
 public:
  ApiManager::LogSink sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::size_t count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& l : lines()) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  std::optional<std::string> first(const std::string& prefix) const {
    for (const auto& l : lines()) {
      if (l.rfind(prefix, 0) == 0) return l;
    }
    return std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// What one request's handlers were given.
struct Handler {
  std::vector<Message> messages;
  bool offMainThread = false;
  // How the request ended, with the number of pieces delivered by then.
  std::vector<std::pair<std::optional<NSError>, std::size_t>> finishes;

  ApiManager::ChatFinish finish() {
    return [this](const std::optional<NSError>& error) {
      if (!RunLoop::isMainThread()) offMainThread = true;
      finishes.emplace_back(error, messages.size());
    };
  }

  ApiManager::ChatCompletion completion() {
    return [this](std::optional<Message> m) {
      if (!RunLoop::isMainThread()) offMainThread = true;
      ASSERT_TRUE(m.has_value());
      messages.push_back(*m);
    };
  }
  std::string text() const {
    std::string all;
    for (const auto& m : messages) all += m.content().value_or("<absent>");
    return all;
  }
};

// A folder of one test.
struct TempDir : TemporaryDirectory {
  TempDir() : TemporaryDirectory("kb-assistant-") {}
};

std::vector<Message> prompt(const std::string& text) {
  return {Message("user", text)};
}

// Stops a client's transfers and waits until its session has let go of it, so that nothing of
// the client runs after a test: no delivery left on the main queue (its handler is gone) and no
// diagnostic line from the delegate queue. `othersHolding` counts the caller's own references.
void quiesce(const std::shared_ptr<ApiManager>& api, long othersHolding) {
  RunLoop::main().reset();
  if (api->session()) api->session()->invalidateAndCancel();
  auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (api.use_count() > othersHolding && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(1ms);
    RunLoop::main().reset();
  }
  ASSERT_EQ(api.use_count(), othersHolding);
}

class ApiManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { RunLoop::main(); }
  void TearDown() override {
    if (api_) quiesce(api_, 1);
    if (server_) server_->stop();
    RunLoop::main().reset();
  }

  DevAssistantServer& startServer(DevAssistantOptions options = {}) {
    options.certificateDirectory = dir_.path();
    server_ = std::make_unique<DevAssistantServer>(std::move(options));
    std::string error;
    EXPECT_TRUE(server_->start(error)) << error;
    trust_.set(server_->certificatePath().string());
    return *server_;
  }
  ApiManager& api(std::optional<std::string> url = std::nullopt) {
    api_ = ApiManager::makeWithApiUrl(url ? *url : server_->chatUrl());
    api_->setLogSink(log_.sink());
    return *api_;
  }
  static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return RunLoop::main().runUntil(done, limit);
  }

  TempDir dir_;
  ScopedEnv trust_{"SSL_CERT_FILE", std::nullopt};
  std::unique_ptr<DevAssistantServer> server_;
  std::shared_ptr<ApiManager> api_;
  LogRecorder log_;
};

TEST_F(ApiManagerTest, PiecesArriveInOrderOnTheMainQueue) {
  DevAssistantOptions options;
  options.pieceSize = 3;
  startServer(options);
  const std::string text = "Improve text in \"hello  world. this is it\" and only return it.";
  const std::string expected = DevAssistantAnswer::answerFor(text);
  Handler h;
  api().sendChat(prompt(text), h.completion(), h.finish());
  ASSERT_TRUE(waitFor([&] { return !h.finishes.empty(); }));
  EXPECT_EQ(h.text(), expected);
  EXPECT_EQ(h.text(), "Hello world. This is it");
  EXPECT_FALSE(h.offMainThread);
  auto pieces = DevAssistantAnswer::pieces(expected, 3);
  // The end comes once, without an error, after the last piece.
  waitFor([] { return false; }, 100ms);
  ASSERT_EQ(h.finishes.size(), 1u);
  EXPECT_FALSE(h.finishes[0].first);
  EXPECT_EQ(h.finishes[0].second, pieces.size());
  ASSERT_EQ(h.messages.size(), pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(h.messages[i], Message("assistant", pieces[i]));
  }

  // The body is printed before it is sent, then each piece as it is read.
  auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 1 + pieces.size());
  EXPECT_EQ(lines[0], R"({"userConversation":[{"role":"user","content":")" +
                          std::string("Improve text in \\\"hello  world. this is it\\\" and only "
                                      "return it.\"}]}"));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(lines[1 + i], "Extracted content: " + pieces[i]);
  }
  // What went over the wire.
  EXPECT_EQ(server_->lastContentType(), "application/json");
  EXPECT_EQ(server_->lastRequestBody(),
            *ApiManager::writeRequestBody(ApiManager::requestBody(prompt(text))));
}

TEST_F(ApiManagerTest, LinesAndCharactersSplitAcrossChunksArriveWhole) {
  DevAssistantOptions options;
  options.pieceSize = 4;
  options.splitBytes = 1;  // every byte its own write, so "é" and "€" are cut in two
  options.splitDelay = 1ms;
  startServer(options);
  const std::string text = "Spell check in \"h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC 5\"";
  const std::string expected = "H\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC 5";
  ASSERT_EQ(DevAssistantAnswer::answerFor(text), expected);
  Handler h;
  api().sendChat(prompt(text), h.completion());
  ASSERT_TRUE(waitFor([&] { return h.text().size() >= expected.size(); }));
  EXPECT_EQ(h.text(), expected);
  EXPECT_EQ(log_.count("Failed to extract content"), 0u);
  EXPECT_EQ(log_.count("Error"), 0u);
}

TEST_F(ApiManagerTest, EmptyLinesAreSkippedSilentlyAndALastLineWithoutLineFeedCounts) {
  DevAssistantOptions options;
  options.pieceSize = 5;
  options.emptyLines = true;
  options.omitFinalLineFeed = true;
  startServer(options);
  const std::string text = "Improve text in \"one. two. three.\"";
  const std::string expected = DevAssistantAnswer::answerFor(text);
  Handler h;
  api().sendChat(prompt(text), h.completion());
  ASSERT_TRUE(waitFor([&] { return h.text().size() >= expected.size(); }));
  EXPECT_EQ(h.text(), expected);
  auto pieces = DevAssistantAnswer::pieces(expected, 5);
  EXPECT_EQ(log_.lines().size(), 1 + pieces.size());  // the body and one line per piece
}

TEST_F(ApiManagerTest, FailedLineIsPrintedAndSkippedWhileTheNextIsDelivered) {
  DevAssistantOptions options;
  options.pieceSize = 4;
  options.invalidUtf8Line = 2;
  startServer(options);
  const std::string text = "Improve text in \"aaaabbbbcccc\"";
  auto pieces = DevAssistantAnswer::pieces(DevAssistantAnswer::answerFor(text), 4);
  ASSERT_EQ(pieces.size(), 3u);
  Handler h;
  api().sendChat(prompt(text), h.completion());
  ASSERT_TRUE(waitFor([&] { return h.messages.size() >= 2; }));
  EXPECT_EQ(h.text(), pieces[0] + pieces[2]);
  auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "Extracted content: " + pieces[0]);
  EXPECT_EQ(lines[2].rfind("Error decoding JSON chunk: the line is not valid UTF-8", 0), 0u)
      << lines[2];
  EXPECT_EQ(lines[3], "Failed to extract content from chunk");
  EXPECT_EQ(lines[4], "Extracted content: " + pieces[2]);
}

TEST_F(ApiManagerTest, SecondRequestGetsOnlyItsOwnPiecesEvenThoseAlreadyQueued) {
  DevAssistantOptions options;
  options.pieceSize = 2;
  options.delay = 20ms;
  startServer(options);
  const std::string first = "Improve text in \"the first answer is a rather long one. it goes on\"";
  const std::string second = "Paraphrase \"second\"";
  Handler h1, h2;
  api().sendChat(prompt(first), h1.completion(), h1.finish());
  ASSERT_TRUE(waitFor([&] { return h1.messages.size() >= 2; }));
  // Leave pieces of the first answer waiting on the main queue: the main loop does not run while
  // the delegate queue reads two more.
  auto read = log_.count("Extracted content: ");
  auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (log_.count("Extracted content: ") < read + 2 &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(1ms);
  }
  // They wait together, in the one hand-off that waits for the main thread.
  ASSERT_EQ(RunLoop::main().pendingBlocks(), 1u);
  ASSERT_GE(api_->queuedPieceBytes(), 2 * (2 + 64u));
  auto deliveredToFirst = h1.messages.size();

  api_->sendChat(prompt(second), h2.completion(), h2.finish());
  const std::string expected = DevAssistantAnswer::answerFor(second);
  ASSERT_TRUE(waitFor([&] { return !h2.finishes.empty(); }));
  EXPECT_EQ(h2.text(), expected);
  EXPECT_FALSE(h2.finishes[0].first);
  EXPECT_EQ(h1.messages.size(), deliveredToFirst);
  EXPECT_EQ(server_->requestCount(), 2u);
  // Nothing of the first answer comes later either, nor its end; the first transfer was stopped,
  // which is no failure and prints no error.
  waitFor([] { return false; }, 200ms);
  EXPECT_EQ(h2.text(), expected);
  EXPECT_EQ(h1.messages.size(), deliveredToFirst);
  EXPECT_TRUE(h1.finishes.empty());
  EXPECT_EQ(h2.finishes.size(), 1u);
  EXPECT_EQ(log_.count("Error: "), 0u);
}

// Lines that trickle in wake the main thread at most once a frame however many they are: the
// pieces of a frame reach the main queue in one block, and each still reaches the handler on its
// own, in order.
TEST_F(ApiManagerTest, TricklingLinesWakeTheMainThreadAtMostOnceAFrame) {
  DevAssistantOptions options;
  options.pieceSize = 2;
  options.delay = 1ms;
  startServer(options);
  const std::string text = "Improve text in \"" + std::string(399, 'a') + "\"";
  const auto pieces = DevAssistantAnswer::pieces(DevAssistantAnswer::answerFor(text), 2);
  ASSERT_EQ(pieces.size(), 200u);
  Handler h;
  RunLoop::main().reset();
  const auto postedBefore = RunLoop::main().postedBlocks();
  const auto start = std::chrono::steady_clock::now();
  api().sendChat(prompt(text), h.completion(), h.finish());
  ASSERT_TRUE(waitFor([&] { return !h.finishes.empty(); }));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto posted = RunLoop::main().postedBlocks() - postedBefore;
  // A block a frame at most, then the end of the answer.
  const auto frames = static_cast<std::uint64_t>(elapsed / ApiManager::kHandOffInterval);
  EXPECT_LE(posted, frames + 2)
      << posted << " blocks for " << pieces.size() << " lines in "
      << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
  EXPECT_FALSE(h.finishes[0].first);
  ASSERT_EQ(h.messages.size(), pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(h.messages[i], Message("assistant", pieces[i]));
  }
}

// While the main thread is busy, the pieces that go on arriving join the hand-off that waits for
// it: one block on the main queue however many reads brought them.
TEST_F(ApiManagerTest, PiecesReadWhileAHandOffWaitsJoinIt) {
  DevAssistantOptions options;
  options.pieceSize = 2;
  options.delay = 5ms;  // a read for each line
  startServer(options);
  const std::string text = "Improve text in \"" + std::string(40, 'b') + "\"";
  const auto pieces = DevAssistantAnswer::pieces(DevAssistantAnswer::answerFor(text), 2);
  ASSERT_EQ(pieces.size(), 20u);
  Handler h;
  RunLoop::main().reset();
  const auto postedBefore = RunLoop::main().postedBlocks();
  api().sendChat(prompt(text), h.completion(), h.finish());
  // The main loop does not run while the delegate queue reads every line.
  auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (log_.count("Extracted content: ") < pieces.size() &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(log_.count("Extracted content: "), pieces.size());
  EXPECT_EQ(api_->queuedPieceBytes(), pieces.size() * (2 + 64));
  // The pieces' one block, and perhaps already the end of the transfer.
  EXPECT_LE(RunLoop::main().postedBlocks() - postedBefore, 2u);
  ASSERT_TRUE(waitFor([&] { return !h.finishes.empty(); }));
  ASSERT_EQ(h.messages.size(), pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(h.messages[i], Message("assistant", pieces[i]));
  }
  EXPECT_EQ(h.finishes[0].second, pieces.size()) << "the end comes after the last piece";
  EXPECT_EQ(api_->queuedPieceBytes(), 0u);
}

// The frame only spaces hand-offs while lines trickle in: the reader never rests, a piece that
// finds no hand-off waiting goes at once, and the end of the answer (or its failure) is handed
// over at once with whatever waits. A frame longer than the test's patience shows any wait for it.
TEST_F(ApiManagerTest, NothingWaitsForTheFrameButTheNextHandOffOfATrickle) {
  struct Case {
    const char* name;
    std::optional<std::size_t> maxAnswerBytes;  // the answer fails at this limit
  };
  const Case cases[] = {{"the end of the answer", std::nullopt}, {"a failure", 30}};
  DevAssistantOptions options;
  options.pieceSize = 2;
  options.delay = 1ms;
  startServer(options);
  const std::string text = "Improve text in \"" + std::string(79, 'c') + "\"";
  const auto pieces = DevAssistantAnswer::pieces(DevAssistantAnswer::answerFor(text), 2);
  ASSERT_EQ(pieces.size(), 40u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Handler h;
    api();
    api_->setHandOffInterval(60s);
    if (c.maxAnswerBytes) api_->setMaxAnswerBytes(*c.maxAnswerBytes);
    api_->sendChat(prompt(text), h.completion(), h.finish());
    // The first piece finds no hand-off before it.
    ASSERT_TRUE(waitFor([&] { return !h.messages.empty(); }, 5s));
    ASSERT_TRUE(waitFor([&] { return !h.finishes.empty(); }, 5s));
    const std::size_t expected = c.maxAnswerBytes ? *c.maxAnswerBytes / 2 : pieces.size();
    ASSERT_EQ(h.messages.size(), expected);
    for (std::size_t i = 0; i < expected; ++i) {
      EXPECT_EQ(h.messages[i], Message("assistant", pieces[i]));
    }
    EXPECT_EQ(h.finishes[0].second, expected) << "the end comes after the last piece";
    EXPECT_EQ(static_cast<bool>(h.finishes[0].first), c.maxAnswerBytes.has_value());
    EXPECT_EQ(api_->queuedPieceBytes(), 0u);
    quiesce(api_, 1);
  }
}

TEST_F(ApiManagerTest, CancelledRequestStopsAndTellsNobody) {
  DevAssistantOptions options;
  options.pieceSize = 2;
  options.delay = 20ms;
  startServer(options);
  Handler h;
  const auto id = api().sendChat(prompt("Improve text in \"a rather long answer to stop\""),
                                 h.completion(), h.finish());
  ASSERT_TRUE(waitFor([&] { return !h.messages.empty(); }));
  api_->cancelChat(id + 1);  // not this request: nothing happens
  const auto extracted = log_.count("Extracted content: ");
  api_->cancelChat(id);
  const auto delivered = h.messages.size();
  waitFor([] { return false; }, 300ms);
  EXPECT_EQ(h.messages.size(), delivered);
  EXPECT_TRUE(h.finishes.empty());
  EXPECT_EQ(log_.count("Error: "), 0u);
  // The transfer stopped: at most a read under way was still printed.
  EXPECT_LE(log_.count("Extracted content: "), extracted + 1);
}

TEST_F(ApiManagerTest, TransferFailingBeforeAnyDataPrintsOnlyTheError) {
  Handler h;
  api("https://127.0.0.1:" + std::to_string(closedPort()) + "/chat")
      .sendChat(prompt("Improve text in \"x\""), h.completion());
  ASSERT_TRUE(waitFor([&] { return log_.count("Error: ") == 1; }));
  auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("{\"userConversation\"", 0), 0u);
  EXPECT_NE(lines[1].find("Could not connect to the server."), std::string::npos) << lines[1];
  EXPECT_TRUE(h.messages.empty());
}

TEST_F(ApiManagerTest, ServiceThatStallsPastTheTimeoutEndsWithATimeoutError) {
  DevAssistantOptions options;
  options.pieceSize = 3;
  options.stallAfter = 1;
  startServer(options);
  Handler h;
  api().setRequestTimeoutInterval(1.0);
  EXPECT_EQ(ApiManager::makeWithApiUrl("https://x/chat")->requestTimeoutInterval(), 60.0);
  api_->sendChat(prompt("Improve text in \"abcdef\""), h.completion());
  ASSERT_TRUE(waitFor([&] { return log_.count("Error: ") == 1; }));
  EXPECT_NE(log_.first("Error: ")->find("no part of the answer arrived within 1 seconds"),
            std::string::npos)
      << *log_.first("Error: ");
  waitFor([&] { return !h.messages.empty(); }, 1s);
  EXPECT_EQ(h.text(), "Abc");
}

TEST_F(ApiManagerTest, UntrustedCertificateFailsAndTheCertFileVariableMakesItPass) {
  startServer();
  trust_.set(std::nullopt);
  Handler h1;
  api().sendChat(prompt("Paraphrase \"x\""), h1.completion());
  ASSERT_TRUE(waitFor([&] { return log_.count("Error: ") == 1; }));
  EXPECT_NE(log_.first("Error: ")->find("certificate"), std::string::npos);
  EXPECT_TRUE(h1.messages.empty());
  EXPECT_EQ(server_->requestCount(), 0u);

  trust_.set(server_->certificatePath().string());
  Handler h2;
  const std::string expected = DevAssistantAnswer::answerFor("Paraphrase \"x\"");
  api_->sendChat(prompt("Paraphrase \"x\""), h2.completion());
  ASSERT_TRUE(waitFor([&] { return h2.text().size() >= expected.size(); }));
  EXPECT_EQ(h2.text(), expected);
  EXPECT_EQ(log_.count("Error: "), 1u);
}

// A response whose status is not 2xx carries no answer, whatever its body holds; a redirect is
// not followed. The end names the status.
TEST_F(ApiManagerTest, ResponseWithoutSuccessStatusIsAFailureAndItsBodyNoAnswer) {
  struct Case {
    int status;
    const char* location;
    int expectedStatus;
  };
  const std::string line =
      R"({"choices":[{"index":0,"delta":{"role":"assistant","content":"not an answer"}}]})"
      "\n";
  for (const Case& c : {Case{500, nullptr, 500}, Case{401, nullptr, 401},
                        Case{302, "https://example.com/chat", 302}, Case{204, nullptr, 0}}) {
    SCOPED_TRACE(c.status);
    URLSessionTestServer server;
    std::atomic<int> redirected{0};
    server.server().Post("/chat", [&](const httplib::Request&, httplib::Response& response) {
      response.status = c.status;
      if (c.location) response.set_header("Location", c.location);
      if (c.status != 204) response.set_content(line + line, "application/x-ndjson");
    });
    server.server().Get("/chat", [&](const httplib::Request&, httplib::Response& response) {
      ++redirected;
      response.set_content(line, "application/x-ndjson");
    });
    server.start();
    trust_.set(server.certificatePath().string());
    Handler h;
    api("https://127.0.0.1:" + std::to_string(server.port()) + "/chat")
        .sendChat(prompt("Improve text in \"x\""), h.completion(), h.finish());
    ASSERT_TRUE(waitFor([&] { return !h.finishes.empty(); }));
    EXPECT_TRUE(h.messages.empty());
    if (c.expectedStatus != 0) {
      ASSERT_TRUE(h.finishes[0].first);
      EXPECT_EQ(log_.count("Extracted content: "), 0u);
      ASSERT_EQ(log_.count("Error: "), 1u);
      EXPECT_NE(log_.first("Error: ")->find("HTTP status " + std::to_string(c.expectedStatus)),
                std::string::npos)
          << *log_.first("Error: ");
    } else {
      // 2xx without a body holds no answer: a failure that says so.
      ASSERT_TRUE(h.finishes[0].first);
      ASSERT_EQ(log_.count("Error: "), 1u);
      EXPECT_NE(log_.first("Error: ")->find("(HTTP status 204) held no answer"), std::string::npos)
          << *log_.first("Error: ");
    }
    EXPECT_EQ(redirected.load(), 0);
    quiesce(api_, 1);
    api_.reset();
    server.stop();
    log_.clear();
  }
}

TEST_F(ApiManagerTest, MidStreamDisconnectKeepsWhatWasDeliveredAndPrintsTheError) {
  DevAssistantOptions options;
  options.pieceSize = 2;
  options.disconnectAfter = 2;
  startServer(options);
  Handler h;
  api().sendChat(prompt("Improve text in \"abcdefgh\""), h.completion(), h.finish());
  ASSERT_TRUE(waitFor([&] { return log_.count("Error: ") == 1; }));
  ASSERT_TRUE(waitFor([&] { return !h.finishes.empty(); }));
  EXPECT_EQ(h.text(), "Abcd");
  // The failure comes after what had arrived.
  EXPECT_TRUE(h.finishes[0].first);
  EXPECT_EQ(h.finishes[0].second, 2u);
  // The answer so far is no whole answer.
  EXPECT_NE(log_.first("Error: ")->find("the answer was cut off"), std::string::npos)
      << *log_.first("Error: ");
}

TEST_F(ApiManagerTest, FirstRequestMakesTheSessionAndLaterOnesReuseIt) {
  startServer();
  api();
  EXPECT_EQ(api_->session(), nullptr);
  Handler h1, h2;
  api_->sendChat(prompt("Paraphrase \"a\""), h1.completion());
  auto session = api_->session();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(waitFor([&] { return !h1.messages.empty(); }));
  api_->sendChat(prompt("Paraphrase \"b\""), h2.completion());
  EXPECT_EQ(api_->session(), session);
  ASSERT_TRUE(waitFor([&] { return !h2.messages.empty(); }));
}

TEST_F(ApiManagerTest, EmptyConversationIsStillSent) {
  startServer();
  Handler h;
  api().sendChat({}, h.completion());
  ASSERT_TRUE(waitFor([&] { return server_->requestCount() == 1; }));
  EXPECT_EQ(server_->lastRequestBody(), "{\n  \"userConversation\": []\n}");
  EXPECT_EQ(log_.lines().at(0), "{\"userConversation\":[]}");
}

TEST_F(ApiManagerTest, RequestThatCannotBeSentStillReplacesTheHandler) {
  DevAssistantOptions options;
  options.pieceSize = 1;
  options.delay = 20ms;
  startServer(options);
  Handler h1, h2;
  api().sendChat(prompt("Improve text in \"a long answer that takes a while\""), h1.completion());
  ASSERT_TRUE(waitFor([&] { return !h1.messages.empty(); }));
  // Text that is not UTF-8 cannot be written as JSON: printed, not sent.
  api_->sendChat(prompt("Improve text in \"\xFF\""), h2.completion());
  auto delivered = h1.messages.size();
  // The first was cancelled, silently; the second could not be written.
  ASSERT_TRUE(waitFor([&] { return log_.count("Error: ") == 1; }));
  waitFor([] { return false; }, 200ms);
  EXPECT_EQ(h1.messages.size(), delivered);
  EXPECT_TRUE(h2.messages.empty());
  EXPECT_EQ(server_->requestCount(), 1u);
  EXPECT_EQ(log_.count("{\"userConversation\""), 2u);
}

TEST_F(ApiManagerTest, UnparsableEndpointSendsNothingAndFails) {
  Handler h;
  api("https://bad host/chat").sendChat(prompt("x"), h.completion(), h.finish());
  ASSERT_TRUE(waitFor([&] { return !h.finishes.empty(); }));
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(log_.lines()[0].rfind("Error: ", 0), 0u) << log_.lines()[0];
  EXPECT_TRUE(h.finishes[0].first);
  EXPECT_EQ(api_->session(), nullptr);
  EXPECT_TRUE(h.messages.empty());
}

// A service that answers with the lines it is given, all of them in one write, so that they
// reach the client in one read.
class OneWriteServiceTest : public ::testing::Test {
 protected:
  static std::string line(const std::string& contentAsJson) {
    return R"({"choices":[{"delta":{"content":)" + contentAsJson + "}}]}\n";
  }
  // `answer` gives the body for a request body.
  void start(std::function<std::string(const std::string&)> answer) {
    server_.server().Post("/chat", [answer](const httplib::Request& req, httplib::Response& res) {
      res.set_content(answer(req.body), "application/x-ndjson");
    });
    server_.start();
    trust_.set(server_.certificatePath().string());
    api_ =
        ApiManager::makeWithApiUrl("https://127.0.0.1:" + std::to_string(server_.port()) + "/chat");
    api_->setLogSink(log_.sink());
  }
  void TearDown() override {
    if (api_) quiesce(api_, 1);
    server_.stop();
    RunLoop::main().reset();
  }
  // Waits, without running the main loop, until the delegate queue has read `n` pieces.
  bool waitForExtracted(std::size_t n) {
    auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (log_.count("Extracted content: ") < n) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  URLSessionTestServer server_;
  ScopedEnv trust_{"SSL_CERT_FILE", std::nullopt};
  std::shared_ptr<ApiManager> api_;
  LogRecorder log_;
};

// The pieces of one read wake the main thread once: one block on the main queue (besides the
// transfer's end), one handler call per piece, in order.
TEST_F(OneWriteServiceTest, PiecesOfOneReadReachTheMainQueueAsOneBlock) {
  std::string body;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    expected.push_back("p" + std::to_string(i) + " ");
    body += line("\"" + expected.back() + "\"");
  }
  start([&](const std::string&) { return body; });
  RunLoop::main().reset();
  Handler h;
  api_->sendChat(prompt("x"), h.completion());
  ASSERT_TRUE(waitForExtracted(expected.size()));
  // The pieces' one block, and perhaps already the end of the transfer.
  EXPECT_LE(RunLoop::main().pendingBlocks(), 2u);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return h.messages.size() >= expected.size(); }, 10s));
  ASSERT_EQ(h.messages.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(h.messages[i], Message("assistant", expected[i]));
  }
}

// A handler that starts a new request while a block of pieces is being handed out gets none of
// the block's later pieces, and neither does the new handler.
TEST_F(OneWriteServiceTest, RequestMadeByTheHandlerCutsOffTheRestOfTheBlock) {
  start([](const std::string& request) {
    std::string tag = request.find("first") != std::string::npos ? "a" : "b";
    std::string body;
    for (int i = 0; i < 5; ++i) body += line("\"" + tag + std::to_string(i) + "\"");
    return body;
  });
  Handler h1, h2;
  auto record = h1.completion();
  api_->sendChat(prompt("first"), [&, record](std::optional<Message> m) {
    record(std::move(m));
    if (h1.messages.size() == 1) api_->sendChat(prompt("second"), h2.completion());
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return h2.messages.size() >= 5; }, 10s));
  EXPECT_EQ(h1.text(), "a0");
  EXPECT_EQ(h2.text(), "b0b1b2b3b4");
}

// Control characters of a piece never reach the handler, DEL included, except tab and line feed;
// next line becomes a line feed; every other character stays, bidirectional marks included. The
// diagnostic line shows them escaped.
TEST_F(OneWriteServiceTest, ControlCharactersAreDroppedFromPiecesAndEscapedInDiagnostics) {
  const std::string content = R"("A\u001b[31mB\u0000C\u0085D\u200fE\tF\nG\rH\u007fI\u009b")";
  start([&](const std::string&) { return line(content); });
  Handler h;
  api_->sendChat(prompt("x"), h.completion());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !h.messages.empty(); }, 10s));
  EXPECT_EQ(h.text(), "A[31mBC\nD\u200fE\tF\nGHI");
  auto extracted = log_.first("Extracted content: ");
  ASSERT_TRUE(extracted);
  EXPECT_EQ(*extracted,
            "Extracted content: A\\u001B[31mB\\u0000C\\u0085D\u200fE\\tF\\nG\\rH\\u007FI\\u009B");
  for (const auto& l : log_.lines()) {
    for (unsigned char c : l) EXPECT_GE(c, 0x20) << l;
  }
}

TEST(ApiManagerBodyTest, PrettyPrintedWithRoleAndContentAlwaysPresent) {
  auto body = ApiManager::requestBody({Message("user", "Hi \"there\"\n"),
                                       Message(std::nullopt, "x"), Message("user", std::nullopt)});
  EXPECT_EQ(*ApiManager::writeRequestBody(body),
            "{\n"
            "  \"userConversation\": [\n"
            "    {\n"
            "      \"role\": \"user\",\n"
            "      \"content\": \"Hi \\\"there\\\"\\n\"\n"
            "    },\n"
            "    {\n"
            "      \"role\": null,\n"
            "      \"content\": \"x\"\n"
            "    },\n"
            "    {\n"
            "      \"role\": \"user\",\n"
            "      \"content\": null\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(*ApiManager::writeRequestBody(ApiManager::requestBody({})),
            "{\n  \"userConversation\": []\n}");
  EXPECT_FALSE(ApiManager::writeRequestBody(ApiManager::requestBody({Message("user", "\xC3")})));
}

TEST(ApiManagerEndpointTest, HostComesFromTheEnvironmentElseFromInfo) {
  {
    ScopedEnv host("ASSISTANT_SERVICE_HOST", std::nullopt);
    auto info = Bundle::main().objectForInfoDictionaryKey("AssistantServiceHost");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(ApiManager::defaultApiUrl(), "https://" + *info + "/chat");
  }
  ScopedEnv host("ASSISTANT_SERVICE_HOST", "assistant.example:9443");
  EXPECT_EQ(ApiManager::defaultApiUrl(), "https://assistant.example:9443/chat");
}

// The shared client, pointed at the local service the usual way.
TEST(ApiManagerSharedTest, SharedClientTalksToTheLocalService) {
  RunLoop::main();
  TempDir dir;
  DevAssistantOptions options;
  options.certificateDirectory = dir.path();
  DevAssistantServer server(options);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  ScopedEnv host("ASSISTANT_SERVICE_HOST", server.hostAndPort());
  ScopedEnv trust("SSL_CERT_FILE", server.certificatePath().string());
  auto shared = ApiManager::shared();
  EXPECT_EQ(shared, ApiManager::shared());
  EXPECT_EQ(shared->apiUrl(), server.chatUrl());
  LogRecorder log;
  shared->setLogSink(log.sink());
  Handler h;
  shared->sendChat(prompt("write about \"cats\""), h.completion());
  const std::string expected = DevAssistantAnswer::answerFor("write about \"cats\"");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return h.text().size() >= expected.size(); }, 10s));
  EXPECT_EQ(h.text(), expected);
  quiesce(shared, 2);  // the instance and this test's copy
  shared->setLogSink(nullptr);
  server.stop();
}

}  // namespace
