/*
 * Runs URLSession against a local HTTPS server from URLSessionTestServer, built on httplib, and
 * records every delegate callback in RecordingDelegate. Each test registers routes, starts the
 * server, points SSL_CERT_FILE at the server's certificate and starts a data task, then pumps the
 * main run loop with runUntil until the delegate sees a completion. The checks cover the order of
 * chunks and their delivery on the delegate queue, exactly one completion per task, and how
 * timeouts, cancels, dropped or refused connections and certificate failures map to
 * NSURLErrorDomain codes. They also cover what invalidating a session does to its tasks, its
 * delegate and its queue thread.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSMutableURLRequest.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLSession.h"
#include "tests/foundation/URLSessionTestServer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// Records what the session tells it, from the delegate queue.
class RecordingDelegate : public NSURLSessionDataDelegate {
 public:
  // This runs on the delegate queue, so instead of failing there it records problems as flags that
  // sawProblem reports to the test thread later. onData is called with the lock still held, so
  // onData must not call the locking accessors.
  void didReceiveData(URLSession& session, URLSessionDataTask&, std::string_view data) override {
    std::lock_guard lock(mutex_);
    if (!session.delegateQueue()->isCurrent()) offQueue_ = true;
    if (completions_ > 0) dataAfterCompletion_ = true;
    chunks_.emplace_back(data);
    if (onData) onData(chunks_.size());
  }
  // A second completion is kept and counted, and sawProblem reports it, rather than being ignored.
  void didCompleteWithError(URLSession& session, URLSessionTask&,
                            const std::optional<NSError>& error) override {
    std::lock_guard lock(mutex_);
    if (!session.delegateQueue()->isCurrent()) offQueue_ = true;
    ++completions_;
    error_ = error;
  }

  std::vector<std::string> chunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
  }
  // Concatenates a copy of the chunks taken under the lock, so the lock is not held while
  // appending.
  std::string body() const {
    std::string all;
    for (const auto& c : chunks()) all += c;
    return all;
  }
  int completions() const {
    std::lock_guard lock(mutex_);
    return completions_;
  }
  std::optional<NSError> error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  bool sawProblem() const {
    std::lock_guard lock(mutex_);
    return offQueue_ || dataAfterCompletion_ || completions_ > 1;
  }
  // Waits on the main run loop for the completion.
  bool waitForCompletion(std::chrono::milliseconds limit = 10s) {
    // Pumps the main run loop until a completion is recorded or limit passes.
    return RunLoop::main().runUntil([&] { return completions() > 0; }, limit);
  }

  // Called on the delegate queue with the number of chunks so far.
  std::function<void(std::size_t)> onData;

 private:
  // Mutable so the const accessors can lock it. It guards every field below.
  mutable std::mutex mutex_;
  std::vector<std::string> chunks_;
  int completions_ = 0;
  std::optional<NSError> error_;
  bool offQueue_ = false;
  bool dataAfterCompletion_ = false;
};

// Sets or clears SSL_CERT_FILE for one test.
struct ScopedCertFile : ScopedEnv {
  explicit ScopedCertFile(const std::optional<std::string>& path)
      : ScopedEnv("SSL_CERT_FILE", path) {}
};

class URLSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::main();  // bind the main loop to this thread before any worker posts to it
    server_.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
  }
  void TearDown() override {
    // Cancels whatever tasks the test left running before the server stops. A test that never
    // asked for a session has nothing to invalidate.
    if (session_) session_->invalidateAndCancel();
    server_.stop();
  }

  URLSession& session() {
    if (!session_) {
      // Created on first use, with delegate_ as its delegate, so a test that never makes a request
      // creates no session.
      session_ = URLSession::sessionWithConfiguration(
          URLSessionConfiguration::defaultSessionConfiguration(), delegate_);
    }
    return *session_;
  }
  NSMutableURLRequest request(const std::string& path) {
    auto url = URL::URLWithString(server_.url(path));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions returning
    // void.
    EXPECT_TRUE(url.has_value());
    return NSMutableURLRequest(*url);
  }
  std::shared_ptr<URLSessionDataTask> start(const NSURLRequest& request) {
    auto task = session().dataTaskWithRequest(request);
    // Returns the task already resumed, so callers only have to wait for the delegate.
    task->resume();
    return task;
  }
  void startServer() { server_.start(); }
  // The returned guard must be kept in a local such as trust for as long as requests run, because
  // the setting lasts only while the guard lives.
  ScopedCertFile trustServer() { return ScopedCertFile(server_.certificatePath().string()); }

  // Declared first, so it is destroyed last, after the session and the delegate.
  URLSessionTestServer server_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::shared_ptr<URLSession> session_;
};

TEST_F(URLSessionTest, ChunksArriveInOrderOnTheDelegateQueueThenOneCompletion) {
  server_.server().Get("/chunks", [this](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
      for (int i = 0; i < 5; ++i) {
        std::string piece = "piece-" + std::to_string(i) + "\n";
        sink.write(piece.data(), piece.size());
        server_.pause(30ms);
      }
      sink.done();
      return true;
    });
  });
  startServer();
  auto trust = trustServer();
  auto task = start(request("/chunks"));
  ASSERT_TRUE(delegate_->waitForCompletion());
  EXPECT_EQ(delegate_->error(), std::nullopt);
  EXPECT_EQ(delegate_->body(), "piece-0\npiece-1\npiece-2\npiece-3\npiece-4\n");
  // The pauses keep the pieces apart on the wire.
  EXPECT_GE(delegate_->chunks().size(), 2u);
  // Confirms that no callback ran off the delegate queue, no data arrived after the completion,
  // and only one completion came.
  EXPECT_FALSE(delegate_->sawProblem());
  EXPECT_EQ(task->state(), URLSessionTaskState::Completed);
  ASSERT_TRUE(task->response().has_value());
  EXPECT_EQ(task->response()->statusCode(), 200);
}

TEST_F(URLSessionTest, RequestCarriesMethodHeadersAndBody) {
  std::string seenMethod, seenType, seenCustom, seenBody, seenExpect;
  // The handler runs on the server's thread. The test reads these strings only after the
  // completion, by which time the request has been handled.
  server_.server().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    seenMethod = req.method;
    seenType = req.get_header_value("Content-Type");
    seenCustom = req.get_header_value("X-Custom");
    seenExpect = req.get_header_value("Expect");
    seenBody = req.body;
    res.set_content("ok", "text/plain");
  });
  startServer();
  auto trust = trustServer();
  auto req = request("/echo");
  req.setHTTPMethod("POST");
  req.setValueForHTTPHeaderField("application/json", "Content-Type");
  req.setValueForHTTPHeaderField("one", "X-Custom");
  // The same name is set under two spellings, so the server must see a single X-Custom carrying
  // the later value.
  req.setValueForHTTPHeaderField("two", "x-custom");  // same field, other case
  std::string body(5000, 'b');                        // large enough for curl to want 100-continue
  body += "\xC3\xA9 end";
  req.setHTTPBody(body);
  start(req);
  ASSERT_TRUE(delegate_->waitForCompletion());
  EXPECT_EQ(delegate_->error(), std::nullopt);
  EXPECT_EQ(seenMethod, "POST");
  EXPECT_EQ(seenType, "application/json");
  EXPECT_EQ(seenCustom, "two");
  // The request goes out without an Expect header even though the body is over 5000 bytes.
  EXPECT_EQ(seenExpect, "");
  EXPECT_EQ(seenBody, body);
  EXPECT_EQ(delegate_->body(), "ok");
}

TEST_F(URLSessionTest, HttpErrorStatusIsNotATransferError) {
  server_.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    // A 503 is a normal response: the body is delivered and the completion carries no error, while
    // the status is read from the task's response.
    res.status = 503;
    res.set_content("{\"error\":\"busy\"}\n", "application/json");
  });
  startServer();
  auto trust = trustServer();
  auto task = start(request("/missing"));
  ASSERT_TRUE(delegate_->waitForCompletion());
  EXPECT_EQ(delegate_->error(), std::nullopt);
  EXPECT_EQ(delegate_->body(), "{\"error\":\"busy\"}\n");
  ASSERT_TRUE(task->response().has_value());
  EXPECT_EQ(task->response()->statusCode(), 503);
  EXPECT_EQ(task->response()->valueForHTTPHeaderField("content-type"), "application/json");
}

TEST_F(URLSessionTest, StalledTransferEndsWithTimeoutAfterTheDataSoFar) {
  server_.server().Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
    // Writes one line on the first call, then holds the connection open for 10 s with no more data
    // before giving up.
    res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) sink.write("first\n", 6);
      server_.pause(10s);  // then nothing more, connection open
      return false;
    });
  });
  startServer();
  auto trust = trustServer();
  auto req = request("/stall");
  // A 1 s timeout and a 5 s wait are both well under the server's 10 s pause, so only the client's
  // timeout can end the transfer. The line already received is still delivered first.
  req.setTimeoutInterval(1.0);
  start(req);
  ASSERT_TRUE(delegate_->waitForCompletion(5s));
  EXPECT_EQ(delegate_->body(), "first\n");
  ASSERT_TRUE(delegate_->error().has_value());
  EXPECT_EQ(delegate_->error()->domain(), NSURLErrorDomain);
  EXPECT_EQ(delegate_->error()->code(), NSURLErrorTimedOut);
  EXPECT_EQ(delegate_->error()->localizedDescription(), "The request timed out.");
}

TEST_F(URLSessionTest, ServerThatNeverAnswersTimesOut) {
  server_.server().Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
    // The handler blocks before any response headers are sent, so the timeout fires with no data
    // at all.
    server_.pause(10s);
    res.set_content("late", "text/plain");
  });
  startServer();
  auto trust = trustServer();
  auto req = request("/silent");
  req.setTimeoutInterval(1.0);
  start(req);
  ASSERT_TRUE(delegate_->waitForCompletion(5s));
  EXPECT_TRUE(delegate_->chunks().empty());
  ASSERT_TRUE(delegate_->error().has_value());
  EXPECT_EQ(delegate_->error()->code(), NSURLErrorTimedOut);
}

TEST_F(URLSessionTest, SteadyTrickleDoesNotTimeOut) {
  // Each gap is shorter than the timeout, the whole transfer longer.
  server_.server().Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
    // Six bytes arrive 300 ms apart, 1.8 s in all, with no gap near the 1 s timeout. This shows
    // the timeout measures silence, not the whole transfer.
    res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
      for (int i = 0; i < 6; ++i) {
        sink.write("x", 1);
        server_.pause(300ms);
      }
      sink.done();
      return true;
    });
  });
  startServer();
  auto trust = trustServer();
  auto req = request("/trickle");
  req.setTimeoutInterval(1.0);
  start(req);
  ASSERT_TRUE(delegate_->waitForCompletion());
  EXPECT_EQ(delegate_->error(), std::nullopt);
  EXPECT_EQ(delegate_->body(), "xxxxxx");
}

TEST_F(URLSessionTest, CancelStopsDataAndCompletesWithCancelled) {
  std::atomic<bool> connectionEnded{false};
  server_.server().Get("/forever", [&](const httplib::Request&, httplib::Response& res) {
    // The provider keeps streaming while each write and server_.pause succeed. The third argument
    // sets connectionEnded when the server is done with the response.
    res.set_chunked_content_provider(
        "text/plain",
        [this](size_t, httplib::DataSink& sink) {
          if (!sink.write("tick\n", 5)) return false;
          return server_.pause(5ms);
        },
        [&](bool) { connectionEnded = true; });
  });
  startServer();
  auto trust = trustServer();
  auto task = start(request("/forever"));
  // Waits until streaming is under way before cancelling.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !delegate_->chunks().empty(); }));
  task->cancel();
  // Taken right after cancel(); the later checks expect no chunk recorded beyond this count.
  auto chunksAtCancel = delegate_->chunks().size();
  auto cancelledAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(delegate_->waitForCompletion(2s));
  // Generous bound: the completion follows the cancel promptly, not after some timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 1s);
  EXPECT_EQ(delegate_->chunks().size(), chunksAtCancel);
  ASSERT_TRUE(delegate_->error().has_value());
  EXPECT_EQ(delegate_->error()->code(), NSURLErrorCancelled);
  EXPECT_FALSE(delegate_->sawProblem());
  EXPECT_EQ(task->state(), URLSessionTaskState::Completed);
  // The connection is really closed: the server's writes start failing.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return connectionEnded.load(); }, 5s));
}

TEST_F(URLSessionTest, CancelFromTheDelegateQueueStopsAtOnce) {
  server_.server().Get("/forever", [this](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
      if (!sink.write("tick\n", 5)) return false;
      return server_.pause(5ms);
    });
  });
  startServer();
  auto trust = trustServer();
  std::shared_ptr<URLSessionDataTask> task;
  std::mutex m;
  // Runs on the delegate queue with the delegate's lock held. m makes it wait until task has been
  // assigned below, since chunks can arrive before start returns.
  delegate_->onData = [&](std::size_t count) {
    if (count == 2) {
      std::lock_guard lock(m);
      task->cancel();
    }
  };
  {
    std::lock_guard lock(m);
    task = start(request("/forever"));
  }
  ASSERT_TRUE(delegate_->waitForCompletion(5s));
  // Cancelling inside the second data callback means no third chunk is delivered.
  EXPECT_EQ(delegate_->chunks().size(), 2u);
  EXPECT_EQ(delegate_->error()->code(), NSURLErrorCancelled);
}

TEST_F(URLSessionTest, CancellingASuspendedTaskStillCompletesOnce) {
  startServer();
  auto task = session().dataTaskWithRequest(request("/hello"));
  task->cancel();
  task->resume();  // too late: it stays cancelled
  ASSERT_TRUE(delegate_->waitForCompletion());
  EXPECT_EQ(delegate_->error()->code(), NSURLErrorCancelled);
  EXPECT_TRUE(delegate_->chunks().empty());
  // Keeps the loop running 100 ms longer so that a second completion, if one were sent, would be
  // counted.
  RunLoop::main().runUntil([] { return false; }, 100ms);
  EXPECT_EQ(delegate_->completions(), 1);
}

TEST_F(URLSessionTest, MidStreamDisconnectIsAConnectionLost) {
  server_.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      sink.write("partial\n", 8);
      return false;  // drop the connection without ending the body
    });
  });
  startServer();
  auto trust = trustServer();
  start(request("/cut"));
  ASSERT_TRUE(delegate_->waitForCompletion());
  ASSERT_TRUE(delegate_->error().has_value());
  EXPECT_EQ(delegate_->error()->code(), NSURLErrorNetworkConnectionLost);
}

TEST_F(URLSessionTest, RefusedConnectionFailsBeforeAnyData) {
  // No server is started here; the request goes to the port closedPort() returns.
  int port = closedPort();
  auto url = URL::URLWithString("https://127.0.0.1:" + std::to_string(port) + "/chat");
  ASSERT_TRUE(url);
  start(NSURLRequest(*url));
  ASSERT_TRUE(delegate_->waitForCompletion());
  EXPECT_TRUE(delegate_->chunks().empty());
  ASSERT_TRUE(delegate_->error().has_value());
  EXPECT_EQ(delegate_->error()->code(), NSURLErrorCannotConnectToHost);
  // The description must carry the reason text, not only the code.
  EXPECT_NE(delegate_->error()->description().find("Could not connect"), std::string::npos);
}

TEST_F(URLSessionTest, UntrustedCertificateFailsTheTransfer) {
  startServer();
  // Clears SSL_CERT_FILE, so the server's own certificate is not in the trust store.
  auto noExtraTrust = ScopedCertFile(std::nullopt);
  start(request("/hello"));
  ASSERT_TRUE(delegate_->waitForCompletion());
  EXPECT_TRUE(delegate_->chunks().empty());
  ASSERT_TRUE(delegate_->error().has_value());
  EXPECT_EQ(delegate_->error()->code(), NSURLErrorServerCertificateUntrusted);
}

TEST_F(URLSessionTest, CertFileVariableReplacesTheTrustStore) {
  startServer();
  auto trust = trustServer();
  start(request("/hello"));
  ASSERT_TRUE(delegate_->waitForCompletion());
  EXPECT_EQ(delegate_->error(), std::nullopt);
  EXPECT_EQ(delegate_->body(), "hello");
}

TEST_F(URLSessionTest, LocalhostNameIsVerifiedToo) {
  startServer();
  auto trust = trustServer();
  // Reaches the same server by the name localhost instead of the default host, so the certificate
  // must match this name as well.
  auto url = URL::URLWithString(server_.url("/hello", "localhost"));
  start(NSURLRequest(*url));
  ASSERT_TRUE(delegate_->waitForCompletion());
  EXPECT_EQ(delegate_->error(), std::nullopt);
  EXPECT_EQ(delegate_->body(), "hello");
}

TEST(URLSessionHostNameTest, TrustedCertificateForAnotherNameFails) {
  RunLoop::main();
  // A standalone test, because it needs a server built with other.invalid as its name. The
  // server's certificate is trusted, but the URL's host does not match it.
  URLSessionTestServer server({"other.invalid"}, {});
  server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  server.start();
  ScopedCertFile trust(server.certificatePath().string());
  auto delegate = std::make_shared<RecordingDelegate>();
  auto session = URLSession::sessionWithConfiguration(
      URLSessionConfiguration::defaultSessionConfiguration(), delegate);
  session->dataTaskWithRequest(NSURLRequest(*URL::URLWithString(server.url("/hello"))))->resume();
  ASSERT_TRUE(delegate->waitForCompletion());
  EXPECT_TRUE(delegate->chunks().empty());
  ASSERT_TRUE(delegate->error().has_value());
  EXPECT_EQ(delegate->error()->code(), NSURLErrorServerCertificateUntrusted);
  session->invalidateAndCancel();
}

TEST_F(URLSessionTest, HeaderThatWouldBreakTheRequestIsRefused) {
  startServer();
  auto trust = trustServer();
  auto req = request("/hello");
  // A value containing CR LF would add a line to the request. The test only requires that the task
  // fails before any data arrives, not which code it fails with.
  req.setValueForHTTPHeaderField("a\r\nX-Injected: yes", "X-Note");
  start(req);
  ASSERT_TRUE(delegate_->waitForCompletion());
  ASSERT_TRUE(delegate_->error().has_value());
  EXPECT_TRUE(delegate_->chunks().empty());
}

TEST_F(URLSessionTest, TasksRunSideBySideAndInvalidateCancelsThem) {
  server_.server().Get("/forever", [this](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
      if (!sink.write("tick\n", 5)) return false;
      return server_.pause(5ms);
    });
  });
  startServer();
  auto trust = trustServer();
  auto a = start(request("/forever"));
  auto b = start(request("/hello"));
  EXPECT_NE(a->taskIdentifier(), b->taskIdentifier());
  // The short one finishes while the endless one streams.
  ASSERT_TRUE(RunLoop::main().runUntil([&] {
    return b->state() == URLSessionTaskState::Completed && !delegate_->chunks().empty();
  }));
  EXPECT_EQ(b->error(), std::nullopt);
  EXPECT_NE(a->state(), URLSessionTaskState::Completed);
  // Cancels the endless task. Two completions are expected in all, one for each task.
  session().invalidateAndCancel();
  // Afterwards, use_count returning to 1 shows that only the fixture's delegate_ still holds the
  // delegate.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate_->completions() == 2; }));
  EXPECT_EQ(a->error()->code(), NSURLErrorCancelled);
  // The session let go of its delegate.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return delegate_.use_count() == 1; }));
}

// Waiting for the invalidation: when it returns, every task has completed (cancelled, also one
// still connecting), the delegate is let go of and the delegate queue's thread has ended.
TEST_F(URLSessionTest, InvalidateAndWaitEndsTheThreadBeforeItReturns) {
  server_.server().Get("/forever", [this](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
      if (!sink.write("tick\n", 5)) return false;
      return server_.pause(5ms);
    });
  });
  startServer();
  auto trust = trustServer();
  auto streaming = start(request("/forever"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !delegate_->chunks().empty(); }));
  // Started just before invalidating, so it may still be connecting; it must complete too.
  auto connecting = start(request("/hello"));
  std::atomic<bool> queueRan{false};
  // The counts below are read directly, with no run loop pumping needed after this call returns.
  session().invalidateAndWait();
  EXPECT_EQ(delegate_->completions(), 2);
  EXPECT_EQ(streaming->error()->code(), NSURLErrorCancelled);
  EXPECT_EQ(connecting->state(), URLSessionTaskState::Completed);
  EXPECT_EQ(delegate_.use_count(), 1) << "the session let go of its delegate";
  // The thread has ended: nothing posted to the queue runs any more.
  session().delegateQueue()->async([&] { queueRan = true; });
  // Gives the block posted to the ended queue 50 ms of loop time to run, and it must not run.
  RunLoop::main().runUntil([] { return false; }, 50ms);
  EXPECT_FALSE(queueRan.load());
}

}  // namespace
