/*
 * Drives KeyboardViewController through the host fixture. The fixture starts it with a document in
 * which "|" marks the cursor, taps keys, and reads the document back. The tests cover loading and
 * appearance, wiring to the view model, shift following the document, opening the containing app,
 * space and period rules, and replacing text with an assistant answer. ScriptedProxy replaces the
 * host's proxy when a test needs absent contexts or a record of edits.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/KeyboardViewController.h"
#include "keyboard/KeyboardUtilities.h"
#include "platform/foundation/Bundle.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/NSExtensionContext.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/SettingsLockHolder.h"
#include "tests/views/KeyboardHostTestSupport.h"
#include "views/KeyboardView.h"

namespace {

// A host proxy whose answers the test sets: texts may be absent, edits are recorded.
class ScriptedProxy : public UITextDocumentProxy {
 public:
  std::optional<std::string> documentContextBeforeInput() const override { return before; }
  std::optional<std::string> documentContextAfterInput() const override { return after; }
  std::optional<std::string> selectedText() const override { return std::nullopt; }
  // Absent and empty count alike: there is text only if either side is present and non-empty.
  bool hasText() const override {
    return (before && !before->empty()) || (after && !after->empty());
  }
  void insertText(const std::string& text) override {
    edits.push_back("insert " + text);
    // Appends to the text before the cursor so later reads see the insertion. deleteBackward only
    // records and changes no text.
    before = before.value_or("") + text;
  }
  void deleteBackward() override { edits.push_back("delete"); }
  void adjustTextPositionByCharacterOffset(long offset) override {
    edits.push_back("move " + std::to_string(offset));
  }
  bool respondsToKeyboardAppearance() const override { return answersAppearance; }
  UIKeyboardAppearance keyboardAppearance() const override { return appearance; }

  std::optional<std::string> before;
  std::optional<std::string> after;
  bool answersAppearance = true;
  UIKeyboardAppearance appearance = UIKeyboardAppearance::Default;
  std::vector<std::string> edits;
};

std::vector<std::string> upper(std::vector<std::string> titles) {
  for (auto& t : titles) {
    // The cast to unsigned char keeps bytes of 0x80 and up valid arguments to toupper.
    for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return titles;
}

class KeyboardViewControllerTest : public KeyboardHostTest {
 protected:
  // Improve's answer made from the text before the cursor now, applied at once.
  void applyImprove(const std::string& answer) {
    // The source is captured at the moment of the call, so the answer replaces the text then
    // before the cursor.
    controller().applyAnswerText(answer, AnswerOption::improve,
                                 controller().sourceNow(AnswerSource::Kind::before));
  }
  // Hands the controller a proxy of the test's own (both the kept one and the system's).
  std::shared_ptr<ScriptedProxy> useScriptedProxy() {
    auto proxy = std::make_shared<ScriptedProxy>();
    // Both the kept proxy and the system's are set, so code reading either one sees the scripted
    // proxy.
    controller().proxy = proxy;
    controller().setTextDocumentProxy(proxy);
    return proxy;
  }
  bool shiftOn() { return viewModel().isShiftKeyEnabled; }
  // Turns the one-shot shift off the way a user does: by typing a letter.
  void typeLetterToDropShift() {
    tap("x");
    ASSERT_FALSE(shiftOn());
  }
};

// --- Start-up and life cycle ---

TEST_F(KeyboardViewControllerTest, StartsAsThePrincipalClassWithItsViewWired) {
  start();
  ASSERT_EQ(host().principalClassName(), "KeyboardViewController");
  KeyboardViewController& c = controller();
  EXPECT_EQ(c.proxy, host().proxy());
  EXPECT_EQ(c.apiManager, ApiManager::shared());
  ASSERT_TRUE(c.keyboardView);
  EXPECT_EQ(c.keyboardView->superview(), c.view());
  // Pinned to the four edges of the controller's view.
  EXPECT_EQ(c.keyboardView->frame(), c.view()->bounds());
  ASSERT_TRUE(view().viewModel);
  EXPECT_EQ(viewModel().delegate.lock().get(), static_cast<KeyboardViewDelegate*>(&c));
  EXPECT_EQ(viewModel().aiOptionsDelegate.lock().get(), static_cast<AIOptionsDelegate*>(&c));
  EXPECT_EQ(viewModel().specialKeysDelegate.lock().get(), static_cast<SpecialKeyPressed*>(&view()));
  EXPECT_EQ(viewModel().mainViewRef.lock(), view().mainView.lock());
  EXPECT_TRUE(view().emojiView->isHidden());
  // 390 is the width the fixture starts the host at. Rotation tests move it to 844.
  EXPECT_EQ(KeyboardUtilities::shared().screenWidth, 390);
  // The rows of the first appearance show the shift that loading turned on.
  EXPECT_TRUE(shiftOn());
  // stackRow3 holds the first letter row and stackRow2 the second.
  EXPECT_EQ(titles(*view().stackRow3), upper(lettersKeys()[0]));
  EXPECT_EQ(titles(*view().stackRow2), upper(lettersKeys()[1]));
}

TEST_F(KeyboardViewControllerTest, NextKeyboardButtonIsMadeButHiddenAtEveryAppearance) {
  start();
  auto button = controller().nextKeyboardButton;
  ASSERT_TRUE(button);
  EXPECT_EQ(button->titleForState(UIControlStateNormal),
            std::optional<std::string>("Next Keyboard"));
  EXPECT_EQ(button->superview(), controller().view());
  EXPECT_FALSE(button->translatesAutoresizingMaskIntoConstraints());
  EXPECT_TRUE(button->isHidden());
  EXPECT_EQ(controller().outletValue("nextKeyboardButton"), button);

  // viewWillAppear hides the button again after the test shows it.
  button->setHidden(false);
  controller().viewWillAppear(false);
  EXPECT_TRUE(button->isHidden());

  // Its touches ask the system for the list of keyboards.
  const auto before = controller().inputModeListRequestCount();
  button->sendActionsForControlEvents(UIControlEventTouchDown);
  EXPECT_EQ(controller().inputModeListRequestCount(), before + 1);
}

TEST_F(KeyboardViewControllerTest, WritesFullAccessIntoTheSharedSettings) {
  // Each pass starts the keyboard afresh, and the containing app's defaults must hold the granted
  // value.
  for (bool granted : {true, false}) {
    SCOPED_TRACE(granted);
    Host::Settings settings;
    settings.hasFullAccess = granted;
    start(settings);
    EXPECT_EQ(defaults().containingApp().boolForKey("hasFullAccess"), granted);
  }
}

// Another process holding the settings folder's lock (the containing app suspended while it
// writes) does not hold up the start: the keyboard comes up and types at once, and the setting
// is written by a retry on the run loop once the lock is free.
TEST_F(KeyboardViewControllerTest, AHeldSettingsLockDoesNotHoldUpTheStart) {
  // The settings file the setting lands in. It must not exist while the lock is held.
  const auto file = defaults().path() / "group.of.test.corvan.json";
  SettingsLockHolder holder(defaults().path());
  ASSERT_TRUE(holder.held());
  ::testing::internal::CaptureStderr();
  Host::Settings settings;
  settings.hasFullAccess = true;
  start(settings);
  type("hello");
  EXPECT_TRUE(holder.stillHolding()) << "the keyboard started and typed while the lock was held";
  // Shift was on at the start, so the first letter typed came out capital.
  EXPECT_EQ(document(), "Hello|");
  EXPECT_FALSE(std::filesystem::exists(file));

  holder.release();
  // Runs the run loop so the retry can take the freed lock and write the file. The captured stderr
  // is shown if the check fails.
  runFor(3);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(readFile(file).find("\"hasFullAccess\": true"), std::string::npos) << err;
}

TEST_F(KeyboardViewControllerTest, GlobeKeyShownExactlyWhenTheSystemAsksForASwitchKey) {
  for (bool needed : {true, false}) {
    SCOPED_TRACE(needed);
    Host::Settings settings;
    settings.needsInputModeSwitchKey = needed;
    start(settings);
    // The select-keyboards button is shown exactly when the globe key is not.
    EXPECT_EQ(viewModel().showSelectKeyboardsButton, !needed);
    EXPECT_EQ(key("globe") != nullptr, needed);
    // Later changes are not picked up.
    controller().setNeedsInputModeSwitchKey(!needed);
    host().rotate({844, 390});
    EXPECT_EQ(key("globe") != nullptr, needed);
  }
}

TEST_F(KeyboardViewControllerTest, LoadingBuildsLowerCaseRowsWithShiftAlreadyOn) {
  // Made by name through the registry. Before loading, the controller has no keyboard view, proxy
  // or next-keyboard button.
  auto made = ClassRegistry::shared().create("KeyboardViewController");
  auto c = std::dynamic_pointer_cast<KeyboardViewController>(made);
  ASSERT_TRUE(c);
  c->initWithNibName(std::nullopt, nullptr);
  EXPECT_FALSE(c->keyboardView);
  EXPECT_FALSE(c->proxy);
  EXPECT_FALSE(c->nextKeyboardButton);
  auto document = std::make_shared<HostDocument>();
  c->setTextDocumentProxy(std::make_shared<HostTextDocumentProxy>(document));
  c->loadViewIfNeeded();

  ASSERT_TRUE(c->keyboardView && c->keyboardView->viewModel);
  // Loading sets the shift flag but builds lower-case titles. The rows only switch to capitals at
  // appearance, when the button is also hidden.
  EXPECT_TRUE(c->keyboardView->viewModel->isShiftKeyEnabled);
  EXPECT_EQ(titles(*c->keyboardView->stackRow3), lettersKeys()[0]);
  EXPECT_FALSE(c->nextKeyboardButton->isHidden());

  c->viewWillAppear(false);
  c->viewDidAppear(false);
  EXPECT_TRUE(c->nextKeyboardButton->isHidden());
  EXPECT_EQ(titles(*c->keyboardView->stackRow3), upper(lettersKeys()[0]));
}

TEST_F(KeyboardViewControllerTest, RotationBringsBackTheLettersInTheBaseState) {
  start();
  // "123" switches to the numeric rows, and rotation must bring the letters back and hide both
  // panels.
  tap("123");
  EXPECT_EQ(titles(*view().stackRow3), numericKeys()[0]);
  view().noTextView->setHidden(false);
  view().writeMainView->setHidden(false);

  ASSERT_EQ(host().rotate({844, 390}), "");
  EXPECT_EQ(KeyboardUtilities::shared().screenWidth, 844);
  EXPECT_EQ(titles(*view().stackRow3).size(), lettersKeys()[0].size());
  EXPECT_TRUE(view().noTextView->isHidden());
  EXPECT_TRUE(view().writeMainView->isHidden());
  // Keys are sized from the new width.
  auto q = key("Q");
  ASSERT_TRUE(q);
  // At 844 points wide, Q is wider than 60.
  EXPECT_GT(q->frame().size.width, 60);
}

// --- textDidChange: ---

TEST_F(KeyboardViewControllerTest, TextDidChangeTurnsShiftOnOnlyForAnEmptyDocument) {
  struct Case {
    std::optional<std::string> before, after;
    bool shift;
  };
  // Shift comes on only when both sides are absent or empty. Any non-empty side leaves it off.
  const std::vector<Case> cases = {
      {std::nullopt, "", true}, {std::nullopt, std::nullopt, true}, {"", "", true},
      {"", "x", false},         {"a", std::nullopt, false},         {std::nullopt, "b", false},
  };
  start("Hi|");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.value_or("<none>") + "|" + c.after.value_or("<none>"));
    auto proxy = useScriptedProxy();
    // The flag is forced off and the rows rebuilt, so the titles check shows what textDidChange
    // changed.
    viewModel().isShiftKeyEnabled = false;
    view().updateKeyRows();
    proxy->before = c.before;
    proxy->after = c.after;
    controller().textDidChange(proxy);
    EXPECT_EQ(shiftOn(), c.shift);
    EXPECT_EQ(titles(*view().stackRow3), c.shift ? upper(lettersKeys()[0]) : lettersKeys()[0]);
  }
}

TEST_F(KeyboardViewControllerTest, TextDidChangeNeverTurnsShiftOff) {
  start("Hi|");
  viewModel().isShiftKeyEnabled = true;
  // setDocument reaches textDidChange. A non-empty document leaves shift as it was.
  host().setDocument("some text|");
  EXPECT_TRUE(shiftOn());
}

TEST_F(KeyboardViewControllerTest, HostEmptyingTheDocumentTurnsShiftOn) {
  start("Hi|");
  typeLetterToDropShift();
  host().setDocument("|");
  EXPECT_TRUE(shiftOn());
  EXPECT_EQ(titles(*view().stackRow3), upper(lettersKeys()[0]));
}

TEST_F(KeyboardViewControllerTest, NextKeyboardTitleColourFollowsTheKeyboardAppearance) {
  struct Case {
    bool answers;
    UIKeyboardAppearance appearance;
    bool white;
  };
  // The title turns white only when the proxy answers and reports Dark. A proxy that does not
  // answer gives black even if its appearance is Dark.
  const std::vector<Case> cases = {
      {true, UIKeyboardAppearance::Dark, true},
      {true, UIKeyboardAppearance::Light, false},
      {true, UIKeyboardAppearance::Default, false},
      {false, UIKeyboardAppearance::Dark, false},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.appearance));
    auto proxy = useScriptedProxy();
    proxy->answersAppearance = c.answers;
    proxy->appearance = c.appearance;
    controller().textDidChange(proxy);
    auto colour = controller().nextKeyboardButton->titleColorForState(UIControlStateNormal);
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->cgColor(),
              (c.white ? UIColor::whiteColor() : UIColor::blackColor())->cgColor());
  }
}

// --- openContainingApp ---

TEST_F(KeyboardViewControllerTest, OpensTheContainingAppThroughContextOrResponderChain) {
  struct Case {
    const char* name;
    bool hasContext;
    bool contextOpens;
    std::vector<Host::OpenedVia> via;
  };
  // A context that opens the URL ends the attempt. A context that fails falls back to the
  // application, and with no context the application is used straight away.
  const std::vector<Case> cases = {
      {"context opens", true, true, {Host::OpenedVia::extensionContext}},
      {"context fails",
       true,
       false,
       {Host::OpenedVia::extensionContext, Host::OpenedVia::application}},
      {"no context", false, true, {Host::OpenedVia::application}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host::Settings settings;
    settings.hasExtensionContext = c.hasContext;
    settings.extensionContextOpensURLs = c.contextOpens;
    start(settings);
    // The accessory bar's button for it.
    ASSERT_TRUE(host().tapView(*view().btnHideOptions));
    // Lets the asynchronous open and its completion run before the opened URLs are read.
    host().runUntilIdle();
    std::vector<Host::OpenedVia> via;
    for (const auto& opened : host().openedURLs()) {
      EXPECT_EQ(opened.url, "openApp://");
      via.push_back(opened.via);
    }
    EXPECT_EQ(via, c.via);
  }
}

TEST_F(KeyboardViewControllerTest, AFailedOpenWalksNothingOnceTheControllerIsGone) {
  auto app = UIApplication::sharedApplication();
  app->clearOpenedURLs();
  auto context = std::make_shared<NSExtensionContext>();
  context->setOpensURLs(false);
  std::weak_ptr<KeyboardViewController> weak;
  {
    auto c = std::dynamic_pointer_cast<KeyboardViewController>(
        ClassRegistry::shared().create("KeyboardViewController"));
    ASSERT_TRUE(c);
    c->initWithNibName(std::nullopt, nullptr);
    auto document = std::make_shared<HostDocument>();
    c->setTextDocumentProxy(std::make_shared<HostTextDocumentProxy>(document));
    c->setExtensionContext(context);
    auto window = std::make_shared<UIWindow>(CGRect{0, 0, 390, 300});
    // The window's next responder is the application, so a walk of the responder chain would reach
    // it.
    window->setNextResponderOverride(app);
    window->addSubview(c->view());
    c->openContainingApp();
    // Takes the view out of the window, leaving c as the only owner of the controller.
    c->view()->removeFromSuperview();
    weak = c;
  }
  // Nothing else holds the controller: the completion's weak reference finds it gone.
  EXPECT_TRUE(weak.expired());
  runUntilIdle();
  // The context recorded the failed attempt, but with the controller gone no fallback reached the
  // application.
  EXPECT_EQ(context->openedURLs(), std::vector<std::string>{"openApp://"});
  EXPECT_TRUE(app->openedURLs().empty());
}

// --- Editing ---

TEST_F(KeyboardViewControllerTest, PeriodKeyAddsASpaceAndShift) {
  // The shift that was on at start makes the typed letter an X. The period key then adds ". " and
  // turns shift on again.
  start("Hi|");
  typeLetterToDropShift();
  tap("123");
  tap(".");
  EXPECT_EQ(document(), "HiX. |");
  EXPECT_TRUE(shiftOn());
  // Only a text that is exactly one full stop.
  for (const char* text : {"..", "a.", ". "}) {
    host().setDocument("|");
    viewModel().isShiftKeyEnabled = false;
    // Texts other than a single full stop are inserted as they are, with no space and no shift.
    controller().insertCharacter(text);
    EXPECT_EQ(document(), std::string(text) + "|");
    EXPECT_FALSE(shiftOn());
  }
}

TEST_F(KeyboardViewControllerTest, DoubleSpaceEndsASentenceOnlyAfterAWord) {
  struct Case {
    const char* document;
    const char* after;
    bool shift;
  };
  // A second space after a word character, including an accented letter or an emoji, turns the
  // first space into ". " and turns shift on. After a full stop, exclamation mark, question mark
  // or white space, the space is only added. Without a space before the cursor it is just a space.
  const std::vector<Case> cases = {
      {"word |", "word. |", true},
      {"word|after", "word |after", false},
      {"café |", "café. |", true},
      {"ok👍 |", "ok👍. |", true},
      // Already a sentence end: the period key's space and the habitual one stay.
      {"word. |", "word.  |", false},
      {"wow! |", "wow!  |", false},
      {"why? |", "why?  |", false},
      // After white space or at the start nothing ends.
      {" |", "  |", false},
      {"a  |", "a   |", false},
      {"line\n |", "line\n  |", false},
  };
  start("|");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    host().setDocument(c.document);
    viewModel().isShiftKeyEnabled = false;
    tap("space");
    EXPECT_EQ(document(), c.after);
    EXPECT_EQ(shiftOn(), c.shift);
  }
}

TEST_F(KeyboardViewControllerTest, TwoSpacesAtTheStartOfADocumentStaySpaces) {
  start("|");
  // With nothing before the first space, the second finds no word to end.
  tap("space");
  tap("space");
  EXPECT_EQ(document(), "  |");
}

TEST_F(KeyboardViewControllerTest, PeriodKeyThenSpaceDoesNotDoubleThePeriodNorTheSpace) {
  start("Hi|");
  tap("123");
  tap(".");
  // A space tapped right after the period key adds nothing more. In the "word. |" case the
  // document was set by the host, so a space is added there.
  tap("space");
  EXPECT_EQ(document(), "Hi. |");
}

TEST_F(KeyboardViewControllerTest, NoTextBeforeTheCursorLeavesTwoSpaces) {
  start();
  auto proxy = useScriptedProxy();
  proxy->before = std::nullopt;
  // The record shows one insert of two spaces and no delete.
  controller().spaceKeyPressed();
  EXPECT_EQ(proxy->edits, std::vector<std::string>{"insert  "});
}

TEST_F(KeyboardViewControllerTest, DeleteTurnsShiftOnOnlyWhenTheDocumentEmpties) {
  start("ab|");
  // Shift stays off until the last character goes, then turns on and the rows show capitals.
  typeLetterToDropShift();  // "abx"
  tap("delete");
  EXPECT_EQ(document(), "ab|");
  EXPECT_FALSE(shiftOn());
  tap("delete");
  tap("delete");
  EXPECT_EQ(document(), "|");
  EXPECT_TRUE(shiftOn());
  EXPECT_EQ(titles(*view().stackRow3), upper(lettersKeys()[0]));
}

TEST_F(KeyboardViewControllerTest, ReturnTypesALineFeedIntoTheDocument) {
  start("Hi|");
  tap("return");
  EXPECT_EQ(document(), "Hi\n|");
}

TEST_F(KeyboardViewControllerTest, ApplyReplacesTheTextBeforeTheCursorItWasMadeFrom) {
  struct Case {
    const char* document;
    const char* answer;
    const char* after;
  };
  // The text before the cursor is replaced, and the text after it is kept. One straight quote is
  // stripped from each end. If nothing is left the document is untouched, curly quotes stay, and
  // inner quotes stay.
  const std::vector<Case> cases = {
      {"abc|def", "\"Hello\"", "Hello|def"},
      // Nothing is left of the answer: the text stays.
      {"abc|", "\"", "abc|"},
      {"abc|", "", "abc|"},
      {"abc|", "\u201cHi\u201d", "\u201cHi\u201d|"},
      {"|xyz", "Hi", "Hi|xyz"},
      {"a👨‍👩‍👧🇫🇷|", "\"b\"", "b|"},
      {"x|", "\"in \"quotes\" here\"", "in \"quotes\" here|"},
  };
  start("|");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    host().setDocument(c.document);
    applyImprove(c.answer);
    EXPECT_EQ(document(), c.after);
  }
}

TEST_F(KeyboardViewControllerTest, ReplaceCountsOnlyWhatTheProxyReports) {
  start("hello world|");
  // The proxy reports only the three characters "rld", so only those are deleted before "X" goes
  // in.
  host().proxy()->contextLimit = 3;
  applyImprove("X");
  EXPECT_EQ(document(), "hello woX|");
}

TEST_F(KeyboardViewControllerTest, ReplaceWithNoTextBeforeTheCursorOnlyInserts) {
  start();
  auto proxy = useScriptedProxy();
  proxy->before = std::nullopt;
  // With no text before the cursor reported, nothing is deleted, and only the stripped answer is
  // inserted.
  applyImprove("\"answer\"");
  EXPECT_EQ(proxy->edits, std::vector<std::string>{"insert answer"});
}

TEST(KeyboardViewControllerQuotes, StripSurroundingQuotes) {
  struct Case {
    std::string in, out;
  };
  // Each end is checked on its own, so "\"abc" and "abc\"" each lose one quote. Three quotes keep
  // the middle one, and single or curly quotes are not stripped.
  const std::vector<Case> cases = {
      {"", ""},
      {"\"", ""},
      {"\"\"", ""},
      {"\"\"\"", "\""},
      {"\"a\"b\"", "a\"b"},
      {"\"abc", "abc"},
      {"abc\"", "abc"},
      {"'abc'", "'abc'"},
      {"\u201cabc\u201d", "\u201cabc\u201d"},
      // A quote carrying a combining mark is another character.
      {"\"\u0301abc\"", "\"\u0301abc"},
      {"abc\"\u0301", "abc\"\u0301"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyboardViewController::stripSurroundingQuotes(c.in), c.out) << c.in;
  }
}

}  // namespace
