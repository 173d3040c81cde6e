/*
 * Tests the development assistant in three layers. DevAssistantAnswer maps a prompt to a fixed
 * answer and cuts it into pieces of whole characters. DevCertificate keeps a certificate and key
 * pair in a cache folder, writes the key through its own temporary file, and remakes the pair when
 * it is damaged. DevAssistantServer answers POST /chat over HTTPS with one JSON line per piece.
 * Request headers and options change its piece size, status, faults and write timing. The fixture
 * gives each server the test's folder for its certificate, and clients trust only that
 * certificate.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/ChatResponse.h"
#include "platform/foundation/NSMutableURLRequest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLSession.h"
#include "tests/support/TestSupport.h"
#include "tools/dev-assistant/DevAssistantAnswer.h"
#include "tools/dev-assistant/DevAssistantServer.h"
#include "tools/dev-assistant/DevCertificate.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A folder of one test.
struct TempDir : TemporaryDirectory {
  // Each instance gives one test a fresh folder named with this prefix.
  TempDir() : TemporaryDirectory("kb-devassistant-") {}
};

// Splits on line feeds without keeping them. A trailing line feed adds no empty entry, but empty
// lines in the middle are kept: "a\n\nb\n" gives {"a", "", "b"}.
std::vector<std::string> splitLines(const std::string& body) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = body.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(body.substr(start, nl - start));
  }
  if (start < body.size()) lines.push_back(body.substr(start));
  return lines;
}

// Builds the request body the server expects: a userConversation array holding one user message
// with the prompt as content.
std::string chatBody(const std::string& prompt) {
  return nlohmann::json{{"userConversation", {{{"role", "user"}, {"content", prompt}}}}}.dump(2);
}

// Only a known instruction followed by quoted text is transformed. Improving and spell checking
// return the tidied quotation, other instructions return tagged answers, and anything else is
// echoed unchanged.
TEST(DevAssistantAnswerTest, TransformsTheQuotedTextByInstruction) {
  struct Case {
    std::string prompt;
    std::string answer;
  };
  // Appended to most prompts. The "write about" and "reply" cases without it show that the answer
  // does not depend on it.
  const std::string tail =
      " and only return the correct text with out adding any adittional text or \".";
  const Case cases[] = {
      {"Improve text in \"hello  world.  how are you?fine\"" + tail,
       "Hello world. How are you?fine"},
      {"Spell check in \"i am here. it is  late\"" + tail, "I am here. It is late"},
      {"Improve text in \"\"" + tail, ""},
      {"Paraphrase \"the cat\"" + tail, "[dev-assistant paraphrase] In other words: \"the cat\""},
      {"Continue writing text from \"once\"" + tail,
       "[dev-assistant continue] \"once\" ... and so the text goes on."},
      {"write about \"tea\" in detail and only return...",
       "[dev-assistant write] A few words about \"tea\"."},
      {"Write reply for \"hi\" in Formal tone and only return",
       "[dev-assistant reply, Formal tone] Thank you for your message \"hi\"."},
      {"Translate \"hola\" from Auto Detect to English" + tail,
       "[dev-assistant translate Auto Detect to English] \"hola\""},
      {"Just a question?", "Just a question?"},
      {"Improve text without quotes", "Improve text without quotes"},
      {"Tell me \"something\"", "Tell me \"something\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    EXPECT_EQ(DevAssistantAnswer::answerFor(c.prompt), c.answer);
  }
}

TEST(DevAssistantAnswerTest, ImprovingMendsCommonSlipsOfWholeWordsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      // What scripts/run types in its demonstration, after the keyboard's automatic shift.
      {"I has wrote this sentense.   It need some help",
       "I have written this sentence. It needs "
       "some help"},
      {"i has wrote it", "I have written it"},
      {"we have wrote alot untill now", "We have written a lot until now"},
      {"Teh cat. teh dog", "The cat. The dog"},
      // Parts of longer words and words already right stay as they are.
      {"it needs a needle; sentenses are fine; the theme; shelf",
       "It needs a needle; sentenses "
       "are fine; the theme; shelf"},
      {"Ithas wrote", "Ithas wrote"},
      {"", ""},
  };
  for (const auto& [text, improved] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DevAssistantAnswer::tidy(text), improved);
    // Wrapping the text in an Improve prompt must give exactly what tidy gives.
    const std::string prompt = "Improve text in \"" + text + "\" and only return the text.";
    EXPECT_EQ(DevAssistantAnswer::answerFor(prompt), improved);
    // The same text twice gives the same answer.
    EXPECT_EQ(DevAssistantAnswer::answerFor(prompt), DevAssistantAnswer::answerFor(prompt));
  }
}

// Counts are in characters, not bytes. With a count of 2, "h" plus a two-byte sequence forms one
// piece. A count of 0 behaves like 1, and empty text gives no pieces.
TEST(DevAssistantAnswerTest, PiecesNeverCutACharacter) {
  EXPECT_EQ(DevAssistantAnswer::pieces("h\xC3\xA9llo\xE2\x82\xAC", 2),
            (std::vector<std::string>{"h\xC3\xA9", "ll", "o\xE2\x82\xAC"}));
  EXPECT_EQ(DevAssistantAnswer::pieces("abc", 0), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(DevAssistantAnswer::pieces("", 4).empty());
  // A damaged sequence is passed on, not grown past its end.
  EXPECT_EQ(DevAssistantAnswer::pieces("\xE2\x82", 1), (std::vector<std::string>{"\xE2\x82"}));
}

// The first ensure makes the pair and the second reuses it byte for byte. Once the key no longer
// reads as a key, a third call makes a new certificate.
TEST(DevCertificateTest, MadeOnFirstUseThenKeptAndRemadeWhenDamaged) {
  TempDir dir;
  std::string error;
  auto first = DevCertificate::ensure(dir.path() / "cache", error);
  ASSERT_TRUE(first) << error;
  std::string pem = readFile(first->certificatePath());
  EXPECT_NE(pem.find("BEGIN CERTIFICATE"), std::string::npos);
  EXPECT_EQ(fs::status(first->keyPath()).permissions() & fs::perms::others_read, fs::perms::none);

  auto second = DevCertificate::ensure(dir.path() / "cache", error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(readFile(second->certificatePath()), pem);

  // Overwrites the key so the kept pair is no longer usable.
  std::ofstream(first->keyPath()) << "garbage";
  auto third = DevCertificate::ensure(dir.path() / "cache", error);
  ASSERT_TRUE(third) << error;
  EXPECT_NE(readFile(third->certificatePath()), pem);
}

// The key goes through a temporary file next to it. Whatever already has the temporary's name (a
// link planted to catch the key elsewhere, a readable file left behind) is neither followed nor
// reused: the key is a new file readable by its owner only, and nothing outside the folder
// changes.
TEST(DevCertificateTest, TheKeyIsWrittenThroughAFileOfItsOwn) {
  // Each case plants something at the temporary's path before create runs.
  struct Case {
    const char* name;
    std::function<void(const fs::path& temporary, const fs::path& elsewhere)> plant;
  };
  const Case cases[] = {
      {"linkToAFileElsewhere",
       [](const fs::path& temporary, const fs::path& elsewhere) {
         std::ofstream(elsewhere) << "untouched";
         fs::create_symlink(elsewhere, temporary);
       }},
      {"danglingLink", [](const fs::path& temporary,
                          const fs::path& elsewhere) { fs::create_symlink(elsewhere, temporary); }},
      {"readableFileLeftBehind",
       [](const fs::path& temporary, const fs::path&) {
         std::ofstream(temporary) << "left behind";
         fs::permissions(temporary, fs::perms(0644));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path folder = dir.path() / "cache";
    const fs::path elsewhere = dir.path() / "elsewhere.pem";
    fs::create_directories(folder);
    const fs::path key = folder / DevCertificate::kKeyFile;
    // The planted files only get in the way if this matches the temporary's name: the key's path,
    // ".tmp" and this process's id.
    const fs::path temporary = key.string() + ".tmp" + std::to_string(::getpid());
    // The comma operator runs the plant first and then checks the target. For the dangling link
    // nothing was written, so the check is false.
    const bool elsewhereExisted = (c.plant(temporary, elsewhere), fs::exists(elsewhere));
    std::string error;
    auto made = DevCertificate::create(folder, {"localhost"}, {"127.0.0.1"}, error);
    ASSERT_TRUE(made) << error;
    EXPECT_NE(readFile(made->keyPath()).find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(fs::symlink_status(made->keyPath()).type(), fs::file_type::regular);
    // Masking with perms::all compares only the mode bits: 0600 for the key and 0644 for the
    // certificate.
    EXPECT_EQ(fs::status(made->keyPath()).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(fs::status(made->certificatePath()).permissions() & fs::perms::all, fs::perms(0644));
    if (elsewhereExisted) {
      EXPECT_EQ(readFile(elsewhere), "untouched");
    } else {
      EXPECT_FALSE(fs::exists(elsewhere)) << "the dangling link was followed";
    }
  }
}

// The kept pair is read as any resource is. A FIFO in place of the certificate or of the key
// (which would hold the service's start at its open) is no usable pair: a new one takes its place
// at once.
TEST(DevCertificateTest, AFifoInPlaceOfTheKeptPairIsReplacedWithoutWaiting) {
  // Each of the two kept files in turn is replaced by a FIFO. Opening a FIFO for reading with no
  // writer blocks, which is what the check guards against.
  for (const char* file : {DevCertificate::kCertificateFile, DevCertificate::kKeyFile}) {
    SCOPED_TRACE(file);
    TempDir dir;
    const fs::path folder = dir.path() / "cache";
    std::string error;
    ASSERT_TRUE(DevCertificate::ensure(folder, error)) << error;
    const std::string pem = readFile(folder / DevCertificate::kCertificateFile);
    fs::remove(folder / file);
    ASSERT_EQ(::mkfifo((folder / file).c_str(), 0600), 0);
    std::optional<DevCertificate> made;
    // A false result means ensure was held waiting on the FIFO's open.
    EXPECT_TRUE(endsWithoutWaitingOnFifo(folder / file, [&] {
      made = DevCertificate::ensure(folder, error);
    })) << "held at the open of the FIFO";
    ASSERT_TRUE(made) << error;
    for (const fs::path& p : {made->certificatePath(), made->keyPath()})
      EXPECT_EQ(fs::symlink_status(p).type(), fs::file_type::regular) << p;
    // A new pair was made, so the certificate differs from the one the FIFO replaced.
    EXPECT_NE(readFile(made->certificatePath()), pem);
    auto again = DevCertificate::ensure(folder, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(readFile(again->certificatePath()), readFile(made->certificatePath()))
        << "the new pair is kept";
  }
}

class DevAssistantServerTest : public ::testing::Test {
 protected:
  void SetUp() override { RunLoop::main(); }
  // The certificate directory is always overridden with the fixture's folder. The server is kept
  // in server_ so that post and the tests can reach its port and certificate. A failed start is
  // only an EXPECT, so the test goes on.
  DevAssistantServer& start(DevAssistantOptions options = {}) {
    options.certificateDirectory = dir_.path();
    server_ = std::make_unique<DevAssistantServer>(std::move(options));
    std::string error;
    EXPECT_TRUE(server_->start(error)) << error;
    return *server_;
  }
  // A new client per request verifies the server against its own certificate file. The TLS
  // handshake therefore succeeds only with the pair the server loaded.
  httplib::Result post(const std::string& body, const httplib::Headers& headers = {}) {
    httplib::SSLClient client("127.0.0.1", server_->port());
    client.set_ca_cert_path(server_->certificatePath().c_str());
    client.enable_server_certificate_verification(true);
    return client.Post("/chat", headers, body, "application/json");
  }

  TempDir dir_;
  std::unique_ptr<DevAssistantServer> server_;
};

// The number of lines equals the number of pieces of the answer cut at 8 characters. Each line is
// a chat.completion.chunk object whose delta content is the next piece.
TEST_F(DevAssistantServerTest, StreamsChatResponseLinesMakingTheAnswer) {
  start();
  EXPECT_GT(server_->port(), 0);
  const std::string prompt = "Improve text in \"the quick brown fox. it jumps\"";
  auto res = post(chatBody(prompt));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto lines = splitLines(res->body);
  // The body ends with a line feed, so splitLines yields no empty last entry.
  EXPECT_EQ(res->body.back(), '\n');
  auto pieces = DevAssistantAnswer::pieces(DevAssistantAnswer::answerFor(prompt), 8);
  ASSERT_EQ(lines.size(), pieces.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto line = nlohmann::json::parse(lines[i]);
    EXPECT_TRUE(line["id"].is_string());
    EXPECT_EQ(line["object"], "chat.completion.chunk");
    EXPECT_TRUE(line["created"].is_number_integer());
    EXPECT_TRUE(line["model"].is_string());
    ASSERT_EQ(line["choices"].size(), 1u);
    EXPECT_EQ(line["choices"][0]["index"], 0);
    EXPECT_EQ(line["choices"][0]["delta"]["role"], "assistant");
    EXPECT_EQ(line["choices"][0]["delta"]["content"], pieces[i]);
    EXPECT_TRUE(line["choices"][0]["finish_reason"].is_null());
    // And the client's own reader agrees.
    std::string error;
    // ChatResponse::decode, the client's own reader, must read the same piece from each line.
    auto decoded = ChatResponse::decode(lines[i], error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->piece(), pieces[i]);
  }
}

// Each body is rejected for a different reason: not JSON, not an object, no userConversation,
// userConversation not an array, element not an object, role not a string, content not a string.
// Each gets one JSON line with an error string.
TEST_F(DevAssistantServerTest, BadBodyGetsStatus400AndOneErrorLine) {
  start();
  const char* bodies[] = {
      "not json",
      "[]",
      R"({"messages":[]})",
      R"({"userConversation":{}})",
      R"({"userConversation":["hi"]})",
      R"({"userConversation":[{"role":1,"content":"x"}]})",
      R"({"userConversation":[{"role":"user","content":{}}]})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto res = post(body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    auto lines = splitLines(res->body);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(nlohmann::json::parse(lines[0])["error"].is_string());
  }
  // A piece size that is not a number is also rejected.
  auto res = post("{}", {{"X-Dev-Piece-Size", "many"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
}

TEST_F(DevAssistantServerTest, KnobsFromHeaders) {
  start();
  const std::string prompt = "Improve text in \"abcdefgh\"";
  // The tidied answer keeps 8 characters, so a piece size of 3 gives pieces of 3, 3 and 2, which
  // is three lines.
  auto res = post(chatBody(prompt), {{"X-Dev-Piece-Size", "3"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(splitLines(res->body).size(), 3u);

  res = post(chatBody(prompt), {{"X-Dev-Status", "503"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_TRUE(nlohmann::json::parse(splitLines(res->body).at(0))["error"].is_string());

  // At size 2 the 8 characters make 4 lines. The bad byte lands in lines[1], so the header counts
  // lines from 1.
  res = post(chatBody(prompt), {{"X-Dev-Piece-Size", "2"}, {"X-Dev-Invalid-Utf8-Line", "2"}});
  ASSERT_TRUE(res);
  auto lines = splitLines(res->body);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].find('\xFF') != std::string::npos, true);
  EXPECT_EQ(lines[0].find('\xFF'), std::string::npos);

  res = post(
      chatBody(prompt),
      {{"X-Dev-Piece-Size", "2"}, {"X-Dev-Empty-Lines", "1"}, {"X-Dev-No-Final-Line-Feed", "1"}});
  ASSERT_TRUE(res);
  // An empty line shows as two line feeds in a row.
  EXPECT_NE(res->body.find("\n\n"), std::string::npos);
  EXPECT_NE(res->body.back(), '\n');

  res = post(chatBody(prompt), {{"X-Dev-Piece-Size", "2"}, {"X-Dev-Disconnect-After", "1"}});
  // Once the server disconnects after the first line, the client must not see a complete 200
  // response with all 4 lines. An error or a short body both pass.
  EXPECT_FALSE(res && res->status == 200 && splitLines(res->body).size() == 4u);
}

// Records the chunks a client receives.
class ChunkRecorder : public NSURLSessionDataDelegate {
 public:
  void didReceiveData(URLSession&, URLSessionDataTask&, std::string_view data) override {
    std::lock_guard lock(mutex_);
    chunks.emplace_back(data);
  }
  void didCompleteWithError(URLSession&, URLSessionTask&,
                            const std::optional<NSError>& e) override {
    std::lock_guard lock(mutex_);
    error = e;
    done = true;
  }
  std::mutex mutex_;
  std::vector<std::string> chunks;
  std::optional<NSError> error;
  bool done = false;
};

// With splitBytes at 5 and a 5 ms splitDelay, the single line of the "abc" answer is written in
// small parts.
TEST_F(DevAssistantServerTest, SplitLinesReallyArriveInSeveralChunks) {
  DevAssistantOptions options;
  options.splitBytes = 5;
  options.splitDelay = 5ms;
  start(options);
  ::setenv("SSL_CERT_FILE", server_->certificatePath().c_str(), 1);
  // Runs after SSL_CERT_FILE points the session's TLS at the server's certificate, so the
  // self-made certificate is accepted.
  auto recorder = std::make_shared<ChunkRecorder>();
  auto session = URLSession::sessionWithConfiguration(
      URLSessionConfiguration::defaultSessionConfiguration(), recorder);
  NSMutableURLRequest request(*URL::URLWithString(server_->chatUrl()));
  request.setHTTPMethod("POST");
  request.setHTTPBody(chatBody("Improve text in \"abc\""));
  session->dataTaskWithRequest(request)->resume();
  // The main run loop is spun until completion is recorded, and the wait is read under the
  // recorder's lock.
  ASSERT_TRUE(RunLoop::main().runUntil([&] {
    std::lock_guard lock(recorder->mutex_);
    return recorder->done;
  }));
  ::unsetenv("SSL_CERT_FILE");
  std::lock_guard lock(recorder->mutex_);
  EXPECT_EQ(recorder->error, std::nullopt);
  // Parts that reach the client together may come as one chunk; the line still comes in many.
  std::string all;
  for (const auto& c : recorder->chunks) all += c;
  EXPECT_EQ(splitLines(all).size(), 1u);
  ASSERT_FALSE(recorder->chunks.empty());
  // A first chunk smaller than half the line shows the line did not arrive in one piece.
  EXPECT_LT(recorder->chunks.front().size(), all.size() / 2);
  EXPECT_GT(recorder->chunks.size(), 5u);
  session->invalidateAndCancel();
}

// Lines go out in bursts, each in one write: a burst never reaches the client in two chunks, so
// every chunk ends where a burst does (bursts that reach the client together may share one).
TEST_F(DevAssistantServerTest, LinesGoOutInBurstsOfOneWriteEach) {
  // Tidying capitalises the first 'a' and keeps 95 characters, and cut at 8 they make ceil(95 / 8)
  // = 12 lines.
  const std::string prompt = "Improve text in \"" + std::string(95, 'a') + "\"";
  const std::size_t lineCount =
      DevAssistantAnswer::pieces(DevAssistantAnswer::answerFor(prompt), 8).size();
  ASSERT_EQ(lineCount, 12u);
  struct Case {
    const char* name;
    std::size_t burstLines;
    std::vector<std::size_t> burstEnds;  // the line counts at which a burst ends
  };
  const Case cases[] = {
      {"fives", 5, {5, 10, 12}},
      {"allAtOnce", 0, {12}},
      {"oneByOne", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  DevAssistantOptions options;
  options.delay = 20ms;
  std::vector<std::size_t> written;
  std::mutex writtenMutex;
  // Called for every line, possibly off the test thread, hence the mutex. Only the count is
  // checked at the end.
  options.onLineWritten = [&](std::size_t line, std::chrono::steady_clock::time_point) {
    std::lock_guard lock(writtenMutex);
    written.push_back(line);
  };
  start(options);
  ::setenv("SSL_CERT_FILE", server_->certificatePath().c_str(), 1);
  // Unsets the variable on every exit, including an ASSERT that leaves the test early.
  struct UnsetOnExit {
    ~UnsetOnExit() { ::unsetenv("SSL_CERT_FILE"); }
  } unsetCertificate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(writtenMutex);
      written.clear();
    }
    // The same options go to the running server between requests, with only burstLines changed.
    options.burstLines = c.burstLines;
    server_->setOptions(options);
    auto recorder = std::make_shared<ChunkRecorder>();
    auto session = URLSession::sessionWithConfiguration(
        URLSessionConfiguration::defaultSessionConfiguration(), recorder);
    NSMutableURLRequest request(*URL::URLWithString(server_->chatUrl()));
    request.setHTTPMethod("POST");
    request.setHTTPBody(chatBody(prompt));
    session->dataTaskWithRequest(request)->resume();
    const bool done = RunLoop::main().runUntil([&] {
      std::lock_guard lock(recorder->mutex_);
      return recorder->done;
    });
    // Cancelled before the ASSERT, so a failed wait does not leave the task running.
    session->invalidateAndCancel();
    ASSERT_TRUE(done);
    std::lock_guard lock(recorder->mutex_);
    EXPECT_EQ(recorder->error, std::nullopt);
    std::string all;
    // After each chunk the bytes so far must end with a line feed, at a line count where a burst
    // ends. For "fives", chunks ending after 10 and 12 lines pass when the first two bursts arrive
    // together.
    for (const auto& chunk : recorder->chunks) {
      all += chunk;
      const std::size_t soFar = splitLines(all).size();
      EXPECT_EQ(all.back(), '\n');
      EXPECT_NE(std::find(c.burstEnds.begin(), c.burstEnds.end(), soFar), c.burstEnds.end())
          << "a chunk ends after line " << soFar;
    }
    EXPECT_EQ(splitLines(all).size(), lineCount);
    std::lock_guard writtenLock(writtenMutex);
    EXPECT_EQ(written.size(), lineCount) << "every line is reported written";
  }
}

// A second server on the first one's port must fail with a message naming the address and port.
TEST_F(DevAssistantServerTest, PortInUseIsAClearError) {
  start();
  DevAssistantOptions options;
  options.certificateDirectory = dir_.path();
  options.port = server_->port();
  DevAssistantServer second(options);
  std::string error;
  EXPECT_FALSE(second.start(error));
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(server_->port())),
            std::string::npos);
}

}  // namespace
