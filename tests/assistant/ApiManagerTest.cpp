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

// What one completion handler was given.
struct Handler {
  std::vector<Message> messages;
  bool offMainThread = false;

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

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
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
  api().sendChat(prompt(text), h.completion());
  ASSERT_TRUE(waitFor([&] { return h.text().size() >= expected.size(); }));
  EXPECT_EQ(h.text(), expected);
  EXPECT_EQ(h.text(), "Hello world. This is it");
  EXPECT_FALSE(h.offMainThread);
  auto pieces = DevAssistantAnswer::pieces(expected, 3);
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
  api().sendChat(prompt(first), h1.completion());
  ASSERT_TRUE(waitFor([&] { return h1.messages.size() >= 2; }));
  // Leave pieces of the first answer waiting on the main queue: the main loop does not run while
  // the delegate queue reads two more.
  auto read = log_.count("Extracted content: ");
  auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (log_.count("Extracted content: ") < read + 2 &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(RunLoop::main().pendingBlocks(), 2u);
  auto deliveredToFirst = h1.messages.size();

  api_->sendChat(prompt(second), h2.completion());
  const std::string expected = DevAssistantAnswer::answerFor(second);
  ASSERT_TRUE(waitFor([&] { return h2.text().size() >= expected.size(); }));
  EXPECT_EQ(h2.text(), expected);
  EXPECT_EQ(h1.messages.size(), deliveredToFirst);
  // The first transfer was stopped.
  ASSERT_TRUE(waitFor([&] { return log_.count("Error: ") == 1; }));
  EXPECT_NE(log_.first("Error: ")->find("cancelled"), std::string::npos);
  EXPECT_EQ(server_->requestCount(), 2u);
  // Nothing of the first answer comes later either.
  waitFor([] { return false; }, 200ms);
  EXPECT_EQ(h2.text(), expected);
  EXPECT_EQ(h1.messages.size(), deliveredToFirst);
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
  EXPECT_NE(log_.first("Error: ")->find("The request timed out."), std::string::npos);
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

TEST_F(ApiManagerTest, ErrorStatusBodyIsReadLikeAnyOther) {
  DevAssistantOptions options;
  options.status = 503;
  startServer(options);
  Handler h;
  api().sendChat(prompt("Improve text in \"x\""), h.completion());
  ASSERT_TRUE(waitFor([&] { return log_.count("Failed to extract content from chunk") == 1; }));
  waitFor([] { return false; }, 100ms);
  EXPECT_EQ(log_.lines().size(), 2u);
  EXPECT_TRUE(h.messages.empty());
}

TEST_F(ApiManagerTest, MidStreamDisconnectKeepsWhatWasDeliveredAndPrintsTheError) {
  DevAssistantOptions options;
  options.pieceSize = 2;
  options.disconnectAfter = 2;
  startServer(options);
  Handler h;
  api().sendChat(prompt("Improve text in \"abcdefgh\""), h.completion());
  ASSERT_TRUE(waitFor([&] { return log_.count("Error: ") == 1; }));
  waitFor([&] { return h.messages.size() == 2; }, 1s);
  EXPECT_EQ(h.text(), "Abcd");
  EXPECT_NE(log_.first("Error: ")->find("The network connection was lost."), std::string::npos);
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
  ASSERT_TRUE(waitFor([&] { return log_.count("Error: ") == 1; }));  // the first was cancelled
  waitFor([] { return false; }, 200ms);
  EXPECT_EQ(h1.messages.size(), delivered);
  EXPECT_TRUE(h2.messages.empty());
  EXPECT_EQ(server_->requestCount(), 1u);
  EXPECT_EQ(log_.count("{\"userConversation\""), 2u);
}

TEST_F(ApiManagerTest, UnparsableEndpointSendsAndPrintsNothing) {
  Handler h;
  api("https://bad host/chat").sendChat(prompt("x"), h.completion());
  waitFor([] { return false; }, 100ms);
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_EQ(api_->session(), nullptr);
  EXPECT_TRUE(h.messages.empty());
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
