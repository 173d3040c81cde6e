// Peak resident memory of the keyboard while a 100 MB answer stream arrives: the real keyboard,
// started by a host on the steady clock, opens the improve panel and the service streams 400,000
// lines of 250 bytes each. Two streams: one whose text (800 kB, pieces of 2 bytes) fits in the
// longest answer the keyboard takes, read whole; and one of 3.2 MB of text (pieces of 8 bytes),
// which ends at that limit. The service runs in a process of its own, forked before anything
// else, so only the keyboard's memory is measured.
//
//   bench_stream_memory [--only whole|capped]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "apps/driver/KeyboardDriver.h"
#include "assistant/ApiManager.h"
#include "bench/BenchSupport.h"
#include "controller/KeyboardControllerClasses.h"
#include "platform/foundation/RunLoop.h"
#include "platform/host/Host.h"
#include "platform/uikit/UITextView.h"
#include "tools/dev-assistant/DevCertificate.h"
#include "views/KeyboardView.h"

namespace {

constexpr std::size_t kLines = 400000;
constexpr std::size_t kLineBytes = 250;

int fail(const std::string& message) {
  std::cerr << "bench_stream_memory: " << message << "\n";
  return 1;
}

// One line of the stream carrying `piece`, padded to kLineBytes with its id.
std::string lineOf(const std::string& piece, std::size_t n) {
  std::string head = R"({"id":"chunk-)" + std::to_string(n) + "-";
  std::string tail = R"(","object":"chat.completion.chunk","created":1,"model":"bench",)"
                     R"("choices":[{"index":0,"delta":{"content":")" +
                     piece + "\"}}]}\n";
  std::string pad(
      kLineBytes > head.size() + tail.size() ? kLineBytes - head.size() - tail.size() : 0, 'x');
  return head + pad + tail;
}

// Runs the service in this (forked) process: answers every POST /chat with the stream. Writes
// the port to `portFd`, then serves until killed.
[[noreturn]] void serve(const std::filesystem::path& certDir, std::size_t pieceBytes, int portFd) {
  std::string error;
  auto cert = DevCertificate::create(certDir, {"localhost"}, {"127.0.0.1"}, error);
  if (!cert) ::_exit(3);
  httplib::SSLServer server(cert->certificatePath().c_str(), cert->keyPath().c_str());
  const std::string piece(pieceBytes, 'w');
  server.Post("/chat", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/x-ndjson",
        [&, n = std::size_t(0)](std::size_t, httplib::DataSink& sink) mutable {
          std::string batch;
          for (int i = 0; i < 64 && n < kLines; ++i, ++n) batch += lineOf(piece, n);
          if (!batch.empty() && !sink.write(batch.data(), batch.size())) return false;
          if (n >= kLines) sink.done();
          return true;
        });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) ::_exit(4);
  if (::write(portFd, &port, sizeof port) != sizeof port) ::_exit(5);
  ::close(portFd);
  server.listen_after_bind();
  ::_exit(0);
}

// Streams one answer into the improve panel; prints the figure. Runs in a process of its own.
int scenario(const std::string& name, std::size_t pieceBytes) {
  BenchScratchDirectory scratch("kb-bench-stream-memory");
  int fds[2];
  if (::pipe(fds) != 0) return fail("no pipe");
  pid_t server = ::fork();
  if (server < 0) return fail("cannot fork the service");
  if (server == 0) {
    ::close(fds[0]);
    serve(scratch.path() / "cert", pieceBytes, fds[1]);
  }
  ::close(fds[1]);
  int port = 0;
  if (::read(fds[0], &port, sizeof port) != sizeof port) return fail("the service did not start");
  ::close(fds[0]);
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } stop{server};

  ::setenv("ASSISTANT_SERVICE_HOST", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
  ::setenv("SSL_CERT_FILE", (scratch.path() / "cert" / DevCertificate::kCertificateFile).c_str(),
           1);
  ::setenv("KEYBOARD_DEFAULTS_DIR", (scratch.path() / "defaults").c_str(), 1);
  registerKeyboardControllerClasses();
  Host host;
  if (auto failure = host.start(); !failure.empty()) return fail(failure);
  KeyboardDriver driver(host);
  auto keyboardView = driver.keyboardView();
  if (!keyboardView) return fail("the principal class is no keyboard");
  KeyboardView& view = *keyboardView;
  const long atStart = peakResidentKilobytes();

  host.setDocument("a text to improve|");
  view.startImprove();
  auto& result = *view.resultTextView;
  // Until the text has not grown for a second (the answer is whole, or ended at the limit).
  const auto started = std::chrono::steady_clock::now();
  SettleOptions settle;
  settle.limit = 5 * 60;
  settle.realTime = true;
  driver.awaitSettled([&] { return result.text().size(); }, [](std::size_t n) { return n > 0; },
                      settle);
  const std::size_t last = result.text().size();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (last == 0) return fail(name + ": no answer arrived");
  std::printf("stream_100mb_%s_text_bytes: %zu bytes\n", name.c_str(), last);
  std::printf("stream_100mb_%s_seconds: %.1f s\n", name.c_str(), seconds);
  std::printf("stream_100mb_%s_rss_at_start: %.1f MB\n", name.c_str(), atStart / 1024.0);
  std::printf("stream_100mb_%s_peak_rss: %.1f MB\n", name.c_str(),
              peakResidentKilobytes() / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only = argc == 3 && std::string(argv[1]) == "--only" ? argv[2] : "";
  if (!only.empty() && (only == "whole" || only == "capped")) {
    const int status = scenario(only, only == "whole" ? 2 : 8);
    ApiManager::invalidateSharedSession();
    return status;
  }
  if (!only.empty() || argc != 1) return fail("usage: bench_stream_memory [--only whole|capped]");
  // Each stream in a fresh process, so that one peak does not hide the other.
  int status = 0;
  for (const char* name : {"whole", "capped"}) {
    auto r = ChildProcess::run({argv[0], "--only", name}, ChildProcess::Options{});
    std::fputs(r.out.c_str(), stdout);
    if (r.status != 0) status = 1;
  }
  return status;
}
