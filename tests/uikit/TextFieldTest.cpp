/*
 * Exercises text fields in a window. Two fields, a and b, share one delegate that logs each call
 * under the field's name and can refuse begin, end, change and clear through its allow flags. The
 * tests cover tapping to focus, the delegate's refusals, typing and deleting by UTF-16 ranges over
 * whole characters, absent versus empty text, the return key, the clear button's modes and taps,
 * the label, caret and placeholder colour, and setup from a nib. Focus is held by UIKeyInput for
 * the whole process, so TearDown resigns whoever still has it. takeLog empties the log, so each
 * check sees only the calls made since the previous one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/UIKeyInput.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITraitCollection.h"
#include "platform/uikit/UIWindow.h"
#include "tests/uikit/UIKitTestSupport.h"

namespace {

// Writes every delegate call into one log, naming the field, and vetoes what it is told to.
class FieldWatcher : public UITextFieldDelegate {
 public:
  bool textFieldShouldBeginEditing(UITextField&) override { return allowBegin; }
  void textFieldDidBeginEditing(UITextField& field) override {
    log.push_back("begin " + name(field));
  }
  bool textFieldShouldEndEditing(UITextField&) override { return allowEnd; }
  void textFieldDidEndEditing(UITextField& field, UITextFieldDidEndEditingReason reason) override {
    log.push_back("end " + name(field) +
                  (reason == UITextFieldDidEndEditingReason::committed ? "" : " cancelled"));
  }
  // Logs the range as location+length in UTF-16 units along with the replacement string, then
  // answers allowChange. The entry is written even when the change is refused, so refused steps
  // still show up in the log.
  bool textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range,
                                              const std::string& string) override {
    log.push_back("change " + name(field) + " " + std::to_string(range.location) + "+" +
                  std::to_string(range.length) + " '" + string + "'");
    return allowChange;
  }
  // Like the change check, this logs before answering, so a refused clear still leaves "clear a"
  // in the log.
  bool textFieldShouldClear(UITextField& field) override {
    log.push_back("clear " + name(field));
    return allowClear;
  }
  bool textFieldShouldReturn(UITextField& field) override {
    log.push_back("return " + name(field));
    return true;
  }

  // Checks with count first, so an unnamed field logs "?" without operator[] adding an empty entry
  // to the map.
  std::string name(UITextField& field) { return names.count(&field) ? names[&field] : "?"; }

  // Keyed by the raw pointers of the fields SetUp creates. Those pointers are valid only while the
  // fixture holds a and b.
  std::map<const UITextField*, std::string> names;
  std::vector<std::string> log;
  bool allowBegin = true;
  bool allowEnd = true;
  bool allowChange = true;
  bool allowClear = true;
};

class TextFieldTest : public ::testing::Test {
 protected:
  // a sits at y 10 and b at y 60, each 30 high, so a tap at one field's centre never lands on the
  // other. Both get the same watcher, which tells them apart only by the names set below.
  void SetUp() override {
    window = std::make_shared<UIWindow>(CGRect(0, 0, 400, 600));
    for (auto* field : {&a, &b}) {
      *field = std::make_shared<UITextField>(CGRect(10, field == &a ? 10 : 60, 200, 30));
      window->addSubview(*field);
      (*field)->setDelegate(watcher);
    }
    watcher->names = {{a.get(), "a"}, {b.get(), "b"}};
    window->layoutIfNeeded();
  }
  void TearDown() override {
    // Focus is process-wide; leave none behind.
    if (auto focused = UIKeyInput::focusedResponder()) focused->resignFirstResponder();
  }
  // Taps the view's centre in window coordinates, then lays out, so any layout the tap triggers
  // has run before the test looks at views.
  void tap(const UIViewPtr& view) {
    window->tap(view->convertPointToView(view->bounds().center(), window.get()));
    window->layoutIfNeeded();
  }
  // std::exchange returns the collected log and leaves an empty one in its place.
  std::vector<std::string> takeLog() { return std::exchange(watcher->log, {}); }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UITextField> a, b;
  std::shared_ptr<FieldWatcher> watcher = std::make_shared<FieldWatcher>();
};

// Tapping the field that is already editing logs nothing. Moving focus to b ends a before b
// begins. Resigning when not first responder still returns true and logs nothing.
TEST_F(TextFieldTest, ATapBeginsEditingAndEndsTheFieldEditingBefore) {
  EXPECT_FALSE(a->isFirstResponder());
  tap(a);
  EXPECT_TRUE(a->isFirstResponder());
  EXPECT_TRUE(a->isEditing());
  EXPECT_EQ(UIKeyInput::focusedResponder(), a);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"begin a"}));

  tap(a);
  EXPECT_TRUE(takeLog().empty()) << "tapping the editing field again changes nothing";

  tap(b);
  EXPECT_FALSE(a->isFirstResponder());
  EXPECT_TRUE(b->isFirstResponder());
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"end a", "begin b"}));

  EXPECT_TRUE(b->resignFirstResponder());
  EXPECT_FALSE(b->isFirstResponder());
  EXPECT_EQ(UIKeyInput::focusedInput(), nullptr);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"end b"}));
  EXPECT_TRUE(b->resignFirstResponder()) << "resigning when not editing is harmless";
  EXPECT_TRUE(takeLog().empty());
}

// The refused begin logs nothing, because entries are written only in didBegin and didEnd. With
// allowEnd false, a cannot resign, so the tap on b never begins b and no "end a" appears. That
// leaves only "begin a". A disabled field refuses focus both by tap and by becomeFirstResponder.
TEST_F(TextFieldTest, TheDelegateMayRefuseToBeginOrToEnd) {
  watcher->allowBegin = false;
  tap(a);
  EXPECT_FALSE(a->isFirstResponder());
  watcher->allowBegin = true;
  tap(a);
  watcher->allowEnd = false;
  tap(b);
  EXPECT_TRUE(a->isFirstResponder()) << "a keeps the focus it would not give up";
  EXPECT_FALSE(b->isFirstResponder());
  EXPECT_FALSE(a->resignFirstResponder());
  watcher->allowEnd = true;
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"begin a"}));

  a->resignFirstResponder();
  a->setEnabled(false);
  tap(a);
  EXPECT_FALSE(a->isFirstResponder()) << "a disabled field does not edit";
  EXPECT_FALSE(a->becomeFirstResponder());
}

// Offsets count UTF-16 units. "h" and é are one unit each, so the emoji goes in at 2. The emoji
// takes two units, so "!" would go at 4. The family is three two-unit people plus two one-unit
// joiners, 3x2+2=8, so deleting it asks for 2+8. A refused step leaves the text as it was.
TEST_F(TextFieldTest, TypingGoesThroughTheDelegateInUtf16Ranges) {
  tap(a);
  takeLog();
  int changes = 0;
  a->addAction([&](UIControl&) { ++changes; }, UIControlEventEditingChanged);

  struct Step {
    const char* typed;  // nullptr: delete backward
    bool allowed;
    const char* logged;
    const char* text;
  } steps[] = {
      {"h\u00E9", true, "change a 0+0 'h\u00E9'", "h\u00E9"},
      {"\U0001F600", true, "change a 2+0 '\U0001F600'", "h\u00E9\U0001F600"},
      {"!", false, "change a 4+0 '!'", "h\u00E9\U0001F600"},
      // The emoji is one character of two UTF-16 units.
      {nullptr, true, "change a 2+2 ''", "h\u00E9"},
      // A family is one character of five code points (eight units).
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", true,
       "change a 2+0 '\U0001F468\u200D\U0001F469\u200D\U0001F467'",
       "h\u00E9\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {nullptr, false, "change a 2+8 ''", "h\u00E9\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {nullptr, true, "change a 2+8 ''", "h\u00E9"},
      {nullptr, true, "change a 1+1 ''", "h"},
  };
  // Counts only the allowed steps, which is the number of editingChanged actions expected.
  int applied = 0;
  for (const auto& s : steps) {
    watcher->allowChange = s.allowed;
    if (s.typed) {
      UIKeyInput::focusedInput()->insertText(s.typed);
    } else {
      UIKeyInput::focusedInput()->deleteBackward();
    }
    if (s.allowed) ++applied;
    EXPECT_EQ(takeLog(), (std::vector<std::string>{s.logged})) << s.logged;
    EXPECT_EQ(a->text(), std::optional<std::string>(s.text)) << s.logged;
  }
  EXPECT_EQ(changes, applied) << "editingChanged only for changes that were made";

  // The text is "h" after the steps. The first delete asks for 0+1 and empties the field; the
  // second has nothing to remove, so only one change is logged.
  watcher->allowChange = true;
  a->deleteBackward();
  a->deleteBackward();
  EXPECT_EQ(a->text(), std::optional<std::string>(""));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"change a 0+1 ''"}))
      << "deleting in an empty field asks nothing";
}

TEST_F(TextFieldTest, TheDelegateSeesTheTextBeforeTheChange) {
  struct Checker : UITextFieldDelegate {
    bool textFieldShouldChangeCharactersInRange(UITextField& field, NSRange,
                                                const std::string&) override {
      seen.push_back(field.text().value_or("<none>"));
      return true;
    }
    std::vector<std::string> seen;
  };
  auto checker = std::make_shared<Checker>();
  a->setDelegate(checker);
  a->insertText("ab");
  a->insertText("c");
  a->deleteBackward();
  EXPECT_EQ(checker->seen, (std::vector<std::string>{"", "ab", "abc"}));
}

// After setText(nullopt), text is absent and hasText is false. Typing into absent text still
// inserts at 0 and yields "x".
TEST_F(TextFieldTest, AbsentAndEmptyTextStayDistinct) {
  EXPECT_EQ(a->text(), std::optional<std::string>("")) << "a new field holds empty text";
  a->setText(std::nullopt);
  EXPECT_FALSE(a->text().has_value());
  EXPECT_FALSE(a->hasText());
  a->insertText("x");
  EXPECT_EQ(a->text(), std::optional<std::string>("x"));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"change a 0+0 'x'"}));
  a->setText("typed in code");
  EXPECT_TRUE(takeLog().empty()) << "text set in code tells nobody";
}

// A newline is sent to textFieldShouldReturn instead of the change check, so the log has just
// "return a" and the text keeps its value.
TEST_F(TextFieldTest, TheReturnKeyAsksTheDelegateAndTypesNothing) {
  a->setText("keep");
  a->insertText("\n");
  EXPECT_EQ(a->text(), std::optional<std::string>("keep"));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"return a"}));
}

// Each row gives the mode, whether the field is focused, whether it has text, and whether the
// button should show. The last row shows that even "always" hides the button when the text is
// empty.
TEST_F(TextFieldTest, TheClearButtonShowsAsItsModeSays) {
  struct Case {
    UITextFieldViewMode mode;
    bool editing;
    bool withText;
    bool shown;
  } cases[] = {
      {UITextFieldViewMode::never, true, true, false},
      {UITextFieldViewMode::whileEditing, true, true, true},
      {UITextFieldViewMode::whileEditing, false, true, false},
      {UITextFieldViewMode::unlessEditing, false, true, true},
      {UITextFieldViewMode::unlessEditing, true, true, false},
      {UITextFieldViewMode::always, false, true, true},
      {UITextFieldViewMode::always, true, false, false},
  };
  for (const auto& c : cases) {
    a->setClearButtonMode(c.mode);
    a->setText(c.withText ? "text" : "");
    if (c.editing) {
      a->becomeFirstResponder();
    } else {
      a->resignFirstResponder();
    }
    window->layoutIfNeeded();
    // Checks both the field's own flag and the hidden state of the real button subview, so the two
    // cannot drift apart.
    EXPECT_EQ(a->isClearButtonShown(), c.shown)
        << static_cast<int>(c.mode) << " editing " << c.editing << " text " << c.withText;
    EXPECT_EQ(!a->clearButton()->isHidden(), c.shown);
  }
}

// A refused clear asks the delegate and keeps "draft". An accepted clear empties the field without
// going through the change check, keeps focus, and with nothing left the whileEditing button
// hides.
TEST_F(TextFieldTest, ATapOnTheClearButtonEmptiesTheFieldIfTheDelegateAgrees) {
  a->setClearButtonMode(UITextFieldViewMode::whileEditing);
  tap(a);
  a->insertText("draft");
  window->layoutIfNeeded();
  takeLog();

  watcher->allowClear = false;
  tap(a->clearButton());
  EXPECT_EQ(a->text(), std::optional<std::string>("draft"));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"clear a"}));

  watcher->allowClear = true;
  tap(a->clearButton());
  EXPECT_EQ(a->text(), std::optional<std::string>(""));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"clear a"})) << "no change is offered";
  EXPECT_TRUE(a->isFirstResponder());
  EXPECT_TRUE(a->clearButton()->isHidden()) << "nothing left to clear";
}

// unlessEditing shows the button on a field at rest. Tapping it asks shouldClear first and only
// then begins editing, so the log order is clear, then begin.
TEST_F(TextFieldTest, ClearingAFieldThatIsNotEditingBeginsItsEditing) {
  a->setClearButtonMode(UITextFieldViewMode::unlessEditing);
  a->setText("old");
  window->layoutIfNeeded();
  tap(a->clearButton());
  EXPECT_EQ(a->text(), std::optional<std::string>(""));
  EXPECT_TRUE(a->isFirstResponder());
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"clear a", "begin a"}));
}

// At rest the label shows the placeholder in a colour with alpha below 1, and the caret is hidden.
// Once editing with "Hi", the label shows the text and the caret sits to the right of the label's
// left edge.
TEST_F(TextFieldTest, TheLabelShowsTheTextOrThePlaceholderAndTheCaretShowsWhileEditing) {
  a->setPlaceholder("Type here");
  window->layoutIfNeeded();
  EXPECT_EQ(a->textLabel()->text(), std::optional<std::string>("Type here"));
  EXPECT_LT(a->textLabel()->textColor()->alpha(), 1);
  EXPECT_TRUE(a->caretView()->isHidden());

  tap(a);
  a->insertText("Hi");
  window->layoutIfNeeded();
  EXPECT_EQ(a->textLabel()->text(), std::optional<std::string>("Hi"));
  EXPECT_FALSE(a->caretView()->isHidden());
  EXPECT_GT(a->caretView()->frame().minX(), a->textLabel()->frame().minX());
  EXPECT_EQ(a->textLabel()->layer()->superlayer(), a->layer()) << "drawn through the layer tree";
}

// WCAG contrast of `fg` drawn over the opaque `bg`.
double contrast(const CGColor& fg, const CGColor& bg) {
  // Turns an sRGB channel into linear light: below 0.03928 it is divided by 12.92, and above that
  // it follows the 2.4 power curve.
  auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  auto luminance = [&](double r, double g, double b) {
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  // Blends each of fg's channels over bg by fg's alpha, so a translucent colour is judged as it
  // looks on the background. bg's alpha is not used, which is why bg must be opaque.
  auto over = [&](double f, double b) { return f * fg.alpha + b * (1 - fg.alpha); };
  double l1 = luminance(over(fg.red, bg.red), over(fg.green, bg.green), over(fg.blue, bg.blue));
  double l2 = luminance(bg.red, bg.green, bg.blue);
  // The ratio runs from 1 for equal luminance up to 21: white (1.0) against black (0.0) gives
  // 1.05/0.05 = 21.
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

// The one dynamic placeholder colour is resolved under light and dark traits, and the two results
// must differ. Against each dark background the dark variant must reach 2:1. The light variant
// staying under 1.5:1 shows the backgrounds are dark enough that the choice of variant matters.
TEST_F(TextFieldTest, ThePlaceholderColourFollowsTheAppearanceAndStaysReadableInTheDark) {
  a->setPlaceholder("Text to translate");
  window->layoutIfNeeded();
  auto color = a->textLabel()->textColor();
  auto light =
      UITraitCollection::traitCollectionWithUserInterfaceStyle(UIUserInterfaceStyle::light);
  auto dark = UITraitCollection::traitCollectionWithUserInterfaceStyle(UIUserInterfaceStyle::dark);
  CGColor onLight = color->resolvedCGColor(*light);
  CGColor onDark = color->resolvedCGColor(*dark);
  EXPECT_FALSE(onLight == onDark);
  // A light-mode grey on a dark field is about 1.1:1; the dark variant must stand out clearly
  // from the dark backgrounds a field sits on.
  for (auto background :
       {UIColor::systemBackgroundColor(), UIColor::secondarySystemBackgroundColor()}) {
    EXPECT_GE(contrast(onDark, background->resolvedCGColor(*dark)), 2.0);
    EXPECT_LT(contrast(onLight, background->resolvedCGColor(*dark)), 1.5)
        << "the light variant would not do in the dark";
  }
}

// The nib's properties map onto the field: clearButtonMode and borderStyle by name, the font by
// size and weight, and textColor from a hex string. The colour is checked with isEqual against a
// colour built from the same string.
TEST_F(TextFieldTest, ANibSetsTheFieldUp) {
  TempDir dir;
  dir.write("Field.nib.json", R"({"objects": [{"class": "UITextField", "properties": {
    "frame": [0, 0, 200, 30], "placeholder": "Translate", "text": "hola",
    "clearButtonMode": "whileEditing", "font": {"size": 14, "weight": "medium"},
    "textColor": "#112233", "borderStyle": "roundedRect"}}]})");
  auto field = std::dynamic_pointer_cast<UITextField>(
      UINib::nibWithNibName("Field", Bundle(dir.path()))->instantiateWithOwner(nullptr)[0]);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->placeholder(), std::optional<std::string>("Translate"));
  EXPECT_EQ(field->text(), std::optional<std::string>("hola"));
  EXPECT_EQ(field->clearButtonMode(), UITextFieldViewMode::whileEditing);
  EXPECT_EQ(field->font()->pointSize(), 14);
  EXPECT_EQ(field->borderStyle(), UITextFieldBorderStyle::roundedRect);
  EXPECT_TRUE(field->textColor()->isEqual(*UIColor::colorWithHexString("#112233")));
}

}  // namespace
