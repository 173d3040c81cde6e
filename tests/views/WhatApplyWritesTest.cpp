// What Apply writes, through the real keyboard in the host: each answer goes in by what it was
// made from (in place of the sent text where it stands now, after the text it continues, or at
// the cursor), and the host's own edits between the answer and the tap (typing, a tap that moves
// the cursor, a paste, another field) lose nothing and double nothing. When the sent text is not
// there whole, nothing is deleted and the panel says so, with Copy and Try again.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/foundation/URLSessionTestServer.h"
#include "tests/views/OptionsTestSupport.h"

namespace {

using namespace options_test;

std::string line(const std::string& content) {
  nlohmann::json j = {{"choices", {{{"index", 0}, {"delta", {{"content", content}}}}}}};
  return j.dump() + "\n";
}

// Answers every request with the answer set last, in pieces of a few characters; trusted while
// the object lives.
class SetAnswerService {
 public:
  SetAnswerService() {
    server_.server().Post("/chat",
                          [this](const httplib::Request& request, httplib::Response& response) {
                            std::lock_guard lock(mutex_);
                            prompts_.push_back(parseRequestBody(request.body).content);
                            std::string body;
                            for (std::size_t at = 0; at < answer_.size(); at += 4)
                              body += line(answer_.substr(at, 4));
                            response.set_content(body, "application/x-ndjson");
                          });
    server_.start();
    trust_.emplace(server_.certificatePath());
  }
  ~SetAnswerService() {
    trust_.reset();
    server_.stop();
  }
  std::string chatUrl() const { return server_.url("/chat"); }
  void setAnswer(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<std::string> prompts() {
    std::lock_guard lock(mutex_);
    return prompts_;
  }

 private:
  URLSessionTestServer server_;
  std::optional<ScopedTrust> trust_;
  std::mutex mutex_;
  std::string answer_;
  std::vector<std::string> prompts_;
};

class WhatApplyWritesTest : public KeyboardWithAssistantTest {
 public:
  void TearDown() override {
    KeyboardWithAssistantTest::TearDown();
    if (client_ && client_->session()) client_->session()->invalidateAndCancel();
    client_.reset();
  }

  // Starts on `document` ("before|after", or "before[selected]after"), talking to `service`.
  void start(const std::string& document, SetAnswerService& service) {
    std::string text = document;
    std::size_t selected = 0;
    if (auto open = text.find('['); open != std::string::npos) {
      const auto close = text.find(']', open);
      selected = close - open - 1;
      text.erase(close, 1);
      text.replace(open, 1, "|");
    }
    startKeyboard(text);
    if (selected > 0) {
      host().changeDocument([&](HostDocument& d) { d.select(d.cursor(), selected); });
    }
    if (client_ && client_->session()) client_->session()->invalidateAndCancel();
    client_ = ApiManager::makeWithApiUrl(service.chatUrl());
    controller().apiManager = client_;
  }

  // What the no-text panel's place says now, if it is on screen.
  std::string panelMessage() {
    if (!visible(*view().noTextView)) return "";
    return textOf(view().lblNoTextMessage.get());
  }

  std::shared_ptr<ApiManager> client_;
};

// An option as the user opens it, and its Apply.
struct Opening {
  const char* name;
  std::function<void(WhatApplyWritesTest&)> open;
  std::function<UIButton&(WhatApplyWritesTest&)> apply;
};

Opening option(const char* title, Outlet<UIButton> KeyboardView::*apply) {
  return {title, [title](WhatApplyWritesTest& t) { t.tapOption(title); },
          [apply](WhatApplyWritesTest& t) -> UIButton& { return *(t.view().*apply); }};
}

const Opening kImprove = option("Improve", &KeyboardView::btnApplyResult);
const Opening kSpellCheck = option("Spell check", &KeyboardView::btnApplySpellCheck);
const Opening kParaphrase = option("Paraphrase", &KeyboardView::btnApplyPhraseResult);
const Opening kContinue = option("Continue", &KeyboardView::btnApplyContinueText);
const Opening kReply = {
    "Reply", [](WhatApplyWritesTest& t) { t.tapOption("Reply"); },
    [](WhatApplyWritesTest& t) -> UIButton& { return *t.view().btnApplyReplyResult; }};
const Opening kWriteSubject = {
    "Write a subject",
    [](WhatApplyWritesTest& t) {
      t.tapOption("Write");
      t.tap(*t.view().writeTextField);
      t.typeKeys("a poem about cats");
      t.tap(*t.view().btnApplyWrite);
    },
    [](WhatApplyWritesTest& t) -> UIButton& { return *t.view().btnApplyWriteResult; }};
// Nothing on screen asks for this (the field's Apply is hidden while the field is empty).
const Opening kWriteFromDocument = {
    "Write from the document",
    [](WhatApplyWritesTest& t) {
      t.tapOption("Write");
      t.controller().requestWriteFromDocument();
    },
    [](WhatApplyWritesTest& t) -> UIButton& { return *t.view().btnApplyWriteResult; }};

// The host's own edit between the answer and Apply, made as a hardware keyboard, a tap, a paste
// or a switch to another field would make it.
using HostEdit = std::function<void(HostDocument&)>;
const HostEdit kNoEdit;
HostEdit typed(const std::string& text) {
  return [text](HostDocument& d) { d.insertText(text); };
}
HostEdit tappedAt(std::size_t offset) {
  return [offset](HostDocument& d) { d.setCursor(offset); };
}
HostEdit pastedAt(std::size_t offset, const std::string& text) {
  return [offset, text](HostDocument& d) {
    d.setCursor(offset);
    d.insertText(text);
  };
}
HostEdit otherField(const std::string& before, const std::string& after) {
  return [before, after](HostDocument& d) { d.setText(before, after); };
}

struct ApplyCase {
  const char* name;
  std::string document;
  std::string pasteboard;
  Opening opening;
  std::string answer;
  HostEdit edit;
  // The document after Apply ("before|after"); kChanged: left as the edit made it, and the
  // panel says the text has changed.
  std::string after;
};
const std::string kChanged = "<changed>";

void PrintTo(const ApplyCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<ApplyCase> applyCases() {
  return {
      // Continue: after the text it continues, which stays once.
      {"ContinueAtTheEnd", "My day was long. I went home|", "", kContinue,
       " And then the story ended.", kNoEdit,
       "My day was long. I went home And then the story ended.|"},
      {"ContinueMidText", "first part |second part", "", kContinue, " And more.", kNoEdit,
       "first part second part And more.|"},
      {"ContinueThatRepeatsTheText", "first part |second part", "", kContinue,
       "first part second part and more.", kNoEdit, "first part second part and more.|"},
      {"ContinueAfterTheHostTyped", "I went home|", "", kContinue, " And slept.", typed(" PLUS"),
       "I went home And slept. PLUS|"},
      // Reply and a written subject: at the cursor, in place of a selection, nothing else.
      {"Reply", "Dear Bob, |", "Are you coming at five?", kReply, "Sure, see you then!", kNoEdit,
       "Dear Bob, Sure, see you then!|"},
      {"ReplyInPlaceOfASelection", "Dear [Bob]", "Are you coming?", kReply, "Sure!", kNoEdit,
       "Dear Sure!|"},
      {"ReplyAfterTheHostTyped", "Dear Bob, |", "Lunch?", kReply, "Yes.", typed("x"),
       "Dear Bob, xYes.|"},
      {"WriteASubject", "Dear Sam, |", "", kWriteSubject, "Cats nap all day.", kNoEdit,
       "Dear Sam, Cats nap all day.|"},
      // Improve, spell check, paraphrase and write from the document: exactly the sent text.
      {"ImproveWithTextAfterTheCursor", "first part |second part", "", kImprove, "First part ",
       kNoEdit, "First part |second part"},
      {"ImproveAfterTheHostTyped", "some text|", "", kImprove, "Some text.", typed(" PLUS"),
       "Some text. PLUS|"},
      {"ImproveAfterATapAtTheStart", "some text|", "", kImprove, "Some text.", tappedAt(0),
       "|Some text."},
      {"ImproveAfterAPasteBeforeIt", "some text|", "", kImprove, "Some text.", pastedAt(0, "Hi "),
       "Hi |Some text."},
      {"ImproveInAnotherField", "some text|", "", kImprove, "Some text.",
       otherField("other field", ""), kChanged},
      {"ImproveOfATextTypedAgain", "ha ha|", "", kImprove, "Ha ha.", typed(" ha ha"),
       "Ha ha. ha ha|"},
      {"SpellCheckAfterTheHostTyped", "teh cat|", "", kSpellCheck, "The cat", typed(" sat"),
       "The cat sat|"},
      {"ParaphraseOfATextTheHostCut", "it is late|", "", kParaphrase, "The hour is late.",
       otherField("it is ", ""), kChanged},
      {"WriteFromTheDocument", "hello there|", "", kWriteFromDocument, "Greetings to you.",
       typed("!"), "Greetings to you.!|"},
  };
}

class ApplyMadeFromTest : public WhatApplyWritesTest,
                          public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyMadeFromTest, NothingLostNothingTwice) {
  const ApplyCase& c = GetParam();
  SetAnswerService service;
  service.setAnswer(c.answer);
  start(c.document, service);
  if (!c.pasteboard.empty()) UIPasteboard::generalPasteboard()->setString(c.pasteboard);
  c.opening.open(*this);
  UIButton& apply = c.opening.apply(*this);
  ASSERT_TRUE(awaitApplyOffered(apply));
  if (c.edit) host().changeDocument(c.edit);
  const std::string edited = host().document().marked();
  ASSERT_TRUE(tap(apply));
  if (c.after == kChanged) {
    EXPECT_EQ(host().document().marked(), edited) << "nothing is deleted";
    EXPECT_EQ(panelMessage(), KeyboardView::kTextChangedMessage);
    EXPECT_TRUE(visible(*view().btnCopyAnswer));
    EXPECT_TRUE(visible(*view().btnTryAgain));
  } else {
    EXPECT_EQ(host().document().marked(), c.after);
    EXPECT_EQ(panelMessage(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyMadeFromTest, ::testing::ValuesIn(applyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WhatApplyWritesTest, WithTheTextChangedCopyTakesTheAnswerAndTryAgainSendsTheTextNow) {
  SetAnswerService service;
  service.setAnswer("Some text.");
  start("some text|", service);
  ASSERT_TRUE(tapOption("Improve"));
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));
  host().changeDocument(otherField("other words", ""));
  ASSERT_TRUE(tap(*view().btnApplyResult));
  ASSERT_EQ(panelMessage(), KeyboardView::kTextChangedMessage);

  ASSERT_TRUE(tap(*view().btnCopyAnswer));
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), std::optional<std::string>("Some text."));
  EXPECT_EQ(host().document().marked(), "other words|");

  service.setAnswer("Other words.");
  ASSERT_TRUE(tap(*view().btnTryAgain));
  ASSERT_TRUE(awaitApplyOffered(*view().btnApplyResult));
  ASSERT_EQ(service.prompts().size(), 2u);
  EXPECT_EQ(service.prompts().back(),
            "Improve text in \"other words\" and only return the correct text with out adding "
            "any adittional text or \".");
  ASSERT_TRUE(tap(*view().btnApplyResult));
  EXPECT_EQ(host().document().marked(), "Other words.|");
}

}  // namespace
