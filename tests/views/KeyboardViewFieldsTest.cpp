/*
 * Tests how the keyboard view handles its write and translate text fields, through a fixture built
 * on KeyboardHostTest that starts a hosted keyboard, lays it out and taps views as a user would.
 * Each test calls start() first, sometimes with a document whose "|" marks the cursor, before it
 * touches view(), viewModel() or controller(). The helpers open one panel by hiding the other and
 * then tap its field, so the field begins editing. While a field is being edited, key taps, emoji
 * picks and deletes go into that field and leave the document as it was. The write field's apply
 * button is shown with a width constraint of 50 and hidden with 0, and applyWidth reads that width
 * back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/driver/KeyboardDriver.h"
#include "platform/emoji/EmojiView.h"
#include "platform/foundation/TextUtils.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/views/KeyboardHostTestSupport.h"
#include "views/KeyboardView.h"

namespace {

class KeyboardViewFieldsTest : public KeyboardHostTest {
 protected:
  // Opens the write panel and starts editing its field with a tap, as a user does.
  UITextField& editWriteField() {
    // The other panel is hidden first so that only one panel is open. Layout runs after the
    // visibility change and before the tap, so the tap is made against the panel as it is now
    // shown.
    view().tranaslateView->setHidden(true);
    view().writeMainView->setHidden(false);
    host().layout();
    auto field = view().writeTextField.get();
    // EXPECT is used here rather than ASSERT because gtest's ASSERT macros can only be used in
    // functions that return void. A failure is recorded and the test goes on with the returned
    // field.
    EXPECT_TRUE(host().tapView(*field));
    EXPECT_TRUE(field->isEditing());
    return *field;
  }
  // Does the same as editWriteField for the translate panel: it hides the write panel, shows the
  // translate panel, lays out and taps the translate field.
  UITextField& editTranslateField() {
    view().writeMainView->setHidden(true);
    view().tranaslateView->setHidden(false);
    host().layout();
    auto field = view().translateTextField.get();
    EXPECT_TRUE(host().tapView(*field));
    EXPECT_TRUE(field->isEditing());
    return *field;
  }
  // The apply button's width constraint. In these tests 0 means the button is hidden and 50 means
  // it is shown.
  CGFloat applyWidth() { return view().btnApplyWriteWidthConstraint->constant(); }
  std::string fieldText(const UITextField& field) { return field.text().value_or("<none>"); }
};

// --- The write field's apply button ---

TEST_F(KeyboardViewFieldsTest, WriteFieldChangesShowAndHideTheApplyButton) {
  start();
  UITextField& field = editWriteField();
  // With the field empty, the button starts hidden.
  ASSERT_EQ(applyWidth(), 0);
  field.insertText("a");
  // The first character shows the button, and more characters keep it shown.
  EXPECT_EQ(applyWidth(), 50);
  field.insertText("b");
  EXPECT_EQ(applyWidth(), 50);
  field.deleteBackward();
  EXPECT_EQ(applyWidth(), 50);
  // The width goes back to 0 only when the text becomes empty. For example, deleting from "ab"
  // gives "a" and keeps 50, and deleting again gives "" and 0.
  field.deleteBackward();
  EXPECT_EQ(fieldText(field), "");
  EXPECT_EQ(applyWidth(), 0);
}

TEST_F(KeyboardViewFieldsTest, ClearingTheWriteFieldHidesTheApplyButton) {
  start();
  UITextField& field = editWriteField();
  field.insertText("topic");
  ASSERT_EQ(applyWidth(), 50);
  // The clear button empties the field, and that empties the button's width as well.
  field.clearButtonTapped();
  EXPECT_EQ(fieldText(field), "");
  EXPECT_EQ(applyWidth(), 0);
}

TEST_F(KeyboardViewFieldsTest, TranslateFieldChangesAndClearsHaveNoOtherEffect) {
  start();
  // The width is preset to 50 so that any reset made by the translate field would show up; ending
  // at 50 proves the translate field leaves the apply button alone.
  view().btnApplyWriteWidthConstraint->setConstant(50);
  UITextField& field = editTranslateField();
  field.insertText("hola");
  EXPECT_EQ(fieldText(field), "hola");
  field.clearButtonTapped();
  EXPECT_EQ(fieldText(field), "");
  EXPECT_EQ(applyWidth(), 50);
}

TEST_F(KeyboardViewFieldsTest, AChangeOutsideTheFieldsTextIsRefused) {
  start();
  UITextField& field = *view().writeTextField;
  // A range is accepted only if it ends at or before the text's 3-unit length. So {3,0} and {1,2}
  // are accepted, {3,1} (ending at 4) and {4,0} are refused, and {2,1} is refused as well even
  // though it stays in bounds.
  field.setText("a😀");  // three UTF-16 units
  struct Case {
    NSRange range;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {{0, 0}, true},  {{3, 0}, true},  {{1, 2}, true},
      {{3, 1}, false}, {{4, 0}, false}, {{2, 1}, false},  // inside the emoji's surrogate pair
  };
  for (const auto& c : cases) {
    // Labels each failure with "location+length", for example "3+1".
    SCOPED_TRACE(std::to_string(c.range.location) + "+" + std::to_string(c.range.length));
    EXPECT_EQ(view().textFieldShouldChangeCharactersInRange(field, c.range, "x"), c.accepted);
  }
  // An absent text counts as empty.
  field.setText(std::nullopt);
  EXPECT_TRUE(view().textFieldShouldChangeCharactersInRange(field, {0, 0}, "x"));
  EXPECT_FALSE(view().textFieldShouldChangeCharactersInRange(field, {0, 1}, ""));
}

// --- Editing flags ---

TEST_F(KeyboardViewFieldsTest, BeginningToEditSetsThatFieldsFlagAndEndingClearsBoth) {
  start();
  editTranslateField();
  EXPECT_TRUE(view().isTranslateTextFieldActive);
  EXPECT_FALSE(view().isWriteTextFieldActive);
  // The write field taking the focus ends the translate field's editing first.
  view().writeMainView->setHidden(false);
  // Focus moves straight to the write field without a tap, and that ends the translate field's
  // editing through the delegate.
  ASSERT_TRUE(view().writeTextField->becomeFirstResponder());
  EXPECT_FALSE(view().isTranslateTextFieldActive);
  EXPECT_TRUE(view().isWriteTextFieldActive);

  // The translate flag is set by hand to show that ending the write field's editing clears both
  // flags, not only the write flag.
  view().isTranslateTextFieldActive = true;
  view().writeTextField->resignFirstResponder();
  EXPECT_FALSE(view().isTranslateTextFieldActive);
  EXPECT_FALSE(view().isWriteTextFieldActive);
}

TEST_F(KeyboardViewFieldsTest, AnotherFieldIsReportedAndItsChangesAccepted) {
  start();
  // A field that is not one of the view's outlets, but which has the view as its delegate.
  auto other = std::make_shared<UITextField>(CGRect{0, 0, 100, 30});
  other->setDelegate(view().sharedAs<KeyboardView>());
  view().addSubview(other);
  view().btnApplyWriteWidthConstraint->setConstant(50);

  // Stdout is captured across the three actions: beginning to edit, inserting and clearing. The
  // expected output holds three "Unknown field" lines across these actions.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(other->becomeFirstResponder());
  other->insertText("x");
  other->clearButtonTapped();
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(out, "Unknown field.....\nUnknown field.....\nUnknown field.....\n");
  // The empty text shows that the insert was allowed and that the clear then worked.
  EXPECT_EQ(fieldText(*other), "");
  EXPECT_FALSE(view().isTranslateTextFieldActive);
  EXPECT_FALSE(view().isWriteTextFieldActive);
  // The width staying at 50 shows that an unknown field never touches the write field's apply
  // button.
  EXPECT_EQ(applyWidth(), 50);
}

// --- Keys typing into the fields ---

TEST_F(KeyboardViewFieldsTest, KeysTypeIntoTheWriteFieldAndSizeItsApplyButton) {
  start("Doc|");
  UITextField& field = editWriteField();
  tap("h");
  // The letter comes out upper case because the shift is on when the keyboard starts.
  EXPECT_EQ(fieldText(field), "H");
  EXPECT_EQ(applyWidth(), 50);
  tap("space");
  tap("space");
  // No double-space rule in a field.
  EXPECT_EQ(fieldText(field), "H  ");
  // Three deletes remove the two spaces and the "H" one at a time.
  tap("delete");
  tap("delete");
  tap("delete");
  EXPECT_EQ(fieldText(field), "");
  EXPECT_EQ(applyWidth(), 0);
  // Delete in the empty field leaves it empty and the button hidden.
  view().btnApplyWriteWidthConstraint->setConstant(50);
  tap("delete");
  EXPECT_EQ(fieldText(field), "");
  EXPECT_EQ(applyWidth(), 0);
  EXPECT_EQ(document(), "Doc|");
}

TEST_F(KeyboardViewFieldsTest, APeriodInAFieldIsJustAPeriod) {
  for (bool write : {true, false}) {
    SCOPED_TRACE(write ? "write" : "translate");
    start("Doc|");
    UITextField& field = write ? editWriteField() : editTranslateField();
    // The shift is set off first, so the check afterwards shows that typing a period in a field
    // leaves the shift off.
    viewModel().isShiftKeyEnabled = false;
    tap("123");
    tap(".");
    EXPECT_EQ(fieldText(field), ".");
    EXPECT_FALSE(viewModel().isShiftKeyEnabled);
    EXPECT_EQ(document(), "Doc|");
  }
}

TEST_F(KeyboardViewFieldsTest, DeleteRemovesWholeCharactersFromTheFields) {
  // Each entry is one user-perceived character built from one or more code points: a flag, a
  // joined family, a precomposed letter, a letter with a combining accent, and a thumb with a
  // skin-tone modifier.
  const std::vector<std::string> clusters = {"🇫🇷", "👨‍👩‍👧", "é", "e\u0301",
                                             "👍🏽"};
  start();
  for (bool write : {true, false}) {
    UITextField& field = write ? editWriteField() : editTranslateField();
    for (const auto& cluster : clusters) {
      SCOPED_TRACE(cluster);
      field.setText("ab" + cluster);
      // One delete must remove the whole cluster and leave exactly "ab".
      controller().deleteBackward();
      EXPECT_EQ(fieldText(field), "ab");
    }
  }
  // An empty translate field stays as it is.
  UITextField& translate = editTranslateField();
  translate.setText("");
  tap("delete");
  EXPECT_EQ(fieldText(translate), "");
}

TEST_F(KeyboardViewFieldsTest, ReturnEndsTheFieldsEditingAndTypesNothing) {
  for (bool write : {true, false}) {
    SCOPED_TRACE(write ? "write" : "translate");
    start("Doc|");
    UITextField& field = write ? editWriteField() : editTranslateField();
    field.setText("abc");
    // Return ends the field's editing and clears both flags, and it adds no newline to the field
    // or the document.
    tap("return");
    EXPECT_FALSE(field.isEditing());
    EXPECT_FALSE(view().isTranslateTextFieldActive);
    EXPECT_FALSE(view().isWriteTextFieldActive);
    EXPECT_EQ(fieldText(field), "abc");
    EXPECT_EQ(document(), "Doc|");
    // Editing over, the keys type into the document again.
    tap("return");
    EXPECT_EQ(document(), "Doc\n|");
  }
}

// Both flags are set by hand, a state that taps cannot reach because editing one field ends the
// other. Each edit then goes to both fields, so "t" becomes "tx " and "w" becomes "wx ", and
// delete takes the trailing space from each.
TEST_F(KeyboardViewFieldsTest, WithBothFlagsSetBothFieldsTakeTheEditAndTheDocumentNone) {
  start("Doc|");
  view().translateTextField->setText("t");
  view().writeTextField->setText("w");
  view().isTranslateTextFieldActive = true;
  view().isWriteTextFieldActive = true;
  controller().insertCharacter("x");
  controller().spaceKeyPressed();
  EXPECT_EQ(fieldText(*view().translateTextField), "tx ");
  EXPECT_EQ(fieldText(*view().writeTextField), "wx ");
  controller().deleteBackward();
  EXPECT_EQ(fieldText(*view().translateTextField), "tx");
  EXPECT_EQ(fieldText(*view().writeTextField), "wx");
  EXPECT_EQ(document(), "Doc|");
}

TEST_F(KeyboardViewFieldsTest, AChosenEmojiGoesIntoTheFieldBeingEdited) {
  start("Doc|");
  UITextField& field = editWriteField();
  // The shift is on before the pick, to show that choosing an emoji does not use it up.
  viewModel().isShiftKeyEnabled = true;
  tap("emoji");
  // The first emoji button's normal title is the text it inserts.
  auto first = view().emojiView->emojiButtons().front();
  const std::string emoji = *first->titleForState(UIControlStateNormal);
  ASSERT_TRUE(host().tapView(*first));
  EXPECT_EQ(fieldText(field), emoji);
  EXPECT_EQ(document(), "Doc|");
  EXPECT_TRUE(viewModel().isShiftKeyEnabled);
  ASSERT_TRUE(host().tapView(*view().emojiView->deleteButton()));
  EXPECT_EQ(fieldText(field), "");
}

// The emoji picker opened from a panel's field takes the keys' place only: the panel and its
// field stay in sight above it, the field can be tapped, and what is picked shows in it.
TEST_F(KeyboardViewFieldsTest, ThePickerOpensBesideTheFieldBeingEdited) {
  struct Case {
    std::string option, field, title, picture;
  };
  // Each case gives the option to open, the field outlet, the title outlet that must stay in
  // sight, and a screenshot file; an empty file name means no picture is taken.
  const Case cases[] = {
      {"Write", "writeTextField", "lblWriteTitle", "emoji-picker-beside-write-field.png"},
      {"Translate", "translateTextField", "lblSelectedLanguages", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    start("Doc|");
    KeyboardDriver driver(host());
    // Each driver step returns an empty string when it succeeds, so the test stops at the first
    // step that does not.
    ASSERT_EQ(driver.option(c.option), "");
    ASSERT_EQ(driver.press(c.field), "");
    auto field = std::dynamic_pointer_cast<UITextField>(host().viewForOutlet(c.field));
    ASSERT_TRUE(field && field->isEditing());
    ASSERT_EQ(driver.press("emoji"), "");
    auto& picker = *view().emojiView;
    const auto pickerFrame = host().visibleFrame(picker);
    ASSERT_TRUE(pickerFrame);
    if (!c.picture.empty()) {
      // Any old picture is removed first so that a failed screenshot cannot leave a stale file in
      // place.
      const auto path = std::filesystem::path(KB_ARTIFACTS_DIR) / c.picture;
      std::filesystem::remove(path);
      EXPECT_TRUE(host().screenshot(path.string()));
    }
    // Both the field and its panel's title must have a visible frame that does not overlap the
    // picker's frame.
    for (const std::string& name : {c.field, c.title}) {
      auto shown = host().viewForOutlet(name);
      ASSERT_TRUE(shown);
      const auto frame = host().visibleFrame(*shown);
      ASSERT_TRUE(frame) << name << " is out of sight";
      EXPECT_TRUE(frame->intersection(*pickerFrame).isEmpty()) << name << " lies under the picker";
    }
    EXPECT_TRUE(driver.reachable(*field));
    // The picker still fills the keyboard below the panel.
    EXPECT_NEAR(pickerFrame->maxY(), host().window()->bounds().height(), 0.5);
    EXPECT_GT(pickerFrame->height(), 100);

    auto first = picker.emojiButtons().front();
    const std::string emoji = *first->titleForState(UIControlStateNormal);
    ASSERT_TRUE(host().tapView(*first));
    EXPECT_EQ(fieldText(*field), emoji);
    // Pressing the field again while the picker is open keeps the field editing.
    EXPECT_EQ(driver.press(c.field), "");
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(document(), "Doc|");
  }
}

// --- The write result's text view ---

TEST_F(KeyboardViewFieldsTest, EditingTheWriteResultKeepsItsEndInView) {
  start();
  view().writeResultView->setHidden(false);
  host().layout();
  UITextView& textView = *view().writeTextView;
  // The view must be this text view's delegate, because that is how textViewDidChange reaches it.
  ASSERT_EQ(textView.delegate().get(), static_cast<UITextViewDelegate*>(&view()));
  std::string longText;
  // Forty short lines make the text taller than the view, so keeping the end in sight needs a
  // scroll.
  for (int i = 0; i < 40; ++i) longText += "line " + std::to_string(i) + "\n";
  textView.setText(longText);
  // Scrolling to the top first means a positive offset afterwards can only come from the view's
  // scrolling.
  textView.setContentOffset({0, 0});
  ASSERT_TRUE(textView.becomeFirstResponder());
  textView.insertText("😀");
  host().layout();
  const std::size_t length = utf16Length(textView.text());
  // The last two UTF-16 units are the width of the inserted emoji when it sits at the end of the
  // text. The rect must lie inside the visible bounds to within half a point.
  auto rect = textView.rectForRange(NSMakeRange(length - 2, 2));
  ASSERT_TRUE(rect);
  EXPECT_GT(textView.contentOffset().y, 0);
  CGRect visible = textView.bounds();
  EXPECT_GE(rect->minY(), visible.minY() - 0.5);
  EXPECT_LE(rect->maxY(), visible.maxY() + 0.5);

  // An empty text scrolls nothing.
  textView.setText("");
  // textViewDidChange is called by hand on an empty text, and the offset must stay at 0.
  view().textViewDidChange(textView);
  EXPECT_EQ(textView.contentOffset().y, 0);
}

}  // namespace
