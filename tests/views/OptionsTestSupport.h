#pragma once

// The real keyboard, started by the host, talking to the local assistant service that the test
// process runs on 127.0.0.1. Time is the run loop's manual clock; network waits are real-time
// waits for the pieces that the service streams.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apps/driver/KeyboardDriver.h"
#include "assistant/ApiManager.h"
#include "controller/KeyboardViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/host/Host.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/support/TestSupport.h"
#include "tools/dev-assistant/DevAssistantAnswer.h"
#include "tools/dev-assistant/DevAssistantServer.h"
#include "views/KeyboardView.h"

namespace options_test {

using namespace std::chrono_literals;

using ::makeTemporaryDirectory;

// The process's assistant service, started before the keyboard's client is first made: the
// client takes its endpoint (ASSISTANT_SERVICE_HOST) once, and the transfers trust the service's
// own certificate (SSL_CERT_FILE).
class AssistantService {
 public:
  static AssistantService& shared() {
    static AssistantService* service = new AssistantService();
    return *service;
  }

  DevAssistantServer& server() { return server_; }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Back to plain answers: pieces of 8 characters, no delay, none held.
  void resetOptions() {
    releaseHeldAnswers();
    DevAssistantOptions options = server_.options();
    options.pieceSize = 8;
    options.delay = 0ms;
    options.disconnectAfter.reset();
    options.beforeLine = nullptr;
    server_.setOptions(options);
  }
  // Answers nothing: the connection drops before any line (a held connection would tie up a
  // server thread for minutes).
  void setSilent() {
    DevAssistantOptions options = server_.options();
    options.disconnectAfter = 0;
    server_.setOptions(options);
  }
  void setPacing(std::size_t pieceSize, std::chrono::milliseconds delay) {
    DevAssistantOptions options = server_.options();
    options.pieceSize = pieceSize;
    options.delay = delay;
    server_.setOptions(options);
  }
  // From now on every answer waits, before its first line, until releaseHeldAnswers(): what
  // the keyboard shows before a piece arrives does not depend on how fast the network is.
  void holdAnswers() {
    auto gate = std::make_shared<Gate>();
    {
      std::lock_guard lock(mutex_);
      gate_ = gate;
    }
    DevAssistantOptions options = server_.options();
    options.beforeLine = [gate](std::size_t line) { gate->pass(line); };
    server_.setOptions(options);
  }
  // Lets the held answers go on, up to `lines` lines of each (all of them by default).
  void releaseHeldAnswers(std::size_t lines = std::numeric_limits<std::size_t>::max()) {
    std::shared_ptr<Gate> gate;
    {
      std::lock_guard lock(mutex_);
      gate = gate_;
    }
    if (gate) gate->allow(lines);
  }

  // The client's diagnostic lines: the body of every request is logged as it is sent, so the
  // count of bodies is the count of requests the keyboard made.
  std::size_t sentCount() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  // The pieces the client has read off the wire, of any request.
  std::size_t extractedCount() const {
    std::lock_guard lock(mutex_);
    return extracted_;
  }

 private:
  AssistantService() {
    DevAssistantOptions options;
    options.certificateDirectory = certificates_->path();
    server_.setOptions(options);
    // Stopped when the tests end, before any exit handler runs: a connection the last test left
    // open would otherwise meet an OpenSSL that has torn itself down, or the server library's
    // own statics (made by its threads, after any handler of ours was registered) destroyed.
    // Its certificate's folder goes with it.
    struct StopAtTheEnd : ::testing::EmptyTestEventListener {
      explicit StopAtTheEnd(AssistantService& service) : service(service) {}
      void OnTestProgramEnd(const ::testing::UnitTest&) override {
        service.releaseHeldAnswers();
        // The client's transfer thread before the process ends: one still setting up a transfer
        // (loading the network module, initialising libcurl) meanwhile would crash it.
        if (auto client = ApiManager::shared(); client && client->session())
          client->session()->invalidateAndWait();
        service.server_.stop();
        service.certificates_.reset();
      }
      AssistantService& service;
    };
    ::testing::UnitTest::GetInstance()->listeners().Append(new StopAtTheEnd(*this));
    if (!server_.start(error_)) return;
    ::setenv("SSL_CERT_FILE", server_.certificatePath().c_str(), 1);
    ::setenv("ASSISTANT_SERVICE_HOST", server_.hostAndPort().c_str(), 1);
    auto client = ApiManager::shared();
    if (client->apiUrl() != server_.chatUrl()) {
      error_ = "the assistant client was made before the service started; it talks to " +
               client->apiUrl();
      return;
    }
    client->setLogSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      if (line.rfind("{\"userConversation\"", 0) == 0) ++sent_;
      if (line.rfind("Extracted content: ", 0) == 0) ++extracted_;
    });
  }

  class Gate {
   public:
    void allow(std::size_t lines) {
      {
        std::lock_guard lock(mutex_);
        allowed_ = std::max(allowed_, lines);
      }
      changed_.notify_all();
    }
    // On a server thread. A test that never lets the line go holds the thread a minute at most.
    void pass(std::size_t line) {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::minutes(1), [&] { return line < allowed_; });
    }

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t allowed_ = 0;
  };

  std::unique_ptr<TemporaryDirectory> certificates_ =
      std::make_unique<TemporaryDirectory>("kb-options-cert-");
  DevAssistantServer server_;
  std::string error_;
  mutable std::mutex mutex_;
  std::size_t sent_ = 0;
  std::size_t extracted_ = 0;
  std::shared_ptr<Gate> gate_;
};

// Trusts a test service's certificate while the object lives, then what was trusted before.
class ScopedTrust {
 public:
  explicit ScopedTrust(const std::filesystem::path& certificate) {
    if (const char* old = ::getenv("SSL_CERT_FILE")) old_ = old;
    ::setenv("SSL_CERT_FILE", certificate.c_str(), 1);
  }
  ~ScopedTrust() { ::setenv("SSL_CERT_FILE", old_.c_str(), 1); }
  ScopedTrust(const ScopedTrust&) = delete;
  ScopedTrust& operator=(const ScopedTrust&) = delete;

 private:
  std::string old_;
};

// Settings of one test in a folder of their own.
using DefaultsDirectory = SettingsFolder;

// What the service received: the one user message of the latest request.
struct ReceivedPrompt {
  bool wellFormed = false;
  std::string content;
  std::string problem;
};

inline ReceivedPrompt parseRequestBody(const std::string& body) {
  ReceivedPrompt out;
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object() || json.size() != 1 ||
      !json.contains("userConversation") || !json["userConversation"].is_array()) {
    out.problem = "not a conversation: " + body;
    return out;
  }
  const auto& conversation = json["userConversation"];
  if (conversation.size() != 1) {
    out.problem = "not exactly one message: " + body;
    return out;
  }
  const auto& message = conversation[0];
  if (!message.is_object() || message.size() != 2 || message.value("role", "") != "user" ||
      !message.contains("content") || !message["content"].is_string()) {
    out.problem = "not one user message with a content: " + body;
    return out;
  }
  out.wellFormed = true;
  out.content = message["content"].get<std::string>();
  return out;
}

// The real keyboard in the host, with the service's answers on the manual clock.
class KeyboardWithAssistantTest : public ManualClockTest {
 public:
  void SetUp() override {
    ManualClockTest::SetUp();
    defaults_ = std::make_unique<DefaultsDirectory>();
    service_ = &AssistantService::shared();
    ASSERT_TRUE(service_->ok()) << service_->error();
    service_->resetOptions();
    UIPasteboard::generalPasteboard()->setString(std::nullopt);
    receivedBefore_ = server().requestCount();
    sentBefore_ = service_->sentCount();
  }

  void TearDown() override {
    // A client of the test's own is held by its session (its delegate) until the session is let
    // go of; the shared one lives as long as the process.
    std::shared_ptr<ApiManager> own;
    if (controller_ && controller_->apiManager != ApiManager::shared())
      own = controller_->apiManager;
    // The answer under way, if any, has nowhere left to go.
    if (service_) service_->releaseHeldAnswers();
    driver_.reset();
    host_.reset();
    ManualClockTest::TearDown();
    if (own && own->session()) own->session()->invalidateAndCancel();
    defaults_.reset();
  }

  DevAssistantServer& server() { return service_->server(); }
  AssistantService& service() { return *service_; }

  // Starts the keyboard on a document "before|after" (390 x 844, keyboard 300 high).
  void startKeyboard(const std::string& document, bool emptyContextIsAbsent = true) {
    Host::Settings settings;
    settings.document = document;
    host_ = std::make_unique<Host>(settings);
    host_->proxy()->emptyContextIsAbsent = emptyContextIsAbsent;
    ASSERT_EQ(host_->start(), "");
    driver_ = std::make_unique<KeyboardDriver>(*host_);
    controller_ = std::dynamic_pointer_cast<KeyboardViewController>(host_->controller());
    ASSERT_TRUE(controller_);
    ASSERT_TRUE(controller_->keyboardView);
  }

  Host& host() { return *host_; }
  KeyboardViewController& controller() { return *controller_; }
  KeyboardView& view() { return *controller_->keyboardView; }

  // --- Finding and tapping what is on screen, as a person would ---

  KeyboardDriver& driver() { return *driver_; }

  static std::optional<std::string> titleOf(const UIView& cell) {
    return KeyboardDriver::titleOf(cell);
  }

  // The titles of all the list's cells, in item order, scrolling through the list.
  std::vector<std::string> cellTitles(UICollectionView& list) {
    host().layout();
    std::vector<std::string> titles;
    const long count = list.numberOfItemsInSection(0);
    for (long i = 0; i < count; ++i) {
      list.scrollToItemAtIndexPath(NSIndexPath(i, 0));
      host().layout();
      auto cell = list.cellForItemAtIndexPath(NSIndexPath(i, 0));
      titles.push_back(cell ? titleOf(*cell).value_or("") : "<no cell>");
    }
    if (count > 0) list.scrollToItemAtIndexPath(NSIndexPath(0, 0));
    host().layout();
    return titles;
  }

  UIViewPtr cellWithTitle(const UICollectionView& list, const std::string& title) {
    host().layout();
    return driver().cellTitled(title, &list);
  }

  // Taps the list's cell that reads `title`, swiping the list to it when needed.
  bool tapCell(const UICollectionView& list, const std::string& title) {
    return succeeded(driver().option(title, &list));
  }

  bool tapOption(const std::string& title) { return succeeded(driver().option(title)); }

  bool tap(const UIView& view) {
    host().layout();
    if (!host().isOnScreen(view)) {
      ADD_FAILURE() << view.classInfo().name() << " is not on screen";
      return false;
    }
    return host().tapView(view);
  }

  // Taps the key whose title is `key` in either case, or the key of that kind ("space").
  bool tapKey(const std::string& key) { return succeeded(driver().press(key)); }

  void typeKeys(const std::string& text) { succeeded(driver().type(text)); }

  static bool succeeded(const std::string& error) {
    if (!error.empty()) ADD_FAILURE() << error;
    return error.empty();
  }

  bool visible(const UIView& view) {
    host().layout();
    return host().isOnScreen(view);
  }

  // --- Requests ---

  std::size_t received() const { return service_->server().requestCount() - receivedBefore_; }
  std::size_t sent() const { return service_->sentCount() - sentBefore_; }

  // Waits until the service has received `count` requests of this test, then gives the
  // prompt of the latest.
  std::optional<std::string> awaitPrompt(std::size_t count = 1) {
    if (!loop().runUntil([&] { return received() >= count; }, 10s)) {
      ADD_FAILURE() << "the service received " << received() << " requests, not " << count;
      return std::nullopt;
    }
    auto parsed = parseRequestBody(server().lastRequestBody());
    if (!parsed.wellFormed) {
      ADD_FAILURE() << parsed.problem;
      return std::nullopt;
    }
    EXPECT_EQ(server().lastContentType(), "application/json");
    return parsed.content;
  }

  // Runs until `text()` reads `expected`, recording every text it read on the way (one entry
  // per change). False when the wait timed out.
  bool awaitText(const std::function<std::string()>& text, const std::string& expected,
                 std::vector<std::string>* seen = nullptr,
                 std::chrono::milliseconds timeout = 10s) {
    std::vector<std::string> local;
    auto& record = seen ? *seen : local;
    bool done = loop().runUntil(
        [&] {
          std::string now = text();
          if (record.empty() || record.back() != now) record.push_back(now);
          return now == expected;
        },
        timeout);
    host().layout();
    if (!done) ADD_FAILURE() << "still '" << text() << "', waiting for '" << expected << "'";
    return done;
  }

  // Runs until the request under way has ended with a whole answer: `apply` is offered.
  bool awaitApplyOffered(const UIButton& apply) {
    bool done = loop().runUntil([&] { return apply.isEnabled(); }, 10s);
    host().layout();
    if (!done) ADD_FAILURE() << "the answer's Apply is still withheld";
    return done;
  }
  // The translate panel's request has ended: its spinner stopped and its button is back.
  bool awaitTranslationEnded() {
    bool done = loop().runUntil(
        [&] {
          return !view().translateActivityIndicator->isAnimating() &&
                 !view().btnTranslateOrApply->isHidden();
        },
        10s);
    host().layout();
    if (!done) ADD_FAILURE() << "the translation has not ended";
    return done;
  }

  static std::string textOf(const std::shared_ptr<UITextView>& textView) {
    return textView->text();
  }
  static std::string textOf(const std::shared_ptr<UITextField>& field) {
    return field->text().value_or("");
  }
  static std::string textOf(const std::shared_ptr<UILabel>& label) {
    return label->text().value_or("");
  }

  // The service's answer to a prompt.
  static std::string answerTo(const std::string& prompt) {
    return DevAssistantAnswer::answerFor(prompt);
  }

  std::unique_ptr<DefaultsDirectory> defaults_;
  AssistantService* service_ = nullptr;
  std::unique_ptr<Host> host_;
  std::unique_ptr<KeyboardDriver> driver_;
  std::shared_ptr<KeyboardViewController> controller_;
  std::size_t receivedBefore_ = 0;
  std::size_t sentBefore_ = 0;
};

// Every text read on the way to an answer was a beginning of it, and it came in more than one
// piece.
inline ::testing::AssertionResult grewPieceByPiece(const std::vector<std::string>& seen,
                                                   const std::string& answer) {
  std::vector<std::string> shown;
  for (const auto& s : seen) {
    if (!s.empty()) shown.push_back(s);
  }
  if (shown.empty() || shown.back() != answer) {
    return ::testing::AssertionFailure() << "the answer never showed whole";
  }
  for (const auto& s : shown) {
    if (answer.compare(0, s.size(), s) != 0) {
      return ::testing::AssertionFailure() << "'" << s << "' does not begin '" << answer << "'";
    }
  }
  if (shown.size() < 2) return ::testing::AssertionFailure() << "the answer came in one piece";
  return ::testing::AssertionSuccess();
}

}  // namespace options_test
