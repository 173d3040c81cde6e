// dev-assistant: the local assistant service for demos and manual tests.
//
//   dev-assistant [--port N] [--cert-dir DIR] [--piece-size N] [--delay-ms N] [--burst-lines N]
//                 [--split-bytes N] [--split-delay-ms N] [--disconnect-after N] [--stall-after N]
//                 [--status N] [--invalid-utf8-line N] [--empty-lines] [--no-final-line-feed]
//
// Runs until interrupted (Ctrl-C or SIGTERM).

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/dev-assistant/DevAssistantServer.h"

namespace {

// Goes to stdout for --help, and to stderr after an argument error.
const char* kUsage =
    "usage: dev-assistant [--port N] [--cert-dir DIR] [--piece-size N] [--delay-ms N]\n"
    "                     [--burst-lines N] [--split-bytes N] [--split-delay-ms N]\n"
    "                     [--disconnect-after N] [--stall-after N] [--status N]\n"
    "                     [--invalid-utf8-line N] [--empty-lines] [--no-final-line-feed]\n"
    "Serves POST /chat over HTTPS on 127.0.0.1 (port 8443 unless given; 0 picks a free one).\n"
    "The answer's lines go out --burst-lines at a time in one write (1 unless given; 0: all at\n"
    "once), with --delay-ms between those writes.\n"
    "Each knob can also be given per request as a header: X-Dev-Piece-Size, X-Dev-Delay-Ms,\n"
    "X-Dev-Burst-Lines, X-Dev-Split-Bytes, X-Dev-Split-Delay-Ms, X-Dev-Disconnect-After,\n"
    "X-Dev-Stall-After, X-Dev-Status, X-Dev-Invalid-Utf8-Line, X-Dev-Empty-Lines,\n"
    "X-Dev-No-Final-Line-Feed.\n";

// Accepts only a whole string of decimal digits. For example, "12" gives 12, while "", "12x", "+5"
// and "-3" fail, along with values too big for long long. from_chars accepts a leading minus sign,
// so `out >= 0` is what rejects negative values.
bool number(const char* text, long long& out) {
  auto end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && p == end && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  DevAssistantOptions options;
  // Port 0 is allowed and lets the server pick a free port.
  options.port = 8443;
  options.delay = std::chrono::milliseconds(40);  // slow enough to watch the answer stream
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // These two flags take no value. Every other option, known or not, consumes the next argument.
    if (arg == "--empty-lines") {
      options.emptyLines = true;
      continue;
    }
    if (arg == "--no-final-line-feed") {
      options.omitFinalLineFeed = true;
      continue;
    }
    // A trailing option with nothing after it, such as a final "--port", ends the program with
    // exit status 2.
    if (i + 1 >= argc) {
      std::cerr << "dev-assistant: " << arg << " needs a value\n" << kUsage;
      return 2;
    }
    const char* value = argv[++i];
    if (arg == "--cert-dir") {
      options.certificateDirectory = value;
      continue;
    }
    // The value is checked as a number before the option name is matched, so "--cert-dir" is the
    // only option that takes text.
    long long n = 0;
    if (!number(value, n)) {
      std::cerr << "dev-assistant: " << arg << " takes a whole number, not '" << value << "'\n";
      return 2;
    }
    // The range checks are part of each condition. "--port 70000" or "--status 42" therefore fall
    // through to the unknown-or-out-of-range message, like an unknown option.
    if (arg == "--port" && n <= 65535) {
      options.port = static_cast<int>(n);
    } else if (arg == "--piece-size") {
      options.pieceSize = static_cast<std::size_t>(n);
    } else if (arg == "--delay-ms") {
      options.delay = std::chrono::milliseconds(n);
    } else if (arg == "--burst-lines") {
      options.burstLines = static_cast<std::size_t>(n);
    } else if (arg == "--split-bytes") {
      options.splitBytes = static_cast<std::size_t>(n);
    } else if (arg == "--split-delay-ms") {
      options.splitDelay = std::chrono::milliseconds(n);
    } else if (arg == "--disconnect-after") {
      options.disconnectAfter = static_cast<std::size_t>(n);
    } else if (arg == "--stall-after") {
      options.stallAfter = static_cast<std::size_t>(n);
    } else if (arg == "--status" && n >= 100 && n <= 599) {
      options.status = static_cast<int>(n);
    } else if (arg == "--invalid-utf8-line") {
      options.invalidUtf8Line = static_cast<std::size_t>(n);
    } else {
      std::cerr << "dev-assistant: unknown or out-of-range option " << arg << " " << value << "\n"
                << kUsage;
      return 2;
    }
  }

  // Wait for the stop signal on this thread; the server's threads must not take it.
  sigset_t stopSignals;
  // The mask is set before the server starts any threads, and new threads inherit it. Only the
  // sigwait below then receives SIGINT and SIGTERM.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, writing to a client that has closed its connection returns an error
  // instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  DevAssistantServer server(options);
  std::string error;
  if (!server.start(error)) {
    std::cerr << "dev-assistant: " << error << "\n";
    return 1;
  }
  std::cout << "dev-assistant: listening on " << server.chatUrl() << "\n"
            << "dev-assistant: certificate " << server.certificatePath().string() << "\n"
            << "dev-assistant: clients use\n"
            << "  export ASSISTANT_SERVICE_HOST=" << server.hostAndPort() << "\n"
            << "  export SSL_CERT_FILE=" << server.certificatePath().string() << "\n"
            << std::flush;
  int received = 0;
  // Blocks until SIGINT or SIGTERM arrives; which one it was is not used.
  sigwait(&stopSignals, &received);
  std::cout << "dev-assistant: stopping\n" << std::flush;
  server.stop();
  return 0;
}
