// kb_chat_client URL: sends one chat request to URL (trusting $SSL_CERT_FILE) and prints what
// came of it, so that a test can read the client's own peak memory from its resource use.
//   text bytes: N
//   finished | error: <description>

#include <cstdio>
#include <optional>
#include <string>

#include "assistant/ApiManager.h"
#include "platform/foundation/RunLoop.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kb_chat_client URL\n");
    return 2;
  }
  RunLoop& loop = RunLoop::main();
  auto api = ApiManager::makeWithApiUrl(argv[1]);
  api->setLogSink([](const std::string&) {});
  std::size_t textBytes = 0;
  bool finished = false;
  std::optional<NSError> failure;
  api->sendChat(
      {Message("user", "x")},
      [&](std::optional<Message> m) {
        if (m && m->content()) textBytes += m->content()->size();
      },
      [&](const std::optional<NSError>& error) {
        finished = true;
        failure = error;
      });
  loop.runUntil([&] { return finished; }, std::chrono::seconds(120));
  std::printf("text bytes: %zu\n", textBytes);
  if (!finished) {
    std::printf("error: no end within 120 s\n");
  } else if (failure) {
    std::printf("error: %s\n", failure->description().c_str());
  } else {
    std::printf("finished\n");
  }
  api->invalidateSession();
  return 0;
}
