// keyboard-cli against the local assistant service: an option, its answer awaited, applied,
// and the document printed.

#include <gtest/gtest.h>
#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/views/OptionsTestSupport.h"
#include "tools/dev-assistant/DevAssistantServer.h"

namespace {

// Runs the keyboard CLI as a child process against a local assistant server in a temporary folder.
// The script picks Improve, waits on resultTextView with the argument 10, then taps the apply
// button.
TEST(OptionRequestsCliTest, ImprovesTheTextBeforeTheCursorThroughTheService) {
  TemporaryDirectory folder("kb-options-cli-");
  const auto& dir = folder.path();
  DevAssistantOptions options;
  options.certificateDirectory = dir / "cert";
  DevAssistantServer server(options);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;

  ChildProcess::Options child;
  // The child trusts the server's own certificate, reaches it at its host and port, and keeps its
  // defaults inside the temporary folder.
  child.environment = {{"SSL_CERT_FILE", server.certificatePath().string()},
                       {"ASSISTANT_SERVICE_HOST", server.hostAndPort()},
                       {"KEYBOARD_DEFAULTS_DIR", (dir / "defaults").string()}};
  const auto r =
      ChildProcess::run({KB_KEYBOARD_CLI, "run", "--document", "this is  a test|", "-e",
                         "option Improve; await-text resultTextView 10; tap btnApplyResult"},
                        child);
  EXPECT_EQ(r.status, 0) << r.out;
  // The capital and the single space show the answer replaced the text before the cursor, and the
  // cursor stays at the end.
  EXPECT_NE(r.out.find("\ndocument: This is a test|\n"), std::string::npos) << r.out;
  EXPECT_EQ(server.requestCount(), 1u);

  server.stop();
}

}  // namespace
