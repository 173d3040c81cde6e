// The client against services that misbehave on purpose: every request ends, each failure
// prints one "Error: " line naming its cause, and what waits between the socket and the handler
// stays bounded.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "assistant/ApiManager.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/RunLoop.h"
#include "tests/assistant/RawTlsService.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// Response head for streamed answers: status 200 with "Connection: close" and no length, so the
// body ends only when the connection ends. The closeNotifyEndsTheBody and bareCloseEndsTheBody
// cases rest on this. It is 74 bytes long, which matters for the "more than 60 bytes sent" wait
// below.
const std::string kHeader =
    "HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nConnection: close\r\n\r\n";

// Builds one newline-ended JSON line that carries `piece` as a delta's content. The piece goes in
// unescaped, so it must hold no quote or backslash. For example, line("Hel") is 42 bytes: 33
// before the text, 3 of text and 6 after it.
std::string line(const std::string& piece) {
  return R"({"choices":[{"delta":{"content":")" + piece + "\"}}]}\n";
}

// Collects what the manager logs and what its chat callbacks report. The log lines sit behind a
// mutex because the tests read them with errors() and extracted() while the manager may still be
// writing. The public fields are written by the callbacks and read by the test after the run loop
// has turned.
class Recorder {
 public:
  ApiManager::LogSink sink() {
    return [this](const std::string& l) {
      std::lock_guard lock(mutex_);
      lines_.push_back(l);
    };
  }
  // Returns the lines that begin with "Error: ". rfind with position 0 tests only for a prefix, so
  // the text elsewhere in a line does not count.
  std::vector<std::string> errors() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (l.rfind("Error: ", 0) == 0) out.push_back(l);
    }
    return out;
  }
  // Counts the "Extracted content: " lines. WhatWaitsForTheMainQueueIsBounded uses this as the
  // number of pieces the client has read ahead of the main queue.
  std::size_t extracted() {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& l : lines_) n += l.rfind("Extracted content: ", 0) == 0;
    return n;
  }

  std::string text;
  std::size_t pieces = 0;
  std::vector<std::optional<NSError>> finishes;

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Points SSL_CERT_FILE at a certificate file through ScopedEnv, so the client trusts the
// certificate of the raw service it talks to.
struct ScopedCertFile : ScopedEnv {
  explicit ScopedCertFile(const std::filesystem::path& path)
      : ScopedEnv("SSL_CERT_FILE", path.string()) {}
};

// A client of one raw service, stopped and let go of at the end.
struct Client {
  // Members start in declaration order, so `cert` sets SSL_CERT_FILE before makeWithApiUrl runs.
  // The sink is attached in the body, once `record` exists.
  explicit Client(RawTlsService& service)
      : cert(service.certificatePath()), api(ApiManager::makeWithApiUrl(service.chatUrl())) {
    api->setLogSink(record.sink());
  }
  // Invalidates the session, then keeps resetting the main run loop until nothing else holds the
  // manager or 10 s of real time pass. Only after that are `record` and the manager, whose sink
  // writes into `record`, destroyed.
  ~Client() {
    api->invalidateSession();
    auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (api.use_count() > 1 && std::chrono::steady_clock::now() < giveUp) {
      RunLoop::main().reset();
      std::this_thread::sleep_for(1ms);
    }
    RunLoop::main().reset();
  }
  // Sends one user message "x". Every piece callback counts, even one without a message or
  // content, and only present content is appended. Each finish is recorded, and an empty optional
  // means success. The returned id is what cancelChat takes.
  std::uint64_t send() {
    return api->sendChat(
        {Message("user", "x")},
        [this](std::optional<Message> m) {
          ++record.pieces;
          if (m && m->content()) record.text += *m->content();
        },
        [this](const std::optional<NSError>& e) { record.finishes.push_back(e); });
  }
  ScopedCertFile cert;
  std::shared_ptr<ApiManager> api;
  Recorder record;
};

// Uses a manual clock, so runFor moves the run loop's clock, and the 60 s timeout is measured on
// that clock rather than in real time.
class RequestTimeoutTest : public ManualClockTest {};

// Only a piece of the answer counts: a service that sends headers, empty lines, informational
// responses or a line that never ends fails 60 s after the start (or after its last piece), on
// the run loop's clock, and its transfer is stopped.
TEST_F(RequestTimeoutTest, NothingButAPieceKeepsTheRequestAlive) {
  struct Case {
    const char* name;
    RawTlsService::Script script;
    std::string text;  // delivered before the failure
  };
  // Makes a script that sends `first` once, then `each` every 5 ms. It stops as soon as a send or
  // pause fails, as happens when the client leaves or the service stops.
  auto forever = [](const std::string& first, const std::string& each) {
    return [first, each](RawTlsService::Connection& c) {
      if (!c.send(first)) return;
      while (c.send(each) && c.pause(5ms)) {
      }
    };
  };
  // None of these scripts ever completes a piece after its start. The exception is
  // aPieceThenEmptyLines, whose single "Hel" piece is where its 60 s begin.
  const Case cases[] = {
      {"headersThenEmptyLines", forever(kHeader, "\n"), ""},
      {"informationalResponses", forever("", "HTTP/1.1 102 Processing\r\n\r\n"), ""},
      {"partOfALineAtATime", forever(kHeader + R"({"choices":[{"delta":{"content":")", "x"), ""},
      {"aPieceThenEmptyLines", forever(kHeader + line("Hel"), "\r\n"), "Hel"},
      {"headersOnly",
       [](RawTlsService::Connection& c) {
         // Sends only the head, then holds the connection open until the client closes it.
         if (c.send(kHeader)) c.awaitClose();
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawTlsService service(c.script);
    {
      Client client(service);
      client.send();
      // In real time, waits until the service has sent more than 60 bytes and the expected text
      // has arrived, so the traffic is under way before the clock moves. For informational
      // responses, each 27-byte "102 Processing" counts, so at least three have been sent.
      ASSERT_TRUE(loop().runUntil(
          [&] { return service.sentBytes() > 60 && client.record.text == c.text; }, 10s));
      runFor(59.0);
      ASSERT_TRUE(client.record.finishes.empty()) << "still within the timeout";
      // Lets the service keep sending for 50 ms of real time while the clock stands still. Those
      // bytes must not restart the wait.
      loop().runUntil([] { return false; }, 50ms);
      EXPECT_TRUE(client.record.finishes.empty()) << "activity that is no piece changes nothing";
      // Brings the clock to 60.5 s past the start or the last piece, beyond the 60 s timeout.
      runFor(1.5);
      ASSERT_EQ(client.record.finishes.size(), 1u);
      ASSERT_TRUE(client.record.finishes[0]);
      EXPECT_EQ(client.record.finishes[0]->localizedDescription(),
                "no part of the answer arrived within 60 seconds");
      auto errors = client.record.errors();
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("no part of the answer arrived within 60 seconds"),
                std::string::npos)
          << errors[0];
      EXPECT_EQ(client.record.text, c.text);
      EXPECT_TRUE(loop().runUntil([&] { return service.clientLeft(); }, 10s))
          << "the transfer is stopped";
      // Runs on for a while so that a second finish or a second error line would show up.
      loop().runUntil([] { return false; }, 50ms);
      EXPECT_EQ(client.record.finishes.size(), 1u);
      EXPECT_EQ(client.record.errors().size(), 1u);
    }
    // Stopped outside the block, so the Client's destructor has already let go of the manager.
    service.stop();
  }
}

// Each piece starts the wait again.
TEST_F(RequestTimeoutTest, EachPieceStartsTheWaitAgain) {
  // The script sends piece number `sent` only once `release` exceeds it, and checks every 2 ms.
  // This lets the test hand out one piece at a time.
  std::atomic<int> release{0};
  RawTlsService service([&](RawTlsService::Connection& c) {
    if (!c.send(kHeader)) return;
    for (int sent = 0; !c.stopping();) {
      if (sent < release.load()) {
        if (!c.send(line("p" + std::to_string(sent)))) return;
        ++sent;
      }
      if (!c.pause(2ms)) return;
    }
  });
  Client client(service);
  client.send();
  // Each turn releases a piece, waits for it and then moves the clock 59 s. Three turns pass 177 s
  // in all without a failure, because each piece starts the 60 s again.
  for (int i = 1; i <= 3; ++i) {
    release.store(i);
    ASSERT_TRUE(loop().runUntil([&] { return client.record.pieces == std::size_t(i); }, 10s));
    runFor(59.0);
    ASSERT_TRUE(client.record.finishes.empty()) << "piece " << i;
  }
  // Moves the clock to 60.5 s after the third piece, which is the first point at which the request
  // may fail.
  runFor(1.5);
  ASSERT_EQ(client.record.finishes.size(), 1u);
  EXPECT_EQ(client.record.text, "p0p1p2");
}

// windowBits 31, that is 15 plus 16, gives a gzip wrapper, and 15 gives a zlib wrapper, which is
// used for "deflate". The output is sized from deflateBound, so one Z_FINISH call writes the whole
// stream, and the string is then cut to total_out.
std::string gzipped(const std::string& text, int windowBits) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// `head` must end with a header's CRLF. This adds the Content-Length of `body` and the blank line
// that ends the head.
std::string withLength(const std::string& head, const std::string& body) {
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Writes the body as one chunk with its size in hex, then `end`. With "0\r\n\r\n" the last chunk
// closes the body, and trailers go between "0\r\n" and the final CRLF. An empty `end` leaves the
// body unfinished. The 83-byte answer gets the size line "53\r\n".
std::string chunked(const std::string& body, const std::string& end) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + body +
         "\r\n" + end;
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A response either gives an answer or fails with one "Error: " line that names what the service
// sent. A compressed body is not decoded (none was asked for), and an answer that ends before the
// service finished it is no answer, whatever came of it.
TEST(ApiManagerResponseTest, EveryResponseGivesAnAnswerOrNamesItsFailure) {
  RunLoop::main();
  // Two pieces. Every success case must deliver exactly "Hello".
  const std::string answer = line("Hel") + line("lo");
  struct Case {
    const char* name;
    std::string response;
    std::optional<std::string> failure;  // none: the answer "Hello"
    std::string textBeforeFailure = {};
    bool cutOff = false;  // the service ends with a bare TCP close, without close_notify
  };
  const std::string compressed = "the service sent a compressed answer";
  const std::string cutOff = "the answer was cut off";
  // Compressed encodings fail because none was asked for, while "identity" does not. Trailers of
  // any size or count are accepted. A bare close, a body short of its length or a missing last
  // chunk counts as cut off even though "Hello" arrived. Oversized heads, floods and bad status
  // lines each name their own cause.
  const Case cases[] = {
      {"gzip", withLength("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", gzipped(answer, 31)),
       compressed + " (Content-Encoding: gzip)"},
      {"deflate",
       withLength("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n", gzipped(answer, 15)),
       compressed + " (Content-Encoding: deflate)"},
      {"gzipTransfer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
       compressed + " (Transfer-Encoding: gzip, chunked)"},
      {"identity", withLength("HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\n", answer),
       std::nullopt},
      {"chunked", chunked(answer, "0\r\n\r\n"), std::nullopt},
      {"smallTrailer", chunked(answer, "0\r\nX-Checksum: 1234\r\n\r\n"), std::nullopt},
      {"trailerOf100kB",
       chunked(answer, "0\r\nX-Padding: " + std::string(100 << 10, 'a') + "\r\n\r\n"),
       std::nullopt},
      {"manyTrailers", chunked(answer, "0\r\n" + repeated("X-T: 0123456789\r\n", 20000) + "\r\n"),
       std::nullopt},
      {"closeNotifyEndsTheBody", kHeader + answer, std::nullopt},
      {"bareCloseEndsTheBody", kHeader + answer, cutOff, "Hello", true},
      {"shortOfItsLength",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size() + 10) + "\r\n\r\n" +
           answer,
       cutOff, "Hello"},
      {"shortOfItsLengthBareClose",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size() + 10) + "\r\n\r\n" +
           answer,
       cutOff, "Hello", true},
      {"noLastChunk", chunked(answer, ""), cutOff, "Hello"},
      {"noLastChunkBareClose", chunked(answer, ""), cutOff, "Hello", true},
      {"noContent", "HTTP/1.1 204 No Content\r\n\r\n", "(HTTP status 204) held no answer"},
      {"noContentWithABody", "HTTP/1.1 204 No Content\r\n\r\n" + answer,
       "(HTTP status 204) held no answer"},
      {"emptyBody", withLength("HTTP/1.1 200 OK\r\n", ""), "(HTTP status 200) held no answer"},
      {"linesWithoutPieces", withLength("HTTP/1.1 200 OK\r\n", "{}\n{\"choices\": []}\n"),
       "(HTTP status 200) held no answer"},
      {"megabyteHeaderLine",
       "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(1 << 20, 'a') + "\r\n\r\n" + answer,
       "a header of the service's response is too large"},
      {"headerFlood",
       "HTTP/1.1 200 OK\r\n" + repeated("X-Flood: 0123456789abcdef\r\n", 100000) + "\r\n" + answer,
       "the service's response headers are longer than 64 kB"},
      {"informationalFlood", repeated("HTTP/1.1 100 Continue\r\n\r\n", 100000) + kHeader + answer,
       "the service sent informational responses (HTTP 1xx) without end"},
      {"statusOf22Digits", "HTTP/1.1 2000000000000000000000 OK\r\n\r\n" + answer,
       "the service's response has no valid status line"},
      {"notHttp", "SSH-2.0-OpenSSH_9.6\r\n", "the service's response has no valid status line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sends the whole response at once and, for the cutOff cases, ends with a bare TCP close.
    RawTlsService service([&](RawTlsService::Connection& conn) {
      conn.send(c.response);
      if (c.cutOff) conn.cutOff();
    });
    {
      Client client(service);
      client.send();
      // Waits up to 10 s of real time for a finish, then runs 30 ms longer so that a second finish
      // would be caught by the size check.
      ASSERT_TRUE(RunLoop::main().runUntil([&] { return !client.record.finishes.empty(); }, 10s));
      RunLoop::main().runUntil([] { return false; }, 30ms);
      ASSERT_EQ(client.record.finishes.size(), 1u);
      auto errors = client.record.errors();
      if (!c.failure) {
        // gtest evaluates the streamed message only when the check fails. description() is
        // therefore called only when finishes[0] actually holds an error.
        EXPECT_FALSE(client.record.finishes[0]) << client.record.finishes[0]->description();
        EXPECT_EQ(client.record.text, "Hello");
        EXPECT_TRUE(errors.empty());
        continue;
      }
      ASSERT_TRUE(client.record.finishes[0]);
      EXPECT_EQ(client.record.text, c.textBeforeFailure);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(*c.failure), std::string::npos) << errors[0];
      // Besides naming its cause, an error line must not carry any of these generic wordings.
      for (const char* misleading :
           {"Out of memory", "unsupported URL", "unknown error", "connection was lost"})
        EXPECT_EQ(errors[0].find(misleading), std::string::npos) << errors[0];
    }
    service.stop();
  }
}

// The cause of a failure, in plain words for the failure panel, from failures met for real.
TEST(ApiManagerResponseTest, EachFailureHasItsCauseInPlainWords) {
  RunLoop::main();
  const std::string answer = line("Hel") + line("lo");
  // A second service that does nothing. Its certificate is the wrong one for the untrusted case.
  RawTlsService other([](RawTlsService::Connection&) {});
  struct Case {
    const char* name;
    std::string response;
    std::string cause;
    bool refused = false;
    bool untrusted = false;
    bool cutOff = false;
  };
  const Case cases[] = {
      {"untrusted", kHeader + answer, "The service's certificate is not trusted.", false, true},
      {"refused", "", "The service refused the connection.", true},
      {"status", withLength("HTTP/1.1 503 Service Unavailable\r\n", "busy"),
       "The service answered with HTTP status 503."},
      {"cutOff", kHeader + answer, "The answer was cut off.", false, false, true},
      {"compressed",
       withLength("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", gzipped(answer, 31)),
       "The service sent a compressed answer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawTlsService service([&](RawTlsService::Connection& conn) {
      conn.send(c.response);
      if (c.cutOff) conn.cutOff();
    });
    {
      Client client(service);
      std::optional<ScopedCertFile> otherCert;
      // Points SSL_CERT_FILE at the other service's certificate before the request is sent, so the
      // target's certificate is not trusted.
      if (c.untrusted) otherCert.emplace(other.certificatePath());
      if (c.refused) {
        // Replaces the manager with one aimed at a closed local port. The sink is attached again
        // because the new manager has none.
        client.api = ApiManager::makeWithApiUrl(
            "https://127.0.0.1:" + std::to_string(closedPort()) + "/chat");
        client.api->setLogSink(client.record.sink());
      }
      client.send();
      ASSERT_TRUE(RunLoop::main().runUntil([&] { return !client.record.finishes.empty(); }, 10s));
      ASSERT_TRUE(client.record.finishes[0]);
      EXPECT_EQ(client.api->failureCause(*client.record.finishes[0]), c.cause)
          << client.record.finishes[0]->description();
    }
    service.stop();
  }
  // Those met on the run loop's clock and the rest.
  auto api = ApiManager::makeWithApiUrl("https://127.0.0.1/chat");
  EXPECT_EQ(api->failureCause(NSError(NSURLErrorDomain, NSURLErrorTimedOut, "x")),
            "No answer within 60 seconds.");
  EXPECT_EQ(api->failureCause(NSError(NSURLErrorDomain, NSURLErrorNetworkConnectionLost, "x")),
            "The connection to the service was lost.");
  EXPECT_EQ(api->failureCause(NSError("OtherDomain", 1, "x")), "");
}

// An endless answer ends at the limit of its text: the pieces up to the limit are delivered,
// the request fails saying the answer was too long, and the transfer stops.
TEST(ApiManagerLimitsTest, AnAnswerLongerThanTheLimitFailsAndStops) {
  RunLoop::main();
  // The default limit is 1 MiB. The test then lowers it to 1000 bytes so that the limit is reached
  // quickly.
  EXPECT_EQ(ApiManager::kMaxAnswerBytes, std::size_t(1) << 20);
  RawTlsService service([](RawTlsService::Connection& c) {
    if (!c.send(kHeader)) return;
    std::string batch;
    // Each line carries 10 bytes of text, so a batch of 50 lines holds 500 bytes, and the script
    // sends batches until the client goes.
    for (int i = 0; i < 50; ++i) batch += line("0123456789");
    while (c.send(batch)) {
    }
  });
  {
    Client client(service);
    client.api->setMaxAnswerBytes(1000);
    client.send();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !client.record.finishes.empty(); }, 10s));
    // A hundred 10-byte pieces fill the 1000-byte limit exactly, and no piece past it reaches the
    // callback.
    EXPECT_EQ(client.record.text.size(), 1000u);
    EXPECT_EQ(client.record.pieces, 100u);
    ASSERT_TRUE(client.record.finishes[0]);
    EXPECT_EQ(client.record.finishes[0]->localizedDescription(),
              "the answer is longer than 1000 bytes, the most the keyboard takes; the rest was "
              "not read");
    EXPECT_EQ(client.record.errors().size(), 1u);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return service.clientLeft(); }, 10s));
    RunLoop::main().runUntil([] { return false; }, 50ms);
    EXPECT_EQ(client.record.pieces, 100u) << "nothing after the failure";
    EXPECT_EQ(client.record.finishes.size(), 1u);
  }
  service.stop();
}

// While the main queue does not take the pieces, the transfer pauses: what waits stays within
// the bound however much the service has to send. Then every piece arrives, in order.
TEST(ApiManagerLimitsTest, WhatWaitsForTheMainQueueIsBounded) {
  // Two hundred thousand 79-byte lines make a body of 15,800,000 bytes, far more than any socket
  // buffer.
  RunLoop::main().reset();
  // More than the connection's buffers hold on either side.
  constexpr int kLines = 200000;
  const std::string piece(40, 'p');
  RawTlsService service([&](RawTlsService::Connection& c) {
    std::string body;
    for (int i = 0; i < kLines; ++i) body += line(piece);
    c.send(kHeader + body);
  });
  {
    Client client(service);
    // Raises the answer limit to 1 GiB, so that only the queue bound can hold the transfer back.
    client.api->setMaxAnswerBytes(std::size_t(1) << 30);
    client.send();
    // The main loop does not run: the delegate queue reads until it must wait.
    auto giveUp = std::chrono::steady_clock::now() + 20s;
    // The main loop is not run here. The test polls in real time until the first piece has been
    // read.
    while (client.record.extracted() == 0 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(1ms);
    std::size_t extracted = 0;
    // Waits until the count stays the same for 50 checks 10 ms apart, about half a second, which
    // shows the reading has paused.
    for (int quiet = 0; quiet < 50;) {
      std::this_thread::sleep_for(10ms);
      auto now = client.record.extracted();
      quiet = now == extracted ? quiet + 1 : 0;
      extracted = now;
    }
    // The test counts each piece read ahead as its 40 bytes of text plus 64.
    const std::size_t perPiece = piece.size() + 64;
    EXPECT_GT(extracted, 0u);
    // The bound, and what one turn of the transfer may bring beyond it.
    const std::size_t bound = ApiManager::kMaxQueuedPieceBytes + 640 * 1024;
    EXPECT_LT(extracted * perPiece, bound) << extracted << " pieces read ahead";
    EXPECT_LE(client.api->queuedPieceBytes(), bound);
    // The service has sent less than the body alone, so the paused reading has held it back.
    EXPECT_LT(service.sentBytes(), std::size_t(kLines) * line(piece).size())
        << "the service is held back";
    // Running the main loop now drains the queue. All the pieces arrive and the request succeeds.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !client.record.finishes.empty(); }, 60s));
    EXPECT_FALSE(client.record.finishes[0]);
    EXPECT_EQ(client.record.pieces, std::size_t(kLines));
    EXPECT_EQ(client.api->queuedPieceBytes(), 0u);
  }
  service.stop();
}

// Cancelling stops the transfer at once and lets go of what waited for the main queue.
TEST(ApiManagerLimitsTest, CancellingStopsTheTransferAndFreesWhatWaited) {
  RunLoop::main().reset();
  RawTlsService service([](RawTlsService::Connection& c) {
    if (!c.send(kHeader)) return;
    std::string batch;
    for (int i = 0; i < 100; ++i) batch += line("0123456789");
    while (c.send(batch)) {
    }
  });
  {
    Client client(service);
    client.api->setMaxAnswerBytes(std::size_t(1) << 30);
    auto id = client.send();
    // Let the client fill what may wait, without running the main loop.
    auto giveUp = std::chrono::steady_clock::now() + 10s;
    // Waits in real time, without running the main loop, until the queued pieces reach the bound.
    while (client.api->queuedPieceBytes() < ApiManager::kMaxQueuedPieceBytes &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(client.api->queuedPieceBytes(), ApiManager::kMaxQueuedPieceBytes);
    // After cancelling, the service sees the client leave and the queue empties. No piece, finish
    // or error line is produced: cancelling reports nothing.
    client.api->cancelChat(id);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return service.clientLeft(); }, 10s));
    RunLoop::main().runUntil([] { return false; }, 50ms);
    EXPECT_EQ(client.api->queuedPieceBytes(), 0u);
    EXPECT_EQ(client.record.pieces, 0u) << "a cancelled request's pieces reach nobody";
    EXPECT_TRUE(client.record.finishes.empty());
    EXPECT_TRUE(client.record.errors().empty());
  }
  service.stop();
}

}  // namespace
