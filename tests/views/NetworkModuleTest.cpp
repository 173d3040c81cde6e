// libcurl and OpenSSL's client are a module that the keyboard loads at its first request: a
// keyboard that starts and types has neither mapped, and a module that cannot be loaded fails the
// request in the failure panel, the keys still working, and a later request loads it.
// A program of its own, so that no earlier test has loaded the module.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "tests/views/OptionsTestSupport.h"

namespace {

using namespace options_test;

// Whether a file whose name holds `name` is mapped into this process.
bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash != std::string::npos && line.find(name, slash) != std::string::npos) return true;
  }
  return false;
}

class NetworkModuleTest : public KeyboardWithAssistantTest {
 protected:
  void TearDown() override {
    ::unsetenv("KB_URL_TRANSPORT_MODULE");
    KeyboardWithAssistantTest::TearDown();
  }
};

TEST_F(NetworkModuleTest, IsLoadedAtTheFirstRequestAndAMissingOneFailsThatRequest) {
  ASSERT_TRUE(mapped("libc.so")) << "/proc/self/maps cannot be read";
  startKeyboard("|");
  typeKeys("Hello there. ");
  EXPECT_EQ(host().documentText(), "Hello there. |");
  EXPECT_FALSE(mapped("libcurl")) << "libcurl is mapped before any request";
  EXPECT_FALSE(mapped("libkb_url_transport"));

  ::setenv("KB_URL_TRANSPORT_MODULE", "/nonexistent/libkb_url_transport.so", 1);
  ASSERT_TRUE(tapOption("Improve"));
  ASSERT_TRUE(loop().runUntil(
      [&] {
        return visible(*view().noTextView) &&
               textOf(view().lblNoTextMessage.get())
                       .rfind(KeyboardView::kRequestFailedMessage, 0) == 0;
      },
      10s))
      << "no failure panel";
  const std::string message = textOf(view().lblNoTextMessage.get());
  EXPECT_NE(message.find("\nThe keyboard's network module could not be loaded."), std::string::npos)
      << message;
  EXPECT_EQ(received(), 0u);
  EXPECT_FALSE(mapped("libcurl"));

  // Back to the keys, which still type; the next request finds the module.
  ::unsetenv("KB_URL_TRANSPORT_MODULE");
  ASSERT_TRUE(tap(*view().btnOpenKeyboard));
  typeKeys("Hi");
  EXPECT_EQ(host().documentText(), "Hello there. Hi|");
  ASSERT_TRUE(tapOption("Improve"));
  ASSERT_TRUE(awaitPrompt());
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));
  EXPECT_TRUE(mapped("libkb_url_transport"));
  EXPECT_TRUE(mapped("libcurl"));
}

}  // namespace
