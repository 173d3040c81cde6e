// How the assistant's answers end, through the real keyboard in the host: Apply and Copy are
// offered for a whole answer only and never destroy text; one panel is on screen, the one tapped
// last; every request ends in its panel (whole, failed, cancelled or replaced); Cancel and Try
// again; what the user typed survives; the delayed no-text panel gives way to a later option;
// the reply panel opens compact; a dropped keyboard is freed with its request.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "keyboard/TextCase.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UIColor.h"
#include "tests/assistant/RawTlsService.h"
#include "tests/foundation/URLSessionTestServer.h"
#include "tests/support/TestSupport.h"
#include "tests/views/OptionsTestSupport.h"
#include "views/AccessoryOptionsCollectionViewCell.h"

namespace {

using namespace options_test;

// Suffix the keyboard appends to the improve, spell check, paraphrase and continue prompts; the
// expected prompts are built from it, so it has to match the keyboard's wording character for
// character.
const std::string kTail =
    " and only return the correct text with out adding any adittional text or \".";
// The same suffix in the form used for the reply and write prompts.
const std::string kReplyTail =
    " and only return the correct response text with out adding any adittional text or \".";

// Wraps a piece of text as one streamed chunk: a JSON object whose choices[0].delta.content holds
// the text, followed by a newline, so joined lines make an NDJSON body. line("Truncated? ") +
// line("More.") is read by the client as "Truncated? More.".
std::string line(const std::string& content) {
  nlohmann::json j = {{"choices", {{{"index", 0}, {"delta", {{"content", content}}}}}}};
  return j.dump() + "\n";
}

// A service that answers every request the same way, trusted while the object lives.
class ScriptedService {
 public:
  // Registers a POST /chat handler that answers with the given status, the optional Location
  // header and the body (no content when the body is empty), then starts the server and trusts its
  // certificate. The handler captures by value, so it never refers to the constructor's arguments
  // after they are gone.
  ScriptedService(int status, std::string body, std::optional<std::string> location = {}) {
    server_.server().Post("/chat", [=](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      if (location) response.set_header("Location", *location);
      if (!body.empty()) response.set_content(body, "application/x-ndjson");
    });
    server_.start();
    trust_.emplace(server_.certificatePath());
  }
  // Undoes the constructor in reverse order: trust goes first, then the server stops.
  ~ScriptedService() {
    trust_.reset();
    server_.stop();
  }
  std::string chatUrl() const { return server_.url("/chat"); }

 private:
  URLSessionTestServer server_;
  // Optional, so trust can be made once the server has a certificate path and be released before
  // the server stops.
  std::optional<ScopedTrust> trust_;
};

// A service that sends the start of an answer, with neither a length nor chunks, and then
// closes the connection without TLS close_notify: an answer cut off, as a proxy or a dropped
// network leaves it. Trusted while the object lives.
class CutOffService {
 public:
  static constexpr const char* kTextSoFar = "Truncated? More.";
  // Sends the status line and headers with neither Content-Length nor chunked encoding, so only
  // the end of the connection can end the body; the two lines go out, and cutOff runs only if the
  // send succeeded.
  CutOffService()
      : service_([](RawTlsService::Connection& c) {
          if (c.send("HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\n\r\n" +
                     line("Truncated? ") + line("More.")))
            c.cutOff();
        }) {
    trust_.emplace(service_.certificatePath());
  }
  ~CutOffService() {
    trust_.reset();
    service_.stop();
  }
  std::string chatUrl() const { return service_.chatUrl(); }
  // Counts the connections the raw service took; the tests expect 1, so a cut-off answer is never
  // sent again on its own.
  int requests() const { return service_.requests(); }

 private:
  RawTlsService service_;
  std::optional<ScopedTrust> trust_;
};

// A service that sends its headers and then nothing, until the object goes.
class StalledService {
 public:
  StalledService() {
    // Counts the request, then serves a chunked body whose provider writes nothing: each call
    // pauses 20 ms and keeps the stream open while the pause succeeds and the sink stays writable,
    // so the answer stalls after its headers.
    server_.server().Post("/chat", [this](const httplib::Request&, httplib::Response& response) {
      ++requests_;
      response.set_chunked_content_provider(
          "application/x-ndjson", [this](std::size_t, httplib::DataSink& sink) {
            return server_.pause(std::chrono::milliseconds(20)) && sink.is_writable();
          });
    });
    server_.start();
    trust_.emplace(server_.certificatePath());
  }
  ~StalledService() {
    trust_.reset();
    server_.stop();
  }
  std::string chatUrl() const { return server_.url("/chat"); }
  std::size_t requests() const { return requests_.load(); }

 private:
  URLSessionTestServer server_;
  std::optional<ScopedTrust> trust_;
  // Atomic because the handler increments it on a server thread while the test reads it on its
  // own.
  std::atomic<std::size_t> requests_{0};
};

class AssistantAnswersTest : public KeyboardWithAssistantTest {
 public:
  // The base tear-down runs first; the client this fixture made is then invalidated, if it has a
  // session, and released.
  void TearDown() override {
    // The test's own clients go before the keyboard that holds them.
    KeyboardWithAssistantTest::TearDown();
    if (client_ && client_->session()) client_->session()->invalidateAndCancel();
    client_.reset();
  }

  // The keyboard talks to `url` from now on; its diagnostic lines are kept.
  void useService(const std::string& url) {
    // A session keeps its delegate until it is invalidated: let the one replaced go.
    if (client_ && client_->session()) client_->session()->invalidateAndCancel();
    // Each call makes a new client. Its log lines are collected under logMutex_, the same lock
    // errorLines takes to read them.
    client_ = ApiManager::makeWithApiUrl(url);
    client_->setLogSink([this](const std::string& l) {
      std::lock_guard lock(logMutex_);
      log_.push_back(l);
    });
    // From here on the controller sends every request through this client.
    controller().apiManager = client_;
  }
  // Keeps only the lines that begin with "Error: "; rfind from position 0 is a prefix test.
  std::vector<std::string> errorLines() {
    std::lock_guard lock(logMutex_);
    std::vector<std::string> errors;
    for (const auto& l : log_) {
      if (l.rfind("Error: ", 0) == 0) errors.push_back(l);
    }
    return errors;
  }

  // True only when the no-text panel is visible, its title matches exactly, and its message begins
  // with the request-failed text.
  bool failureShows(const std::string& title) {
    return visible(*view().noTextView) && textOf(view().lblTitleNoTextView.get()) == title &&
           textOf(view().lblNoTextMessage.get()).rfind(KeyboardView::kRequestFailedMessage, 0) == 0;
  }
  // The failure panel's second line: why the request failed.
  std::string failureCause() {
    // The message is the request-failed text, a newline, then the cause; everything after the
    // first newline is returned, or "" when there is none. For example, "…\nThe answer was cut
    // off." gives "The answer was cut off.".
    const std::string message = textOf(view().lblNoTextMessage.get());
    const auto newline = message.find('\n');
    return newline == std::string::npos ? "" : message.substr(newline + 1);
  }
  bool awaitFailure(const std::string& title) {
    // Runs the loop for up to 10 s, then lays out the host either way so later visibility checks
    // see current frames. A panel that never shows is recorded as a non-fatal failure naming the
    // title, and callers assert on the result.
    bool shown = loop().runUntil([&] { return failureShows(title); }, 10s);
    host().layout();
    if (!shown) ADD_FAILURE() << "no failure panel '" << title << "'";
    return shown;
  }
  // The generating overlay is hidden and its spinner has stopped.
  bool overlayGone() {
    return !visible(*view().generatingTextView) && !view().activityIndicator->isAnimating();
  }
  // Back to the keys through the failure panel, and a key types into the document.
  void backToTheKeysAndType(const std::string& documentAfter) {
    // The panel's open-keyboard button has to hide the panel and bring back the keys. A typed "k"
    // then has to reach the document within 0.1 s; the document is compared lowercased, so the
    // letter's case does not matter.
    ASSERT_TRUE(tap(*view().btnOpenKeyboard));
    EXPECT_FALSE(visible(*view().noTextView));
    EXPECT_TRUE(visible(*view().keyboardView));
    ASSERT_TRUE(tapKey("k"));
    host().runFor(0.1);
    EXPECT_EQ(lowercased(host().documentText()), documentAfter);
  }

  // The panels on screen, by option.
  std::vector<AnswerOption> panelsShown() {
    // Lays out first so isShown reflects the current state, then checks all eight options in a
    // fixed order; the result is ordered, and empty when no panel is up.
    host().layout();
    std::vector<AnswerOption> shown;
    for (AnswerOption option :
         {AnswerOption::improve, AnswerOption::spellCheck, AnswerOption::paraphrase,
          AnswerOption::continueText, AnswerOption::askAI, AnswerOption::write, AnswerOption::reply,
          AnswerOption::translate}) {
      if (view().answerPanel(option).isShown()) shown.push_back(option);
    }
    return shown;
  }
  void screenshot(const std::string& name) {
    // Writes options-<name>.png into KB_ARTIFACTS_DIR; a screenshot that fails is a non-fatal
    // failure that names the path.
    const auto path = std::filesystem::path(KB_ARTIFACTS_DIR) / ("options-" + name + ".png");
    EXPECT_TRUE(host().screenshot(path.string())) << path;
  }
  // Types `text` into the translate field and asks for its translation; gives the field's text.
  std::string translate(const std::string& text) {
    // Returns the text the field holds after the keys were typed, which later checks compare with,
    // and not the argument itself.
    EXPECT_TRUE(tapOption("Translate"));
    EXPECT_TRUE(tap(*view().translateTextField));
    typeKeys(text);
    const std::string typed = textOf(view().translateTextField.get());
    EXPECT_TRUE(tap(*view().btnTranslateOrApply));
    return typed;
  }

  // Null until useService is called; TearDown invalidates its session before releasing it.
  std::shared_ptr<ApiManager> client_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

// --- Apply only for a whole answer ---

struct PanelCase {
  const char* name;
  std::string document;
  // Whatever starts the request for this panel: an option tap, a suggestion cell, or the panel's
  // own button.
  std::function<void(AssistantAnswersTest&)> open;
  // The answer's view, and its Apply.
  std::function<std::string(AssistantAnswersTest&)> shown;
  std::function<UIButton&(AssistantAnswersTest&)> apply;
  // The exact request text the keyboard must send for this case.
  std::string prompt;
  // The document after Apply, with ANSWER for the answer.
  std::string after;
  // Picks the panel for answerPanel, panelsShown and answerViewOf.
  AnswerOption option;
};

// gtest prints a parameter with this, so failures name the case and not its raw bytes.
void PrintTo(const PanelCase& c, std::ostream* out) {
  *out << c.name;
}

// Replaces the first "ANSWER" (six characters) with the answer after stripSurroundingQuotes; text
// without the marker comes back unchanged. For example, "SureANSWER|" with the answer "Hi" gives
// "SureHi|".
std::string replaced(std::string text, const std::string& answer) {
  auto at = text.find("ANSWER");
  if (at != std::string::npos) {
    text.replace(at, 6, KeyboardViewController::stripSurroundingQuotes(answer));
  }
  return text;
}

const std::string kLongText = "this is a longer test sentence for streaming";

// Seven panels; textOfView and button turn a member pointer into an accessor, so each case reads
// its own text view and Apply button from the live view at the time of the call.
std::vector<PanelCase> panelCases() {
  auto textOfView = [](Outlet<UITextView> KeyboardView::*outlet) {
    return [outlet](AssistantAnswersTest& t) {
      return KeyboardWithAssistantTest::textOf((t.view().*outlet).get());
    };
  };
  auto button = [](Outlet<UIButton> KeyboardView::*outlet) {
    return [outlet](AssistantAnswersTest& t) -> UIButton& { return *(t.view().*outlet); };
  };
  // "|" marks the caret, here at the end of the text; the expected documents below use it the same
  // way.
  const std::string doc = kLongText + "|";
  return {
      {"Improve", doc, [](auto& t) { t.tapOption("Improve"); },
       textOfView(&KeyboardView::resultTextView), button(&KeyboardView::btnApplyResult),
       "Improve text in \"" + kLongText + "\"" + kTail, "ANSWER|", AnswerOption::improve},
      {"SpellCheck", doc, [](auto& t) { t.tapOption("Spell check"); },
       textOfView(&KeyboardView::spellCheckResultTextView),
       button(&KeyboardView::btnApplySpellCheck), "Spell check in \"" + kLongText + "\"" + kTail,
       "ANSWER|", AnswerOption::spellCheck},
      {"Paraphrase", doc, [](auto& t) { t.tapOption("Paraphrase"); },
       textOfView(&KeyboardView::phraseResultTextView), button(&KeyboardView::btnApplyPhraseResult),
       "Paraphrase \"" + kLongText + "\"" + kTail, "ANSWER|", AnswerOption::paraphrase},
      {"Continue", doc, [](auto& t) { t.tapOption("Continue"); },
       textOfView(&KeyboardView::continueResultTextView),
       button(&KeyboardView::btnApplyContinueText),
       "Continue writing text from \"" + kLongText + "\"" + kTail, kLongText + "ANSWER|",
       AnswerOption::continueText},
      {"Write", "Dear HR,|",
       [](auto& t) {
         t.tapOption("Write");
         t.tapCell(*t.view().writeSuggestionsCollectionView, "Write Email to HR for resignation");
       },
       textOfView(&KeyboardView::writeTextView), button(&KeyboardView::btnApplyWriteResult),
       "write about \"Write Email to HR for resignation\" in detail" + kReplyTail,
       "Dear HR,ANSWER|", AnswerOption::write},
      // No option opens the ask-AI panel; shown by hand, its own button asks.
      {"AskAI", doc,
       [](auto& t) {
         // Both the ask-AI view and its result view have to be unhidden before its button can be
         // tapped.
         t.view().askAIView->setHidden(false);
         t.view().askAIResultView->setHidden(false);
         // The refresh button sends kLongText itself, with no suffix, as the prompt.
         t.tap(*t.view().btnRefreshAskAI);
       },
       textOfView(&KeyboardView::askAITextView), button(&KeyboardView::btnApplyAskAI), kLongText,
       "ANSWER|", AnswerOption::askAI},
      {"Reply", "Sure|",
       [](auto& t) {
         // Reply quotes the pasteboard's text, so the pasteboard is filled before the option is
         // tapped.
         UIPasteboard::generalPasteboard()->setString(kLongText);
         t.tapOption("Reply");
       },
       textOfView(&KeyboardView::replyResultTextView), button(&KeyboardView::btnApplyReplyResult),
       "Write reply for \"" + kLongText + "\" in Normal tone" + kReplyTail, "SureANSWER|",
       AnswerOption::reply},
  };
}

class ApplyTest : public AssistantAnswersTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(ApplyTest, ApplyIsOfferedOnlyOnceTheAnswerIsWhole) {
  const PanelCase& c = GetParam();
  // Paces the test service's stream, so the answer arrives in several steps and a partial answer
  // can be seen.
  service().setPacing(3, 120ms);
  startKeyboard(c.document);
  c.open(*this);
  ASSERT_EQ(awaitPrompt(), c.prompt);
  const std::string answer = answerTo(c.prompt);
  // Waits for the first text of the answer, then lays out so isEnabled and visibility are current.
  ASSERT_TRUE(loop().runUntil([&] { return !c.shown(*this).empty(); }, 10s));
  host().layout();
  // Part of the answer is there: Apply is withheld, and tapping it changes nothing.
  ASSERT_LT(c.shown(*this).size(), answer.size()) << "the answer came too fast to see it stream";
  UIButton& apply = c.apply(*this);
  EXPECT_FALSE(apply.isEnabled());
  // Tapped only when visible, so a hidden button is not counted; either way the document must not
  // change.
  if (visible(apply)) tap(apply);
  EXPECT_EQ(host().documentText(), c.document);

  // Waits until Apply is enabled, which is expected only once the stream has ended, and the text
  // then has to equal the whole answer.
  ASSERT_TRUE(awaitApplyOffered(apply));
  EXPECT_EQ(c.shown(*this), answer);
  ASSERT_TRUE(tap(apply));
  // Apply replaces the document's text, except for Continue and Write, whose expected documents
  // keep the earlier text before the answer.
  EXPECT_EQ(host().documentText(), replaced(c.after, answer));
}

INSTANTIATE_TEST_SUITE_P(Panels, ApplyTest, ::testing::ValuesIn(panelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssistantAnswersTest, TheTranslationIsOfferedOnlyOnceWhole) {
  service().setPacing(3, 120ms);
  startKeyboard("Say |now");
  ASSERT_TRUE(tapOption("Translate"));
  ASSERT_TRUE(tap(*view().translateTextField));
  typeKeys("good morning to you all");
  const std::string typed = textOf(view().translateTextField.get());
  // Sends the typed text; the translation is checked while it still streams, so it must be shorter
  // than the whole answer.
  ASSERT_TRUE(tap(*view().btnTranslateOrApply));
  auto prompt = awaitPrompt();
  ASSERT_TRUE(prompt);
  const std::string translation = answerTo(*prompt);
  ASSERT_TRUE(
      loop().runUntil([&] { return !textOf(view().translateResultTextView.get()).empty(); }, 10s));
  host().layout();
  ASSERT_LT(textOf(view().translateResultTextView.get()).size(), translation.size());
  // While it streams the spinner turns and the button that would insert it stays away; the
  // field keeps the text to translate.
  EXPECT_FALSE(visible(*view().btnTranslateOrApply));
  EXPECT_TRUE(view().translateActivityIndicator->isAnimating());
  EXPECT_EQ(textOf(view().translateTextField.get()), typed);

  ASSERT_TRUE(awaitTranslationEnded());
  EXPECT_EQ(textOf(view().translateResultTextView.get()), translation);
  // Selected marks the button as the one that inserts; tapping it puts the translation at the
  // caret, turning "Say |now" into "Say <translation>|now".
  EXPECT_TRUE(view().btnTranslateOrApply->isSelected());
  ASSERT_TRUE(tap(*view().btnTranslateOrApply));
  EXPECT_EQ(host().documentText(), "Say " + translation + "|now");
}

TEST_F(AssistantAnswersTest, APanelWhoseRequestWasReplacedOffersNoApply) {
  service().setPacing(3, 120ms);
  startKeyboard("one two three four five|");
  ASSERT_TRUE(tapOption("Improve"));
  ASSERT_TRUE(awaitPrompt());
  ASSERT_TRUE(tapOption("Paraphrase"));
  const std::string second = "Paraphrase \"one two three four five\"" + kTail;
  // awaitPrompt(2) waits for the second request, the paraphrase, which replaced the improve
  // request.
  ASSERT_EQ(awaitPrompt(2), second);
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyPhraseResult));
  EXPECT_EQ(textOf(view().phraseResultTextView.get()), answerTo(second));
  ASSERT_TRUE(tap(*view().btnClosePhraseView));

  // The improve panel closed with its request, and offers nothing of what came of it.
  host().runFor(2);
  EXPECT_FALSE(visible(*view().checkGrammerView));
  EXPECT_EQ(view().answerPanel(AnswerOption::improve).state(), AnswerState::cancelled);
  EXPECT_FALSE(view().btnApplyResult->isEnabled());
  if (visible(*view().btnApplyResult)) tap(*view().btnApplyResult);
  EXPECT_EQ(host().documentText(), "one two three four five|");
  // A replaced request is no failure.
  EXPECT_FALSE(visible(*view().noTextView));
}

TEST_F(AssistantAnswersTest, AnAnswerThatIsOnlyAPairOfQuotesAppliesNothing) {
  // The whole answer is the two characters "", which stripSurroundingQuotes turns into empty text,
  // so Apply leaves "keep me|" as it was.
  ScriptedService quote(200, line("\"\""));
  startKeyboard("keep me|");
  useService(quote.chatUrl());
  ASSERT_TRUE(tapOption("Improve"));
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));
  EXPECT_EQ(textOf(view().resultTextView.get()), "\"\"");
  ASSERT_TRUE(tap(*view().btnApplyResult));
  EXPECT_EQ(host().documentText(), "keep me|");
}

TEST_F(AssistantAnswersTest, ApplyReplacesTheDocumentsTextWhileAFieldIsEdited) {
  startKeyboard("abc|");
  ASSERT_TRUE(tapOption("Translate"));
  ASSERT_TRUE(tap(*view().translateTextField));
  typeKeys("xy");
  // The translate field is being edited when Improve is tapped; Apply must still go to the
  // document and not into the field.
  ASSERT_TRUE(view().isTranslateTextFieldActive);
  const std::string field = textOf(view().translateTextField.get());
  ASSERT_TRUE(tapOption("Improve"));
  const std::string prompt = "Improve text in \"abc\"" + kTail;
  ASSERT_EQ(awaitPrompt(), prompt);
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));
  ASSERT_TRUE(tap(*view().btnApplyResult));
  EXPECT_EQ(host().documentText(), answerTo(prompt) + "|");
  // The answer to "abc" is "Abc", so the document really changes and the check above has something
  // to show.
  EXPECT_EQ(answerTo(prompt), "Abc");
  EXPECT_EQ(textOf(view().translateTextField.get()), field);
}

// --- A failed request gives back the keys ---

struct FailureCase {
  const char* name;
  // Makes the keyboard's service fail; returns what must stay alive meanwhile.
  std::function<std::shared_ptr<void>(AssistantAnswersTest&)> fail;
  // What the printed error names (empty: not checked here).
  std::string named;
  // The failure panel's second line.
  std::string cause;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class FailureTest : public AssistantAnswersTest,
                    public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, TheOverlayClosesTheFailureShowsAndTheKeysWork) {
  const FailureCase& c = GetParam();
  startKeyboard("hello|");
  // keep holds whatever service the case made until the test ends, so the service stays up for the
  // whole request.
  auto keep = c.fail(*this);
  ASSERT_TRUE(tapOption("Improve"));
  ASSERT_TRUE(awaitFailure("Improve"));
  EXPECT_TRUE(overlayGone());
  // Nothing of an error body was shown as an answer, and nothing can be applied.
  EXPECT_EQ(textOf(view().resultTextView.get()).find("not an answer"), std::string::npos);
  EXPECT_FALSE(view().btnApplyResult->isEnabled());
  EXPECT_EQ(failureCause(), c.cause);
  // Cases with an empty name skip the log check; the others need exactly one error line, and it
  // has to contain the name.
  if (!c.named.empty()) {
    ASSERT_EQ(errorLines().size(), 1u);
    EXPECT_NE(errorLines()[0].find(c.named), std::string::npos) << errorLines()[0];
  }
  backToTheKeysAndType("hellok|");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTest,
    ::testing::Values(
        FailureCase{"ServiceStopped",
                    [](auto& t) {
                      // Nothing listens on closedPort, so the connection is refused.
                      t.useService("https://127.0.0.1:" + std::to_string(closedPort()) + "/chat");
                      return std::shared_ptr<void>();
                    },
                    "Could not connect", "The service refused the connection."},
        FailureCase{"Status500",
                    [](auto& t) {
                      auto s = std::make_shared<ScriptedService>(500, line("not an answer"));
                      t.useService(s->chatUrl());
                      return std::static_pointer_cast<void>(s);
                    },
                    "HTTP status 500", "The service answered with HTTP status 500."},
        FailureCase{"Status401",
                    [](auto& t) {
                      auto s = std::make_shared<ScriptedService>(401, line("not an answer"));
                      t.useService(s->chatUrl());
                      return std::static_pointer_cast<void>(s);
                    },
                    "HTTP status 401", "The service answered with HTTP status 401."},
        FailureCase{"RedirectToAnotherHost",
                    [](auto& t) {
                      // The Location header points at another host; the expected cause reports
                      // plain status 302, so the redirect is not followed.
                      auto s = std::make_shared<ScriptedService>(302, line("not an answer"),
                                                                 "https://example.com/chat");
                      t.useService(s->chatUrl());
                      return std::static_pointer_cast<void>(s);
                    },
                    "HTTP status 302", "The service answered with HTTP status 302."},
        FailureCase{"EmptyStream",
                    [](auto& t) {
                      // Status 200 with an empty body: a success that carries no lines is reported
                      // as no answer.
                      auto s = std::make_shared<ScriptedService>(200, "");
                      t.useService(s->chatUrl());
                      return std::static_pointer_cast<void>(s);
                    },
                    "", "The service sent no answer."},
        FailureCase{"UntrustedCertificate",
                    [](auto& t) {
                      // The service is reachable, but SSL_CERT_FILE names another server's
                      // certificate, so the handshake fails; the pair keeps both servers alive.
                      auto s = std::make_shared<ScriptedService>(200, line("not an answer"));
                      t.useService(s->chatUrl());
                      // Trusts another certificate than the service's.
                      auto other = std::make_shared<URLSessionTestServer>();
                      ::setenv("SSL_CERT_FILE", other->certificatePath().c_str(), 1);
                      return std::make_shared<std::pair<decltype(s), decltype(other)>>(s, other);
                    },
                    "certificate", "The service's certificate is not trusted."},
        FailureCase{"DroppedConnection",
                    [](auto& t) {
                      // The default test service is made silent; the expected cause is a cut-off
                      // answer.
                      t.service().setSilent();
                      return std::shared_ptr<void>();
                    },
                    "", "The answer was cut off."}),
    [](const auto& info) { return std::string(info.param.name); });

struct OptionFailureCase {
  const char* name;
  std::function<void(AssistantAnswersTest&)> open;
  std::string title;
};

void PrintTo(const OptionFailureCase& c, std::ostream* out) {
  *out << c.name;
}

class OptionFailureTest : public AssistantAnswersTest,
                          public ::testing::WithParamInterface<OptionFailureCase> {};

TEST_P(OptionFailureTest, EveryOptionShowsItsFailure) {
  const OptionFailureCase& c = GetParam();
  startKeyboard("hello|");
  // Every option sends its request to a port that refuses it, so each has to show a failure titled
  // after its panel; both Write cases are titled "Write".
  useService("https://127.0.0.1:" + std::to_string(closedPort()) + "/chat");
  c.open(*this);
  ASSERT_TRUE(awaitFailure(c.title));
  EXPECT_TRUE(overlayGone());
  backToTheKeysAndType("hellok|");
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionFailureTest,
    ::testing::Values(
        OptionFailureCase{"Improve", [](auto& t) { t.tapOption("Improve"); }, "Improve"},
        OptionFailureCase{"SpellCheck", [](auto& t) { t.tapOption("Spell check"); }, "Spell check"},
        OptionFailureCase{"Paraphrase", [](auto& t) { t.tapOption("Paraphrase"); }, "Paraphrase"},
        OptionFailureCase{"Continue", [](auto& t) { t.tapOption("Continue"); }, "Continue"},
        OptionFailureCase{"Reply",
                          [](auto& t) {
                            UIPasteboard::generalPasteboard()->setString("See you?");
                            t.tapOption("Reply");
                          },
                          "Reply"},
        OptionFailureCase{"WriteSuggestion",
                          [](auto& t) {
                            t.tapOption("Write");
                            t.tapCell(*t.view().writeSuggestionsCollectionView,
                                      "Converstion starter");
                          },
                          "Write"},
        OptionFailureCase{"WriteSubject",
                          [](auto& t) {
                            t.tapOption("Write");
                            t.tap(*t.view().writeTextField);
                            t.typeKeys("a poem");
                            t.tap(*t.view().btnApplyWrite);
                          },
                          "Write"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssistantAnswersTest, AFailedTranslationKeepsTheTextToTranslateAgain) {
  startKeyboard("|");
  useService("https://127.0.0.1:" + std::to_string(closedPort()) + "/chat");
  ASSERT_TRUE(tapOption("Translate"));
  ASSERT_TRUE(tap(*view().translateTextField));
  typeKeys("ok");
  const std::string typed = textOf(view().translateTextField.get());
  ASSERT_TRUE(tap(*view().btnTranslateOrApply));
  ASSERT_TRUE(awaitFailure("Translate"));
  // After the failure the translate controls are as they were before sending: the spinner stopped,
  // the button shown and not selected (so it translates), and the typed text still in the field.
  EXPECT_FALSE(view().translateActivityIndicator->isAnimating());
  EXPECT_FALSE(view().btnTranslateOrApply->isHidden());
  EXPECT_FALSE(view().btnTranslateOrApply->isSelected());
  EXPECT_EQ(textOf(view().translateTextField.get()), typed);
  // The document was empty, "|", so the typed key leaves "k|".
  backToTheKeysAndType("k|");
}

// --- One panel on screen; every request ends in its panel ---

class EveryPanelTest : public AssistantAnswersTest,
                       public ::testing::WithParamInterface<PanelCase> {};

TEST_P(EveryPanelTest, TheLastOptionTappedIsThePanelShownAndApplied) {
  const PanelCase& c = GetParam();
  // Ask-AI is skipped here because no option opens its panel.
  if (c.option == AnswerOption::askAI) GTEST_SKIP() << "no option opens the ask-AI panel";
  service().setPacing(3, 120ms);
  startKeyboard(c.document);
  // An earlier option still streaming its answer.
  const bool paraphrasing = c.option != AnswerOption::paraphrase;
  const AnswerOption earlier = paraphrasing ? AnswerOption::paraphrase : AnswerOption::improve;
  ASSERT_TRUE(tapOption(paraphrasing ? "Paraphrase" : "Improve"));
  ASSERT_TRUE(awaitPrompt());
  // Waiting until the earlier panel streams makes the second option replace a live request, not a
  // finished one.
  ASSERT_TRUE(loop().runUntil(
      [&] { return view().answerPanel(earlier).state() == AnswerState::streaming; }, 10s));

  c.open(*this);
  ASSERT_EQ(awaitPrompt(2), c.prompt);
  // Right after the second request, and again once it is whole, exactly one panel is shown: the
  // case's own.
  EXPECT_EQ(panelsShown(), std::vector<AnswerOption>{c.option});
  EXPECT_EQ(view().answerPanel(earlier).state(), AnswerState::cancelled);
  ASSERT_TRUE(awaitApplyOffered(c.apply(*this)));
  EXPECT_EQ(panelsShown(), std::vector<AnswerOption>{c.option});
  if (c.option == AnswerOption::improve) screenshot("paraphrase-then-improve");
  EXPECT_EQ(c.shown(*this), answerTo(c.prompt));
  ASSERT_TRUE(tap(c.apply(*this)));
  EXPECT_EQ(host().documentText(), replaced(c.after, answerTo(c.prompt)));
}

TEST_P(EveryPanelTest, CancelEndsAStalledRequestAndGivesBackTheKeys) {
  const PanelCase& c = GetParam();
  // Ask-AI is skipped here because that panel waits in place, without the generating overlay this
  // test taps.
  if (c.option == AnswerOption::askAI) GTEST_SKIP() << "the ask-AI panel waits in place";
  StalledService stalled;
  startKeyboard(c.document);
  useService(stalled.chatUrl());
  c.open(*this);
  // The stalled service has taken exactly one request; one more second lets the overlay come up
  // while the answer waits.
  ASSERT_TRUE(loop().runUntil([&] { return stalled.requests() == 1; }, 10s));
  host().runFor(1);
  ASSERT_TRUE(visible(*view().generatingTextView));
  // Headers came but no text, so the panel is still waiting.
  EXPECT_EQ(view().answerPanel(c.option).state(), AnswerState::waiting);
  if (c.option == AnswerOption::improve) screenshot("generating-cancel");

  ASSERT_TRUE(tap(*view().btnCancelGenerating));
  EXPECT_FALSE(visible(*view().generatingTextView));
  EXPECT_FALSE(view().activityIndicator->isAnimating());
  EXPECT_TRUE(panelsShown().empty());
  EXPECT_EQ(view().answerPanel(c.option).state(), AnswerState::cancelled);
  EXPECT_FALSE(c.apply(*this).isEnabled());
  // A cancel is no failure, and the keys type at once.
  host().runFor(2);
  EXPECT_FALSE(visible(*view().noTextView));
  EXPECT_TRUE(errorLines().empty());
  const std::string before = host().documentText();
  ASSERT_TRUE(tapKey("k"));
  host().runFor(0.1);
  // The keys work at once: one tap adds exactly one character to the document.
  EXPECT_EQ(host().documentText().size(), before.size() + 1);
}

TEST_P(EveryPanelTest, TryAgainSendsTheFailedRequestOnceMore) {
  const PanelCase& c = GetParam();
  startKeyboard(c.document);
  // The connection drops after the first line: a part of an answer is no answer.
  DevAssistantOptions failing = server().options();
  // The test server drops the connection after the first line, so the answer ends partial and is
  // treated as a failure.
  failing.disconnectAfter = 1;
  server().setOptions(failing);
  c.open(*this);
  ASSERT_EQ(awaitPrompt(), c.prompt);
  ASSERT_TRUE(awaitFailure(view().answerPanel(c.option).title()));
  EXPECT_EQ(view().answerPanel(c.option).state(), AnswerState::failed);
  EXPECT_FALSE(c.apply(*this).isEnabled());
  ASSERT_TRUE(visible(*view().btnTryAgain));
  // What came before the connection dropped, if any reached the client, can be copied; with
  // nothing to copy, the keys are a tap away.
  EXPECT_EQ(visible(*view().btnCopyAnswer), !c.shown(*this).empty());
  EXPECT_EQ(visible(*view().btnOpenKeyboard), c.shown(*this).empty());
  if (c.option == AnswerOption::improve) screenshot("failure-try-again");

  // Restores the service's normal answers so the retry can succeed.
  service().resetOptions();
  ASSERT_TRUE(tap(*view().btnTryAgain));
  EXPECT_FALSE(visible(*view().noTextView));
  // Try again sends the same prompt as a second request, and its whole answer lands in the same
  // panel.
  ASSERT_EQ(awaitPrompt(2), c.prompt);
  ASSERT_TRUE(awaitApplyOffered(c.apply(*this)));
  EXPECT_EQ(c.shown(*this), answerTo(c.prompt));
  EXPECT_EQ(panelsShown(), std::vector<AnswerOption>{c.option});
}

// The view each panel streams its answer into.
UITextView& answerViewOf(KeyboardView& view, AnswerOption option) {
  // Translate breaks out of the switch and falls through to the return below, which also serves
  // any value the switch does not name.
  switch (option) {
    case AnswerOption::improve:
      return *view.resultTextView;
    case AnswerOption::spellCheck:
      return *view.spellCheckResultTextView;
    case AnswerOption::paraphrase:
      return *view.phraseResultTextView;
    case AnswerOption::continueText:
      return *view.continueResultTextView;
    case AnswerOption::askAI:
      return *view.askAITextView;
    case AnswerOption::write:
      return *view.writeTextView;
    case AnswerOption::reply:
      return *view.replyResultTextView;
    case AnswerOption::translate:
      break;
  }
  return *view.translateResultTextView;
}

TEST_P(EveryPanelTest, ACutOffAnswerCanBeReadAndCopiedButNeverApplied) {
  const PanelCase& c = GetParam();
  CutOffService cutOff;
  startKeyboard(c.document);
  useService(cutOff.chatUrl());
  c.open(*this);
  ASSERT_TRUE(awaitFailure(view().answerPanel(c.option).title()));
  // A single request: the cut-off answer is not sent again without a tap on Try again.
  EXPECT_EQ(cutOff.requests(), 1);
  EXPECT_EQ(failureCause(), "The answer was cut off.");
  // The panel keeps the two lines that came before the cut, joined as kTextSoFar.
  EXPECT_EQ(c.shown(*this), CutOffService::kTextSoFar);
  if (c.option == AnswerOption::improve) screenshot("cut-off");

  // What came can be copied from the failure panel...
  ASSERT_TRUE(tap(*view().btnCopyAnswer));
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), CutOffService::kTextSoFar);
  EXPECT_TRUE(visible(*view().btnTryAgain));
  // ...and read once it is closed; Apply is not offered, and tapping it changes nothing.
  ASSERT_TRUE(tap(*view().btnCloseNoTextView));
  host().layout();
  EXPECT_FALSE(visible(*view().noTextView));
  EXPECT_TRUE(visible(answerViewOf(view(), c.option)));
  EXPECT_EQ(c.shown(*this), CutOffService::kTextSoFar);
  if (c.option == AnswerOption::improve) screenshot("cut-off-read");
  UIButton& apply = c.apply(*this);
  EXPECT_FALSE(apply.isEnabled());
  // Half a second before and after the tap gives any deferred work time to run before the document
  // is checked.
  host().runFor(0.5);
  if (visible(apply)) tap(apply);
  host().runFor(0.5);
  EXPECT_EQ(host().documentText(), c.document);
  // Closing the failure panel leaves the request failed; it does not become whole.
  EXPECT_EQ(view().answerPanel(c.option).state(), AnswerState::failed);
}

INSTANTIATE_TEST_SUITE_P(Panels, EveryPanelTest, ::testing::ValuesIn(panelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssistantAnswersTest, QuickTapsOnTwoOptionsEndWithTheLastOnesWholeAnswer) {
  service().setPacing(3, 60ms);
  startKeyboard(kLongText + "|");
  // Five taps 0.3 s apart at this pacing; each tap replaces the request before it, and the last is
  // Improve.
  for (const char* option : {"Improve", "Continue", "Improve", "Continue", "Improve"}) {
    ASSERT_TRUE(tapOption(option));
    host().runFor(0.3);
  }
  const std::string prompt = "Improve text in \"" + kLongText + "\"" + kTail;
  // Five requests sent; a cut-off one may never have reached the service.
  EXPECT_EQ(sent(), 5u);
  EXPECT_EQ(panelsShown(), std::vector<AnswerOption>{AnswerOption::improve});
  EXPECT_EQ(view().answerPanel(AnswerOption::continueText).state(), AnswerState::cancelled);
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));
  // The last request the server received is the improve prompt, and its whole answer is the one
  // shown and applied.
  EXPECT_EQ(parseRequestBody(server().lastRequestBody()).content, prompt);
  EXPECT_EQ(textOf(view().resultTextView.get()), answerTo(prompt));
  ASSERT_TRUE(tap(*view().btnApplyResult));
  EXPECT_EQ(host().documentText(), replaced("ANSWER|", answerTo(prompt)));
}

TEST_F(AssistantAnswersTest, ReplysCopyWaitsForTheWholeAnswer) {
  service().setPacing(3, 120ms);
  startKeyboard("|");
  UIPasteboard::generalPasteboard()->setString(kLongText);
  ASSERT_TRUE(tapOption("Reply"));
  ASSERT_TRUE(awaitPrompt());
  ASSERT_TRUE(
      loop().runUntil([&] { return !textOf(view().replyResultTextView.get()).empty(); }, 10s));
  // While the reply streams, Copy is disabled, and the pasteboard still holds the message that was
  // replied to.
  EXPECT_FALSE(view().btnCopyToReplyResult->isEnabled());
  if (visible(*view().btnCopyToReplyResult)) tap(*view().btnCopyToReplyResult);
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), kLongText);
  ASSERT_TRUE(awaitApplyOffered(*view().btnCopyToReplyResult));
  ASSERT_TRUE(tap(*view().btnCopyToReplyResult));
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), textOf(view().replyResultTextView.get()));
}

// --- What the user typed stays ---

TEST_F(AssistantAnswersTest, ATranslationCutOffByAnotherOptionGivesBackTheField) {
  service().setPacing(3, 120ms);
  startKeyboard("Say |now");
  const std::string typed = translate("hello there my friend");
  ASSERT_TRUE(awaitPrompt());
  ASSERT_TRUE(
      loop().runUntil([&] { return !textOf(view().translateResultTextView.get()).empty(); }, 10s));

  // Improve cuts off the streaming translation; the translate controls return to where they were
  // before sending, with the typed text kept.
  ASSERT_TRUE(tapOption("Improve"));
  EXPECT_EQ(panelsShown(), std::vector<AnswerOption>{AnswerOption::improve});
  EXPECT_FALSE(view().translateActivityIndicator->isAnimating());
  EXPECT_FALSE(view().btnTranslateOrApply->isHidden());
  EXPECT_FALSE(view().btnTranslateOrApply->isSelected());
  EXPECT_EQ(textOf(view().translateTextField.get()), typed);
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));

  // Back in the panel: the typed text, ready to translate; one tap of x closes it.
  ASSERT_TRUE(tapOption("Translate"));
  EXPECT_EQ(textOf(view().translateTextField.get()), typed);
  EXPECT_FALSE(visible(*view().translateResultTextView));
  EXPECT_TRUE(visible(*view().btnTranslateOrApply));
  ASSERT_TRUE(tap(*view().btnCloseOrBackTranslateView));
  EXPECT_FALSE(visible(*view().tranaslateView));
}

TEST_F(AssistantAnswersTest, WhatWasTypedStaysThroughAFailureAndIsSentAgain) {
  struct FieldCase {
    const char* name;
    std::function<std::string(AssistantAnswersTest&)> send;
    std::function<std::string(AssistantAnswersTest&)> field;
    std::function<void(AssistantAnswersTest&)> reopen;
    std::string title;
    // Past what came of the answer, which stays in sight after the failure panel.
    std::function<void(AssistantAnswersTest&)> pastTheAnswer = [](AssistantAnswersTest&) {};
  };
  const std::vector<FieldCase> cases = {
      {"write subject",
       [](auto& t) {
         t.tapOption("Write");
         t.tap(*t.view().writeTextField);
         t.typeKeys("a poem");
         const std::string typed = t.textOf(t.view().writeTextField.get());
         t.tap(*t.view().btnApplyWrite);
         return typed;
       },
       [](auto& t) { return t.textOf(t.view().writeTextField.get()); },
       [](auto& t) { t.tapOption("Write"); }, "Write",
       [](auto& t) {
         // Later taps, not the same tap again.
         t.host().runFor(0.5);
         // Half a second on either side, so these count as separate taps and not a repeat of the
         // one before.
         t.tap(*t.view().btnCloseWriteResultView);
         t.host().runFor(0.5);
       }},
      {"text to translate", [](auto& t) { return t.translate("good morning"); },
       [](auto& t) { return t.textOf(t.view().translateTextField.get()); },
       [](auto& t) { t.tapOption("Translate"); }, "Translate"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    startKeyboard("|");
    // The connection drops after the first pieces.
    DevAssistantOptions failing = server().options();
    // Drops the connection after two lines, so each send in this round fails until the options are
    // reset.
    failing.disconnectAfter = 2;
    server().setOptions(failing);
    // Counting from the requests already received, this round's requests are before + 1 (first
    // send), before + 2 (sent again from the panel) and before + 3 (Try again).
    const std::size_t before = received();
    const std::string typed = c.send(*this);
    auto prompt = awaitPrompt(before + 1);
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(awaitFailure(c.title));
    EXPECT_EQ(c.field(*this), typed);
    // Past the failure, back to the keys and into the panel again: the text is there to send
    // again.
    ASSERT_TRUE(tap(*view().btnCloseNoTextView));
    c.pastTheAnswer(*this);
    c.reopen(*this);
    EXPECT_EQ(c.field(*this), typed);
    // Try again sends the same text.
    ASSERT_TRUE(tap(c.title == "Write" ? *view().btnApplyWrite : *view().btnTranslateOrApply));
    ASSERT_EQ(awaitPrompt(before + 2), *prompt);
    // The options still drop the connection, so the second send fails too; only after the reset
    // does Try again succeed.
    ASSERT_TRUE(awaitFailure(c.title));
    service().resetOptions();
    ASSERT_TRUE(tap(*view().btnTryAgain));
    ASSERT_EQ(awaitPrompt(before + 3), *prompt);
    // A whole write answer empties the subject field, while a whole translation keeps the text it
    // came from.
    if (c.title == "Write") {
      ASSERT_TRUE(awaitApplyOffered(*view().btnApplyWriteResult));
      // Once the answer is whole the field is free for the next subject.
      EXPECT_EQ(c.field(*this), "");
    } else {
      ASSERT_TRUE(awaitTranslationEnded());
      EXPECT_EQ(textOf(view().translateResultTextView.get()), answerTo(*prompt));
      EXPECT_EQ(c.field(*this), typed);
    }
  }
}

TEST_F(AssistantAnswersTest, ACutOffTranslationCanBeReadAndCopiedButNotInserted) {
  CutOffService cutOff;
  startKeyboard("Say |now");
  useService(cutOff.chatUrl());
  const std::string typed = translate("good morning to you all");
  ASSERT_TRUE(awaitFailure("Translate"));
  EXPECT_EQ(failureCause(), "The answer was cut off.");
  EXPECT_EQ(textOf(view().translateResultTextView.get()), CutOffService::kTextSoFar);
  ASSERT_TRUE(tap(*view().btnCopyAnswer));
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), CutOffService::kTextSoFar);
  ASSERT_TRUE(tap(*view().btnCloseNoTextView));
  host().layout();
  // The part that came is there to read under the field; the button translates again.
  EXPECT_TRUE(visible(*view().translateResultTextView));
  EXPECT_EQ(textOf(view().translateTextField.get()), typed);
  // Not selected, so the button translates again instead of inserting the partial text, and the
  // document stays "Say |now".
  EXPECT_FALSE(view().btnTranslateOrApply->isSelected());
  EXPECT_EQ(host().documentText(), "Say |now");
}

TEST_F(AssistantAnswersTest, BackWhileATranslationIsAwaitedCallsItOffAndKeepsTheText) {
  StalledService stalled;
  startKeyboard("|");
  useService(stalled.chatUrl());
  const std::string typed = translate("ok");
  ASSERT_TRUE(loop().runUntil([&] { return stalled.requests() == 1; }, 10s));
  EXPECT_TRUE(view().translateActivityIndicator->isAnimating());
  // Back during a stalled request cancels it and returns the controls to their state before
  // sending, with the typed text in place.
  ASSERT_TRUE(tap(*view().btnCloseOrBackTranslateView));
  EXPECT_FALSE(view().translateActivityIndicator->isAnimating());
  EXPECT_TRUE(visible(*view().btnTranslateOrApply));
  EXPECT_FALSE(view().btnTranslateOrApply->isSelected());
  EXPECT_EQ(textOf(view().translateTextField.get()), typed);
  EXPECT_EQ(view().answerPanel(AnswerOption::translate).state(), AnswerState::cancelled);
}

// --- A translation that can be read before it is inserted ---

TEST_F(AssistantAnswersTest, AWholeTranslationShowsFromItsFirstCharacter) {
  struct Translation {
    const char* name;
    std::string text;
  };
  for (const Translation& c :
       {Translation{"japanese",
                    "私は昨日、駅の近くのスーパーで新鮮な野菜と果物をたくさん買いました。"},
        Translation{"urdu", "میں نے کل اسٹیشن کے قریب بازار سے بہت سی تازہ سبزیاں خریدیں۔"},
        Translation{"arabic",
                    "اشتريت أمس الكثير من الخضار والفواكه الطازجة من السوق قرب المحطة."}}) {
    SCOPED_TRACE(c.name);
    std::string body;
    // Splits the text into pieces of about nine bytes, never in the middle of a UTF-8 character.
    for (std::size_t at = 0; at < c.text.size();) {
      // Whole characters, a few bytes a piece.
      std::size_t end = std::min(c.text.size(), at + 9);
      while (end < c.text.size() && (static_cast<unsigned char>(c.text[end]) & 0xC0) == 0x80) ++end;
      body += line(c.text.substr(at, end - at));
      at = end;
    }
    ScriptedService service(200, body);
    startKeyboard("Say |now");
    useService(service.chatUrl());
    translate("i bought vegetables");
    ASSERT_TRUE(awaitTranslationEnded());
    EXPECT_EQ(textOf(view().translateResultTextView.get()), c.text);
    // All of it in view, beside the field with the text it came from, and Apply within reach.
    auto result = host().visibleFrame(*view().translateResultTextView);
    ASSERT_TRUE(result);
    // A content height no greater than the view's own height means the whole translation is shown
    // without scrolling.
    EXPECT_LE(view().translateResultTextView->contentSize().height,
              view().translateResultTextView->bounds().height());
    EXPECT_TRUE(visible(*view().translateTextField));
    EXPECT_TRUE(visible(*view().btnTranslateOrApply));
    screenshot(std::string("translation-") + c.name);
    ASSERT_TRUE(tap(*view().btnTranslateOrApply));
    // Inserting puts the translation at the caret, between "Say " and "now".
    EXPECT_EQ(host().documentText(), "Say " + c.text + "|now");
  }
}

// --- The delayed no-text panel ---

TEST_F(AssistantAnswersTest, TheNoTextPanelDoesNotLandOverALaterOption) {
  startKeyboard("|");
  UIPasteboard::generalPasteboard()->setString("See you at 5?");
  // With an empty document, Improve has no text to work on; Reply follows 0.2 s later, before the
  // delayed no-text panel is due.
  ASSERT_TRUE(tapOption("Improve"));
  host().runFor(0.2);
  ASSERT_TRUE(tapOption("Reply"));
  const std::string prompt = "Write reply for \"See you at 5?\" in Normal tone" + kReplyTail;
  ASSERT_EQ(awaitPrompt(), prompt);
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyReplyResult));
  // Two seconds pass the no-text panel's delay; the reply panel, with its answer, has to stay on
  // screen.
  host().runFor(2);
  EXPECT_FALSE(visible(*view().noTextView));
  EXPECT_TRUE(visible(*view().replyView));
  EXPECT_EQ(textOf(view().replyResultTextView.get()), answerTo(prompt));
}

// --- The reply panel opens compact ---

TEST_F(AssistantAnswersTest, ReopeningTheReplyPanelShowsTheCompactListAndTheAnswer) {
  startKeyboard("|");
  UIPasteboard::generalPasteboard()->setString("Lunch tomorrow?");
  ASSERT_TRUE(tapOption("Reply"));
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyReplyResult));
  ASSERT_TRUE(tapCell(*view().replyCollectionView, "View all"));
  host().runFor(0.3);
  // "View all" expands the tone list to 22 items.
  ASSERT_EQ(view().replyCollectionView->numberOfItemsInSection(0), 22);
  ASSERT_TRUE(tap(*view().btnCloseReplyView));

  ASSERT_TRUE(tapOption("Reply"));
  const std::string prompt = "Write reply for \"Lunch tomorrow?\" in Normal tone" + kReplyTail;
  ASSERT_EQ(awaitPrompt(2), prompt);
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyReplyResult));
  host().runFor(0.3);
  // Reopened, the list is back to its 7 compact items in a 40-point row, with the quoted message
  // and the new answer in view.
  EXPECT_EQ(view().replyCollectionView->numberOfItemsInSection(0), 7);
  EXPECT_EQ(view().replyCollectionView->frame().height(), 40);
  EXPECT_TRUE(visible(*view().replyTextView));
  EXPECT_FALSE(visible(*view().lblTonesReply));
  EXPECT_EQ(textOf(view().lblreplyText.get()), "Lunch tomorrow?");
  EXPECT_TRUE(visible(*view().replyResultTextView));
  EXPECT_EQ(textOf(view().replyResultTextView.get()), answerTo(prompt));
}

// --- Layout of the bar and the reply panel ---

TEST_F(AssistantAnswersTest, OptionChipsKeepTheirTitlesClearAndTheLastIsWhollyShown) {
  startKeyboard("|");
  auto& bar = *view().accessoryCollectionView;
  const long count = bar.numberOfItemsInSection(0);
  ASSERT_EQ(count, 7);
  for (long i = 0; i < count; ++i) {
    bar.scrollToItemAtIndexPath(NSIndexPath(i, 0));
    host().layout();
    auto cell = bar.cellForItemAtIndexPath(NSIndexPath(i, 0));
    ASSERT_TRUE(cell);
    auto chip = std::dynamic_pointer_cast<AccessoryOptionsCollectionViewCell>(cell);
    ASSERT_TRUE(chip);
    auto title = chip->lblOptionName.lock();
    ASSERT_TRUE(title);
    SCOPED_TRACE(title->text().value_or(""));
    // About 10 points on either side of the title's drawn width.
    EXPECT_GE(cell->frame().width(), title->intrinsicContentSize().width + 19.5);
  }
  // Scrolled to its end, the bar shows the last chip whole, clear of the button beside it.
  bar.scrollToItemAtIndexPath(NSIndexPath(count - 1, 0));
  host().layout();
  auto last = bar.cellForItemAtIndexPath(NSIndexPath(count - 1, 0));
  ASSERT_TRUE(last);
  ASSERT_EQ(titleOf(*last), "Paraphrase");
  auto shown = host().visibleFrame(*last);
  ASSERT_TRUE(shown);
  // The visible part of the last chip is within half a point of its full width, and its right edge
  // ends before the hide-options button begins.
  EXPECT_NEAR(shown->width(), last->frame().width(), 0.5);
  auto button = host().visibleFrame(*view().btnHideOptions);
  ASSERT_TRUE(button);
  EXPECT_LE(shown->maxX(), button->minX());
}

TEST_F(AssistantAnswersTest, TheExpandedToneListLeavesNoneOfTheButtonsBelowIt) {
  startKeyboard("|");
  UIPasteboard::generalPasteboard()->setString("Lunch?");
  ASSERT_TRUE(tapOption("Reply"));
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyReplyResult));
  ASSERT_TRUE(tapCell(*view().replyCollectionView, "View all"));
  host().runFor(0.3);
  for (const UIView* button :
       {static_cast<const UIView*>(view().btnApplyReplyResult.get().get()),
        static_cast<const UIView*>(view().btnCopyToReplyResult.get().get()),
        static_cast<const UIView*>(view().btnReloadReplyResult.get().get())}) {
    // The class name tells which button was left visible when the check fails.
    EXPECT_FALSE(visible(*button)) << button->classInfo().name();
  }
  // Choosing a tone brings them back with the answer.
  ASSERT_TRUE(tapCell(*view().replyCollectionView, "Formal"));
  host().runFor(0.3);
  EXPECT_TRUE(visible(*view().btnApplyReplyResult));
}

TEST_F(AssistantAnswersTest, InLandscapeTheReplyOverlayLeavesTheTonesWhole) {
  service().setPacing(3, 150ms);
  startKeyboard("|");
  // rotate reports an error as text; an empty string means the host took the 844 × 390 landscape
  // size.
  ASSERT_EQ(host().rotate({844, 390}), "");
  UIPasteboard::generalPasteboard()->setString("Lunch tomorrow at noon?");
  ASSERT_TRUE(tapOption("Reply"));
  host().layout();
  const auto overlay = host().visibleFrame(*view().generatingTextView);
  auto& tones = *view().replyCollectionView;
  std::size_t seen = 0;
  for (const auto& cell : tones.visibleCells()) {
    auto shown = host().visibleFrame(*cell);
    if (!shown) continue;
    ++seen;
    SCOPED_TRACE(titleOf(*cell).value_or(""));
    // A tone whose visible height falls short of its frame height by more than half a point is cut
    // off.
    EXPECT_NEAR(shown->height(), cell->frame().height(), 0.5);
    // The overlay covers a tone wholly or not at all.
    if (overlay && overlay->intersects(*shown)) {
      EXPECT_TRUE(overlay->contains(*shown)) << "the overlay cuts a tone";
    }
  }
  // At least one tone was on screen, so the checks above ran on something.
  EXPECT_GT(seen, 0u);
  // The panel can still be closed while the answer is awaited.
  EXPECT_TRUE(visible(*view().btnCloseReplyView));
  if (overlay) {
    auto close = host().visibleFrame(*view().btnCloseReplyView);
    ASSERT_TRUE(close);
    // The close button lies outside the overlay, so it stays tappable while the answer is awaited.
    EXPECT_FALSE(overlay->intersects(*close));
  }
  const auto path = std::filesystem::path(KB_ARTIFACTS_DIR) / "options-reply-landscape.png";
  EXPECT_TRUE(host().screenshot(path.string()));
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyReplyResult));
}

TEST_F(AssistantAnswersTest, SpinnersTurnInTheKeyboardsGreen) {
  startKeyboard("hello|");
  auto green = UIColor::colorNamed("0DA070");
  ASSERT_TRUE(green);
  for (const auto* spinner :
       {view().activityIndicator.get().get(), view().translateActivityIndicator.get().get()}) {
    ASSERT_TRUE(spinner->color);
    // Both the generating spinner and the translate spinner have a colour set, and it is the
    // keyboard's named green.
    EXPECT_TRUE(spinner->color->isEqual(*green));
  }
}

TEST_F(AssistantAnswersTest, TheLanguageSelectionsButtonsSayWhatTheyDo) {
  startKeyboard("|");
  ASSERT_TRUE(tapOption("Translate"));
  ASSERT_TRUE(tap(*view().btnSelectLanguages));
  // The choice is stored as it is picked: neither button cancels anything.
  for (const auto* button : {view().btnHideLanguagesSelectionView.get().get(),
                             view().btnApplyLanguagesSelection.get().get()}) {
    // Neither button's title is "Cancel"; the hide button is titled "Close" and closes the
    // selection view.
    EXPECT_NE(button->currentTitle(), std::optional<std::string>("Cancel"));
  }
  EXPECT_EQ(view().btnHideLanguagesSelectionView->currentTitle(),
            std::optional<std::string>("Close"));
  ASSERT_TRUE(tap(*view().btnHideLanguagesSelectionView));
  EXPECT_FALSE(visible(*view().languagesSelectionView));
}

// --- A dropped keyboard is freed ---

TEST_F(AssistantAnswersTest, ADroppedKeyboardIsFreedWithItsRequest) {
  for (const bool streaming : {true, false}) {
    SCOPED_TRACE(streaming ? "while the answer streams" : "after the answer");
    // Two rounds: one drops the keyboard while its answer is streaming, the other after the answer
    // is whole.
    service().setPacing(3, streaming ? 150ms : 0ms);
    startKeyboard("one two three four five six|");
    ASSERT_TRUE(tapOption("Improve"));
    if (streaming) {
      ASSERT_TRUE(
          loop().runUntil([&] { return !textOf(view().resultTextView.get()).empty(); }, 10s));
    } else {
      ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));
    }
    // Weak pointers are taken before the strong ones are released, so afterwards they show whether
    // anything still holds the controller, the view or the view model.
    std::weak_ptr<KeyboardViewController> weakController = controller_;
    std::weak_ptr<KeyboardView> weakView = controller_->keyboardView;
    std::weak_ptr<KeyboardViewModelImp> weakViewModel = view().viewModel;
    controller_.reset();
    host_.reset();
    // How many pieces of the answer had been read when the keyboard was dropped.
    const std::size_t read = service().extractedCount();
    // What was queued for the keyboard runs (and finds it gone); the rest of a streaming answer
    // is not read any more: its transfer was cancelled.
    loop().runUntil([] { return false; }, 600ms);
    runUntilIdle();
    // At most one more piece may be read, the one already in flight; any more would mean the
    // transfer went on after the keyboard was gone.
    EXPECT_LE(service().extractedCount(), read + 1);
    EXPECT_TRUE(weakController.expired());
    EXPECT_TRUE(weakView.expired());
    EXPECT_TRUE(weakViewModel.expired());
  }
}

}  // namespace
