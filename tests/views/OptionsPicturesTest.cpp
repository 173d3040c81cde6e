// Pictures of each assistant panel with an answer on screen, kept as test artefacts
// (KB_ARTIFACTS_DIR/options-*.png) for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/TestSupport.h"
#include "tests/views/OptionsTestSupport.h"

namespace {

using namespace options_test;

struct Scene {
  const char* name;
  std::string document;
  std::function<void(KeyboardWithAssistantTest&)> show;
};

// Google Test calls this to print a parameter in test output, so a Scene shows as its name and not
// as the raw bytes of its std::function.
void PrintTo(const Scene& s, std::ostream* out) {
  *out << s.name;
}

class OptionsPicturesTest : public KeyboardWithAssistantTest,
                            public ::testing::WithParamInterface<Scene> {};

// Waits for a whole answer in `text` (the service's answer to the latest prompt), and for its
// request to end (`apply` offered; none: the translate panel).
void awaitAnswer(KeyboardWithAssistantTest& t, const std::function<std::string()>& text,
                 const UIButton* apply) {
  // A failed ASSERT here returns only from this helper, not from the test, so the picture is still
  // taken with the failure recorded.
  auto prompt = t.awaitPrompt(1);
  ASSERT_TRUE(prompt);
  // The expected text is the service's fixed answer for the prompt it actually received, so the
  // wait ends only once the whole answer is shown.
  ASSERT_TRUE(t.awaitText(text, t.answerTo(*prompt)));
  // A panel with an Apply button enables it when its request ends; the translate panel passes
  // nullptr and is waited on through its spinner and button instead.
  if (apply) {
    ASSERT_TRUE(t.awaitApplyOffered(*apply));
  } else {
    ASSERT_TRUE(t.awaitTranslationEnded());
  }
}

TEST_P(OptionsPicturesTest, Picture) {
  const Scene& scene = GetParam();
  startKeyboard(scene.document);
  scene.show(*this);
  // Half a second on the manual clock lets pending layout and animation settle before the picture.
  host().runFor(0.5);
  // For example, the scene "reply-compact" is saved as KB_ARTIFACTS_DIR/options-reply-compact.png.
  const auto path =
      std::filesystem::path(KB_ARTIFACTS_DIR) / (std::string("options-") + scene.name + ".png");
  ASSERT_TRUE(host().screenshot(path.string()));
  // A picture file of 1000 bytes or fewer fails the test.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, OptionsPicturesTest,
    ::testing::Values(
        Scene{"improve", "this is  a test. it works well|",
              [](auto& t) {
                // The document has text before the cursor, so Improve has something to send.
                t.tapOption("Improve");
                awaitAnswer(
                    t, [&] { return t.textOf(t.view().resultTextView.get()); },
                    t.view().btnApplyResult.get().get());
              }},
        Scene{"reply-compact", "|",
              [](auto& t) {
                // Reply works on the pasteboard's text, which SetUp empties, so it is set before
                // tapping the option.
                UIPasteboard::generalPasteboard()->setString("Are we still meeting tomorrow?");
                t.tapOption("Reply");
                awaitAnswer(
                    t, [&] { return t.textOf(t.view().replyResultTextView.get()); },
                    t.view().btnApplyReplyResult.get().get());
              }},
        Scene{"reply-expanded", "|",
              [](auto& t) {
                UIPasteboard::generalPasteboard()->setString("Are we still meeting tomorrow?");
                t.tapOption("Reply");
                awaitAnswer(
                    t, [&] { return t.textOf(t.view().replyResultTextView.get()); },
                    t.view().btnApplyReplyResult.get().get());
                // The list is expanded only after the answer is whole, so the picture shows the
                // full reply list.
                t.tapCell(*t.view().replyCollectionView, "View all");
              }},
        Scene{"write", "|",
              [](auto& t) {
                t.tapOption("Write");
                // tapCell matches the cell's text exactly, so the title is spelled as the list
                // shows it.
                t.tapCell(*t.view().writeSuggestionsCollectionView, "Converstion starter");
                awaitAnswer(
                    t, [&] { return t.textOf(t.view().writeTextView.get()); },
                    t.view().btnApplyWriteResult.get().get());
              }},
        Scene{"translate", "|",
              [](auto& t) {
                t.tapOption("Translate");
                t.tap(*t.view().translateTextField);
                t.typeKeys("good morning");
                t.tap(*t.view().btnTranslateOrApply);
                awaitAnswer(
                    t, [&] { return t.textOf(t.view().translateResultTextView.get()); }, nullptr);
              }},
        Scene{"translate-languages", "|",
              [](auto& t) {
                t.tapOption("Translate");
                t.tap(*t.view().translateTextField);
                t.typeKeys("good morning");
                t.tap(*t.view().btnTranslateOrApply);
                awaitAnswer(
                    t, [&] { return t.textOf(t.view().translateResultTextView.get()); }, nullptr);
                // The language picker is opened over a finished translation.
                t.tap(*t.view().btnSelectLanguages);
              }},
        Scene{"no-text", "|",
              [](auto& t) {
                t.tapOption("Improve");
                // With nothing around the cursor, Improve has no text to work on; 1.5 s on the
                // clock lets the screen that follows come up.
                t.host().runFor(1.5);
              }},
        // The user's own subject, sent from the write panel's field.
        Scene{"write-subject", "|",
              [](auto& t) {
                t.tapOption("Write");
                t.tap(*t.view().writeTextField);
                t.typeKeys("a thank you note");
                t.tap(*t.view().btnApplyWrite);
                awaitAnswer(
                    t, [&] { return t.textOf(t.view().writeTextView.get()); },
                    t.view().btnApplyWriteResult.get().get());
              }},
        // The service is stopped: nothing answers on its port.
        Scene{"failure", "hello there|",
              [](auto& t) {
                // This client points at a port where nothing listens, so the request fails;
                // because it is not the shared client, TearDown cancels its session.
                t.controller().apiManager = ApiManager::makeWithApiUrl(
                    "https://127.0.0.1:" + std::to_string(closedPort()) + "/chat");
                t.tapOption("Improve");
                // The no-text view is what the panel shows on failure; the wait is real time, up
                // to 10 s.
                ASSERT_TRUE(RunLoop::main().runUntil(
                    [&] { return !t.view().noTextView->isHidden(); }, 10s));
              }}),
    [](const auto& info) {
      // Generated test names may not contain '-', so "reply-expanded" becomes "reply_expanded".
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
