// Every panel and overlay at every screen size, through the real keyboard in the host: each of
// its buttons lies whole inside the keyboard, a finger at its centre reaches it, and tapping it
// does what the button is for. Each scene is opened as a person opens it (the accessory bar's
// options, the fields, the panels' own buttons) on a fresh keyboard, once for every button; the
// service holds its answers where a scene waits for one, so that what is on screen does not
// depend on how fast the network is.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "keyboard/KeyType.h"
#include "platform/uikit/UIWindow.h"
#include "tests/views/OptionsTestSupport.h"

namespace {

using namespace options_test;

struct ScreenSize {
  const char* name;
  CGSize size;
};

const ScreenSize kScreens[] = {{"Portrait390x844", {390, 844}},
                               {"Landscape844x390", {844, 390}},
                               {"Portrait320x568", {320, 568}},
                               {"Landscape568x320", {568, 320}}};

class ReachTest;
using Step = std::function<void(ReachTest&)>;

// A button of the scene and what its tap must have done.
struct Button {
  std::string outlet;
  Step effect;
  // The view whose text is the answer the tap takes, read just before it.
  std::string answerView = {};
};

struct Scene {
  const char* name;
  std::string document;
  Step open;
  // The panel or overlay whose buttons are tapped.
  std::string container;
  // All of its buttons on screen that a finger can reach; any other of its buttons is under the
  // generating overlay.
  std::vector<Button> buttons;
  // Views of it besides its buttons that must be whole on screen.
  std::vector<std::string> alsoInReach;
  // The panel lies in the column above the keys, which stay in reach.
  bool keysBeside = false;
};

void PrintTo(const Scene& scene, std::ostream* out) {
  *out << scene.name;
}
void PrintTo(const ScreenSize& screen, std::ostream* out) {
  *out << screen.name;
}

class ReachTest : public KeyboardWithAssistantTest {
 public:
  void step(const std::string& error) { ASSERT_EQ(error, ""); }
  void option(const std::string& title) { step(driver().option(title)); }
  void press(const std::string& name) { step(driver().press(name)); }
  void type(const std::string& text) { step(driver().type(text)); }

  // An outlet, or "<field>.clearButton": the clear button of the text field of that outlet.
  UIViewPtr outlet(const std::string& name) {
    static const std::string kClear = ".clearButton";
    if (name.size() > kClear.size() && name.ends_with(kClear)) {
      auto field = std::dynamic_pointer_cast<UITextField>(
          host().viewForOutlet(name.substr(0, name.size() - kClear.size())));
      if (!field || !field->clearButton())
        ADD_FAILURE() << "no field with a clear button: " << name;
      return field ? field->clearButton() : nullptr;
    }
    auto v = host().viewForOutlet(name);
    if (!v) ADD_FAILURE() << "no outlet " << name;
    return v;
  }
  bool shown(const std::string& name) {
    auto v = outlet(name);
    return v && visible(*v);
  }
  bool overlayShown() { return visible(*view().generatingTextView); }
  bool requestLive() { return controller().requests().live() != nullptr; }
  std::string document() { return host().documentText(); }

  // Runs the loop (laid out) until `done` holds, 10 s at most.
  bool waitUntil(const std::function<bool()>& done) {
    const bool ok = loop().runUntil(
        [&] {
          host().layout();
          return done();
        },
        10s);
    host().layout();
    return ok;
  }
  // The answer under way is whole: its Apply is offered.
  void awaitWhole(const std::string& apply) {
    auto button = std::dynamic_pointer_cast<UIButton>(outlet(apply));
    ASSERT_TRUE(button);
    ASSERT_TRUE(awaitApplyOffered(*button));
    host().runFor(0.5);
  }

  // --- What the taps do ---

  // The keys are back on top: a letter key can be touched.
  void expectKeysOnTop() {
    auto key = driver().key("q");
    ASSERT_TRUE(key) << "no letter key on screen";
    EXPECT_TRUE(driver().reachable(*key)) << "the keys are covered";
  }
  void expectClosed(const std::string& container) {
    EXPECT_FALSE(shown(container)) << container << " is still open";
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(requestLive());
    expectKeysOnTop();
  }
  // A new request is under way, the overlay standing over it (the service holds its answer).
  void expectWaitingAgain(std::size_t requestsBefore) {
    EXPECT_TRUE(requestLive());
    EXPECT_TRUE(overlayShown());
    EXPECT_TRUE(waitUntil([&] { return server().requestCount() > requestsBefore; }))
        << "the service received no new request";
  }
  // The answer shown went into the document.
  void expectApplied(const std::string& answer) {
    ASSERT_FALSE(answer.empty()) << "no answer was shown";
    EXPECT_NE(document(), documentBefore_) << "the document did not change";
    EXPECT_NE(document().find(answer), std::string::npos)
        << "'" << answer << "' is not in the document: " << document();
  }

  // What the answer view and the document read just before the tap; the service's request count
  // then.
  std::string answerBefore_;
  std::string documentBefore_;
  std::size_t requestsBefore_ = 0;

  // The keys beside a panel in the column keep their room: on screen, no two overlap, and each
  // takes a touch at its centre.
  void expectKeysApart() {
    auto keys = view().keyboardView.get();
    ASSERT_TRUE(visible(*keys)) << "the keys are not on screen";
    std::vector<std::pair<std::shared_ptr<UIButton>, CGRect>> shown;
    for (const auto& button : host().visibleButtons()) {
      // Keys only, not the spacers between them.
      if (button->isDescendantOfView(keys.get()) &&
          KeyType::fromRawValue(static_cast<int>(button->tag())))
        shown.emplace_back(button, button->convertRectToView(button->bounds(), nullptr));
    }
    ASSERT_FALSE(shown.empty()) << "no key on screen";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const auto& [key, frame] = shown[i];
      expectWhole(*key);
      EXPECT_TRUE(driver().reachable(*key)) << nameOf(*key) << " is covered";
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        const CGRect overlap = frame.intersection(shown[j].second);
        EXPECT_FALSE(overlap.width() > 0.5 && overlap.height() > 0.5)
            << nameOf(*key) << " and " << nameOf(*shown[j].first) << " overlap";
      }
    }
  }

  // --- Opening a scene ---

  // Opens the scene at the size on a fresh keyboard and service; false when it could not be
  // opened.
  bool openScene(const Scene& scene, const ScreenSize& screen) {
    driver_.reset();
    controller_.reset();
    host_.reset();
    service().resetOptions();
    UIPasteboard::generalPasteboard()->setString(std::nullopt);
    receivedBefore_ = server().requestCount();
    Host::Settings settings;
    settings.document = scene.document;
    settings.screenSize = screen.size;
    host_ = std::make_unique<Host>(settings);
    host_->proxy()->emptyContextIsAbsent = true;
    if (host_->start() != "") return false;
    driver_ = std::make_unique<KeyboardDriver>(*host_);
    controller_ = std::dynamic_pointer_cast<KeyboardViewController>(host_->controller());
    if (!controller_) return false;
    host().runFor(0.5);
    scene.open(*this);
    if (::testing::Test::HasFatalFailure()) return false;
    host().runFor(0.5);
    if (!shown(scene.container)) {
      ADD_FAILURE() << scene.container << " is not on screen";
      return false;
    }
    return true;
  }

  // The container's buttons on screen, in view-tree order.
  std::vector<std::shared_ptr<UIButton>> buttonsOf(const std::string& containerName) {
    auto container = host().viewForOutlet(containerName);
    std::vector<std::shared_ptr<UIButton>> out;
    for (const auto& button : host().visibleButtons()) {
      if (button->isDescendantOfView(container.get())) out.push_back(button);
    }
    return out;
  }

  std::string nameOf(const UIView& v) {
    for (const auto& name : host().visibleOutletNames()) {
      auto named = host().viewForOutlet(name);
      if (named.get() == &v) return name;
      if (auto field = std::dynamic_pointer_cast<UITextField>(named);
          field && field->clearButton().get() == &v)
        return name + ".clearButton";
    }
    if (auto title = KeyboardDriver::textOf(v); title && *title) return "'" + **title + "'";
    return v.className();
  }

  // Whole inside the keyboard, and nothing cuts it.
  void expectWhole(const UIView& v) {
    const CGRect frame = v.convertRectToView(v.bounds(), nullptr);
    const CGRect keyboard = host().window()->bounds();
    const auto visibleFrame = host().visibleFrame(v);
    const std::string name = nameOf(v);
    ASSERT_TRUE(visibleFrame) << name << " is not on screen";
    EXPECT_GE(frame.minX(), keyboard.minX() - 0.5) << name << " begins left of the keyboard";
    EXPECT_GE(frame.minY(), keyboard.minY() - 0.5) << name << " begins above the keyboard";
    EXPECT_LE(frame.maxX(), keyboard.maxX() + 0.5) << name << " ends beyond the keyboard";
    EXPECT_LE(frame.maxY(), keyboard.maxY() + 0.5) << name << " ends below the keyboard";
    EXPECT_NEAR(visibleFrame->height(), frame.height(), 0.5) << name << " is cut";
    EXPECT_NEAR(visibleFrame->width(), frame.width(), 0.5) << name << " is cut";
  }
};

class ButtonsInReachTest : public ReachTest,
                           public ::testing::WithParamInterface<std::tuple<Scene, ScreenSize>> {};

using T = ReachTest;

// --- The ways into the scenes ---

void openWritePanel(T& t) {
  t.option("Write");
  t.press("writeTextField");
  t.type("ab");
}

void openWriteResult(T& t) {
  openWritePanel(t);
  t.press("btnApplyWrite");
  t.awaitWhole("btnApplyWriteResult");
}

void openTranslatePanel(T& t) {
  t.option("Translate");
  t.press("translateTextField");
  t.type("hi");
}

void openTranslated(T& t) {
  openTranslatePanel(t);
  t.press("btnTranslateOrApply");
  ASSERT_TRUE(t.awaitTranslationEnded());
  ASSERT_TRUE(t.shown("translateResultTextView"));
}

void openLanguageSelection(T& t) {
  t.option("Translate");
  t.press("btnSelectLanguages");
}

void openReply(T& t) {
  UIPasteboard::generalPasteboard()->setString("Are we still meeting tomorrow?");
  t.option("Reply");
}

void openReplyResult(T& t) {
  openReply(t);
  t.awaitWhole("btnApplyReplyResult");
}

// An option of the accessory bar whose answer is whole.
Step answered(const char* option, const char* apply) {
  return [option, apply](T& t) {
    t.option(option);
    t.awaitWhole(apply);
  };
}

void openFailurePanel(T& t) {
  t.service().setSilent();
  t.option("Improve");
  ASSERT_TRUE(t.waitUntil([&] { return t.shown("btnTryAgain"); }));
  // The next request waits for the test.
  t.service().resetOptions();
  t.service().holdAnswers();
}

void openTextChangedPanel(T& t) {
  t.option("Improve");
  t.awaitWhole("btnApplyResult");
  t.host().changeDocument([](HostDocument& d) { d.setText("other words", ""); });
  t.press("btnApplyResult");
  ASSERT_EQ(T::textOf(t.view().lblNoTextMessage.get()), KeyboardView::kTextChangedMessage);
  t.service().holdAnswers();
}

// --- What the buttons do ---

Step closes(const std::string& container) {
  return [container](T& t) { t.expectClosed(container); };
}

// Apply on a panel whose answer is whole: the answer shown goes into the document and the panel
// closes.
Button applies(const std::string& apply, const std::string& container,
               const std::string& answerView) {
  return {apply,
          [container](T& t) {
            t.expectApplied(t.answerBefore_);
            EXPECT_FALSE(t.shown(container));
          },
          answerView};
}

// The field is emptied and still in sight.
Step fieldCleared(const std::string& field) {
  return [field](T& t) {
    auto view = std::dynamic_pointer_cast<UITextField>(t.outlet(field));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->text().value_or(""), "");
    EXPECT_TRUE(t.visible(*view));
  };
}

// The same request again: the overlay waits over it (the service holds the answer).
Step asksAgain() {
  return [](T& t) { t.expectWaitingAgain(t.requestsBefore_); };
}

const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = {
      {"GeneratingOverlay",
       "Hello there|",
       [](T& t) {
         t.service().holdAnswers();
         t.option("Improve");
       },
       "generatingTextView",
       {{"btnCancelGenerating", closes("generatingTextView")}},
       {"lblTitle"}},
      // A slip the service mends, so that Apply changes the text.
      {"ImproveResult",
       "teh cat sat|",
       answered("Improve", "btnApplyResult"),
       "checkGrammerView",
       {{"btnHideCheckGrammerView", closes("checkGrammerView")},
        {"btnRefreshResult",
         [](T& t) {
           EXPECT_TRUE(t.shown("checkGrammerView"));
           t.expectWaitingAgain(t.requestsBefore_);
         }},
        applies("btnApplyResult", "checkGrammerView", "resultTextView")},
       {"resultTextView"}},
      {"SpellCheck",
       "teh cat sat|",
       answered("Spell check", "btnApplySpellCheck"),
       "spellCheckView",
       {{"btnHideSpellCheck", closes("spellCheckView")},
        applies("btnApplySpellCheck", "spellCheckView", "spellCheckResultTextView")},
       {}},
      {"Paraphrase",
       "Hello there|",
       answered("Paraphrase", "btnApplyPhraseResult"),
       "paraphraseView",
       {{"btnClosePhraseView", closes("paraphraseView")},
        applies("btnApplyPhraseResult", "paraphraseView", "phraseResultTextView")},
       {}},
      {"Continue",
       "Hello there|",
       answered("Continue", "btnApplyContinueText"),
       "continueTextView",
       {{"btnHideContinueView", closes("continueTextView")},
        applies("btnApplyContinueText", "continueTextView", "continueResultTextView")},
       {}},
      {"WritePanel",
       "Hello there|",
       [](T& t) {
         t.service().holdAnswers();
         openWritePanel(t);
       },
       "writeMainView",
       {{"btnCloseWriteView", closes("writeMainView")},
        {"writeTextField.clearButton", fieldCleared("writeTextField")},
        {"btnApplyWrite", asksAgain()}},
       {"writeTextField"},
       true},
      {"WriteResult",
       "Hello there|",
       openWriteResult,
       "writeResultView",
       {{"btnCloseWriteResultView",
         [](T& t) {
           EXPECT_FALSE(t.shown("writeResultView"));
           EXPECT_FALSE(t.requestLive());
         }},
        applies("btnApplyWriteResult", "writeResultView", "writeTextView")},
       {}},
      {"ReplyWaiting",
       "Sure|",
       [](T& t) {
         t.service().holdAnswers();
         openReply(t);
       },
       "replyView",
       {{"btnCloseReplyView", closes("replyView")}},
       {"lblreplyText"}},
      {"ReplyResult",
       "Sure|",
       openReplyResult,
       "replyView",
       {{"btnCloseReplyView", closes("replyView")},
        {"btnReloadReplyResult",
         [](T& t) {
           EXPECT_TRUE(t.shown("replyView"));
           t.expectWaitingAgain(t.requestsBefore_);
         }},
        {"btnCopyToReplyResult",
         [](T& t) {
           EXPECT_EQ(UIPasteboard::generalPasteboard()->string(),
                     std::optional<std::string>(t.answerBefore_));
           EXPECT_TRUE(t.shown("replyCopiedView"));
         },
         "replyResultTextView"},
        applies("btnApplyReplyResult", "replyView", "replyResultTextView")},
       {"replyResultTextView"}},
      {"TranslatePanel",
       "Hello there|",
       [](T& t) {
         openTranslatePanel(t);
         t.service().holdAnswers();
       },
       "tranaslateView",
       {{"btnSelectLanguages", [](T& t) { EXPECT_TRUE(t.shown("languagesSelectionView")); }},
        {"btnTranslateOrApply",
         [](T& t) {
           EXPECT_TRUE(t.requestLive());
           EXPECT_TRUE(t.view().translateActivityIndicator->isAnimating());
         }},
        {"btnCloseOrBackTranslateView", closes("tranaslateView")},
        {"translateTextField.clearButton", fieldCleared("translateTextField")}},
       {"translateTextField"},
       true},
      {"Translated",
       "Hello there|",
       openTranslated,
       "tranaslateView",
       {{"btnSelectLanguages", [](T& t) { EXPECT_TRUE(t.shown("languagesSelectionView")); }},
        {"btnTranslateOrApply",
         [](T& t) {
           t.expectApplied(t.answerBefore_);
           EXPECT_EQ(T::textOf(t.view().translateTextField.get()), "");
         },
         "translateResultTextView"},
        // Back to the field, emptied for the next text.
        {"btnCloseOrBackTranslateView",
         [](T& t) {
           EXPECT_TRUE(t.shown("tranaslateView"));
           EXPECT_FALSE(t.shown("translateResultTextView"));
           EXPECT_EQ(T::textOf(t.view().translateTextField.get()), "");
         }},
        {"translateTextField.clearButton", fieldCleared("translateTextField")}},
       {"translateTextField", "translateResultTextView"},
       true},
      {"LanguageSelection",
       "Hello there|",
       openLanguageSelection,
       "languagesSelectionView",
       {{"btnHideLanguagesSelectionView",
         [](T& t) {
           EXPECT_FALSE(t.shown("languagesSelectionView"));
           EXPECT_TRUE(t.shown("tranaslateView"));
         }},
        {"btnApplyLanguagesSelection",
         [](T& t) {
           EXPECT_FALSE(t.shown("languagesSelectionView"));
           EXPECT_TRUE(t.shown("tranaslateView"));
         }}},
       {"fromLanguagesPickerView", "toLanguagesPickerView"}},
      {"NoTextPanel",
       "|",
       [](T& t) {
         t.option("Improve");
         t.host().runFor(2);
       },
       "noTextView",
       {{"btnOpenKeyboard", closes("noTextView")}, {"btnCloseNoTextView", closes("noTextView")}},
       {"lblTitleNoTextView"}},
      {"FailurePanel",
       "Hello there|",
       openFailurePanel,
       "noTextView",
       {{"btnTryAgain",
         [](T& t) {
           EXPECT_FALSE(t.shown("noTextView"));
           t.expectWaitingAgain(t.requestsBefore_);
         }},
        {"btnOpenKeyboard", closes("noTextView")},
        {"btnCloseNoTextView", closes("noTextView")}},
       {"lblTitleNoTextView"}},
      {"TextChangedPanel",
       "Hello there|",
       openTextChangedPanel,
       "noTextView",
       {{"btnCopyAnswer",
         [](T& t) {
           EXPECT_EQ(UIPasteboard::generalPasteboard()->string(),
                     std::optional<std::string>(T::textOf(t.view().resultTextView.get())));
           EXPECT_EQ(T::textOf(t.view().lblNoTextMessage.get()),
                     KeyboardView::kAnswerCopiedMessage);
           EXPECT_EQ(t.document(), "other words|");
         }},
        {"btnTryAgain",
         [](T& t) {
           EXPECT_FALSE(t.shown("noTextView"));
           t.expectWaitingAgain(t.requestsBefore_);
         }},
        {"btnCloseNoTextView",
         [](T& t) {
           t.expectClosed("noTextView");
           EXPECT_EQ(t.document(), "other words|");
         }}},
       {"lblTitleNoTextView"}},
  };
  return all;
}

// Each button in turn, on the scene opened afresh: it lies whole inside the keyboard, a touch
// at its centre, hit tested as a finger's, reaches it, and the tap has its effect.
TEST_P(ButtonsInReachTest, EveryButtonCanBeTappedAndDoesItsWork) {
  const auto& [scene, screen] = GetParam();
  ASSERT_TRUE(openScene(scene, screen));
  for (const auto& name : scene.alsoInReach) {
    SCOPED_TRACE(name);
    auto v = outlet(name);
    ASSERT_TRUE(v);
    expectWhole(*v);
  }
  if (scene.keysBeside) expectKeysApart();
  // No button the table leaves out, except under the overlay.
  std::set<std::string> listed;
  for (const Button& b : scene.buttons) listed.insert(b.outlet);
  for (const auto& button : buttonsOf(scene.container)) {
    const std::string name = nameOf(*button);
    if (listed.count(name)) continue;
    const auto frame = host().visibleFrame(*button);
    ASSERT_TRUE(frame);
    auto hit = host().window()->hitTest(frame->center(), nullptr);
    EXPECT_TRUE(hit && hit->isDescendantOfView(view().generatingTextView.get().get()))
        << name << " in " << button->superview()->className() << " of " << scene.container
        << " is on screen and not in the table";
  }
  for (std::size_t i = 0; i < scene.buttons.size(); ++i) {
    const Button& entry = scene.buttons[i];
    SCOPED_TRACE(entry.outlet);
    if (i > 0) {
      ASSERT_TRUE(openScene(scene, screen));
    }
    auto button = outlet(entry.outlet);
    ASSERT_TRUE(button);
    ASSERT_TRUE(visible(*button)) << entry.outlet << " is not on screen";
    expectWhole(*button);
    EXPECT_TRUE(driver().reachable(*button)) << entry.outlet << " is covered";
    answerBefore_.clear();
    if (!entry.answerView.empty()) {
      auto answer = outlet(entry.answerView);
      ASSERT_TRUE(answer);
      answerBefore_ = KeyboardDriver::textOf(*answer).value_or(std::nullopt).value_or("");
    }
    requestsBefore_ = server().requestCount();
    documentBefore_ = document();
    ASSERT_EQ(driver().touchView(*button), "");
    host().layout();
    entry.effect(*this);
  }
}

INSTANTIATE_TEST_SUITE_P(PanelsAndOverlays, ButtonsInReachTest,
                         ::testing::Combine(::testing::ValuesIn(scenes()),
                                            ::testing::ValuesIn(kScreens)),
                         [](const ::testing::TestParamInfo<std::tuple<Scene, ScreenSize>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
