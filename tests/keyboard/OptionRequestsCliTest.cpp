// keyboard-cli against the local assistant service: an option, its answer awaited, applied,
// and the document printed.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <string>

#include "tests/views/OptionsTestSupport.h"
#include "tools/dev-assistant/DevAssistantServer.h"

namespace {

using options_test::makeTemporaryDirectory;

struct CommandRun {
  int status = -1;
  std::string out;
};

// Runs a shell command line and collects what it prints.
CommandRun run(const std::string& command) {
  CommandRun r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    r.out.append(buffer.data(), n);
  int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(OptionRequestsCliTest, ImprovesTheTextBeforeTheCursorThroughTheService) {
  const auto dir = makeTemporaryDirectory("kb-options-cli-");
  DevAssistantOptions options;
  options.certificateDirectory = dir / "cert";
  DevAssistantServer server(options);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;

  const std::string command =
      "SSL_CERT_FILE='" + server.certificatePath().string() +
      "' ASSISTANT_SERVICE_HOST=" + server.hostAndPort() + " KEYBOARD_DEFAULTS_DIR='" +
      (dir / "defaults").string() + "' '" + KB_KEYBOARD_CLI +
      "' run --document 'this is  a test|' -e 'option Improve; await-text " +
      "resultTextView 10; tap btnApplyResult'";
  CommandRun r = run(command);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\ndocument: This is a test|\n"), std::string::npos) << r.out;
  EXPECT_EQ(server.requestCount(), 1u);

  server.stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
