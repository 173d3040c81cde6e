#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TextUtils.h"
#include "platform/uikit/UIKeyInput.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/uikit/UIKitTestSupport.h"

namespace {

class ViewWatcher : public UITextViewDelegate {
 public:
  void textViewDidBeginEditing(UITextView&) override { log.push_back("begin"); }
  void textViewDidEndEditing(UITextView&) override { log.push_back("end"); }
  bool textViewShouldChangeTextInRange(UITextView&, NSRange range,
                                       const std::string& text) override {
    log.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) +
                  " '" + text + "'");
    return allowChange;
  }
  void textViewDidChange(UITextView& view) override {
    log.push_back("changed");
    // As a keyboard does: keep the last character in view.
    std::size_t length = utf16Length(view.text());
    if (length > 0) view.scrollRangeToVisible(NSMakeRange(length - 1, 1));
  }
  std::vector<std::string> log;
  bool allowChange = true;
};

// Twenty short lines, so that the text is far taller than the view.
std::string manyLines(const std::string& last) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "Line " + std::to_string(i) + "\n";
  return text + last;
}

class TextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<UIWindow>(CGRect(0, 0, 400, 600));
    view = std::make_shared<UITextView>(CGRect(20, 100, 200, 60));
    window->addSubview(view);
    view->setDelegate(watcher);
  }
  void TearDown() override {
    if (auto focused = UIKeyInput::focusedResponder()) focused->resignFirstResponder();
  }
  // The part of the content on show.
  CGRect visible() const { return view->bounds(); }
  bool isShown(const CGRect& rect) const {
    return rect.minY() >= visible().minY() - 1e-6 && rect.maxY() <= visible().maxY() + 1e-6;
  }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UITextView> view;
  std::shared_ptr<ViewWatcher> watcher = std::make_shared<ViewWatcher>();
};

TEST_F(TextViewTest, TheTextIsTopAlignedLayerContentThatFollowsTheOffset) {
  view->setText(manyLines("end"));
  ASSERT_TRUE(view->layer()->textContent());
  const CALayerTextContent& content = *view->layer()->textContent();
  EXPECT_EQ(content.text, manyLines("end"));
  EXPECT_EQ(content.verticalAlignment, CALayerTextVerticalAlignment::top);
  EXPECT_EQ(content.numberOfLines, 0);
  EXPECT_EQ(content.insets, (UIEdgeInsets{8, 5, 8, 5}));
  EXPECT_GT(view->contentSize().height, 20 * view->font()->lineHeight());
  EXPECT_EQ(view->contentSize().width, 200);

  view->setContentOffset({0, 100});
  EXPECT_EQ(view->layer()->bounds().origin, CGPoint(0, 100));
  EXPECT_EQ(view->layer()->textContent()->contentOffset, CGPoint(0, 100));
  EXPECT_TRUE(view->layer()->masksToBounds());
}

TEST_F(TextViewTest, ScrollRangeToVisibleShowsAnEmojiAtTheEnd) {
  const std::string text = manyLines("done \U0001F600");
  view->setText(text);
  std::size_t length = utf16Length(text);
  ASSERT_EQ(view->contentOffset(), CGPoint(0, 0));

  // The last UTF-16 unit is the second half of the emoji: the range means the whole emoji.
  NSRange last = NSMakeRange(length - 1, 1);
  auto emoji = view->rectForRange(last);
  ASSERT_TRUE(emoji);
  EXPECT_EQ(emoji, view->rectForRange(NSMakeRange(length - 2, 2)));
  EXPECT_FALSE(isShown(*emoji));

  view->scrollRangeToVisible(last);
  EXPECT_TRUE(isShown(*emoji)) << "offset " << view->contentOffset();
  EXPECT_EQ(view->contentOffset(), view->maximumContentOffset()) << "the last line and its inset";
  EXPECT_EQ(view->layer()->textContent()->contentOffset, view->contentOffset());
}

TEST_F(TextViewTest, ScrollRangeToVisibleMovesTheLeastDistance) {
  const std::string text = manyLines("last");
  view->setText(text);
  std::size_t length = utf16Length(text);
  struct Case {
    const char* name;
    NSRange range;
    bool toTop;
    bool toBottom;
  } cases[] = {
      {"the end", NSMakeRange(length - 1, 1), false, true},
      {"the start", NSMakeRange(0, 1), true, false},
      {"line 10", NSMakeRange(text.find("Line 10"), 7), false, false},
      {"past the end", NSMakeRange(length + 50, 3), false, true},
      {"not found", NSMakeRange(NSNotFound, 0), false, true},
      {"an empty range at the start", NSMakeRange(0, 0), true, false},
  };
  for (const auto& c : cases) {
    view->scrollRangeToVisible(c.range);
    auto rect = view->rectForRange(c.range);
    ASSERT_TRUE(rect) << c.name;
    EXPECT_TRUE(isShown(*rect)) << c.name;
    if (c.toTop) {
      EXPECT_EQ(view->contentOffset().y, 0) << c.name;
    }
    if (c.toBottom) {
      EXPECT_EQ(view->contentOffset(), view->maximumContentOffset()) << c.name;
    }
  }

  // A line already in view does not move the text.
  view->setContentOffset({0, 0});
  view->scrollRangeToVisible(NSMakeRange(1, 1));
  EXPECT_EQ(view->contentOffset(), CGPoint(0, 0));
}

TEST_F(TextViewTest, EmptyTextScrollsNowhere) {
  view->scrollRangeToVisible(NSMakeRange(0, 1));
  EXPECT_EQ(view->contentOffset(), CGPoint(0, 0));
  EXPECT_FALSE(view->rectForRange(NSMakeRange(0, 1)));
}

TEST_F(TextViewTest, TypingIsOfferedToTheDelegateAndKeepsTheEndInView) {
  view->setText(manyLines(""));
  window->tap({100, 120});
  EXPECT_TRUE(view->isFirstResponder());
  EXPECT_EQ(UIKeyInput::focusedInput().get(), static_cast<UIKeyInput*>(view.get()));
  EXPECT_EQ(watcher->log, (std::vector<std::string>{"begin"}));
  watcher->log.clear();

  std::size_t before = utf16Length(view->text());
  UIKeyInput::focusedInput()->insertText("\U0001F44D");
  EXPECT_EQ(view->text(), manyLines("\U0001F44D"));
  EXPECT_EQ(watcher->log, (std::vector<std::string>{
                              "change " + std::to_string(before) + "+0 '\U0001F44D'", "changed"}));
  EXPECT_EQ(view->contentOffset(), view->maximumContentOffset());
  ASSERT_TRUE(view->caretView());
  EXPECT_FALSE(view->caretView()->isHidden());
  EXPECT_TRUE(isShown(view->caretView()->frame()));

  watcher->log.clear();
  watcher->allowChange = false;
  view->deleteBackward();
  EXPECT_EQ(view->text(), manyLines("\U0001F44D"));
  EXPECT_EQ(watcher->log, (std::vector<std::string>{"change " + std::to_string(before) + "+2 ''"}));
  watcher->allowChange = true;
  view->deleteBackward();
  EXPECT_EQ(view->text(), manyLines(""));
}

TEST_F(TextViewTest, TextSetInCodeTellsNobodyAndKeepsTheOffsetInRange) {
  view->setText(manyLines("x"));
  view->setContentOffset({0, 10000});
  CGPoint bottom = view->contentOffset();
  EXPECT_GT(bottom.y, 0);
  EXPECT_TRUE(watcher->log.empty());
  view->setText("short");
  EXPECT_EQ(view->contentOffset(), CGPoint(0, 0)) << "less text, nothing to scroll";
  EXPECT_TRUE(watcher->log.empty());
}

TEST_F(TextViewTest, AViewThatIsNotEditableTakesNoTyping) {
  view->setEditable(false);
  window->tap({100, 120});
  EXPECT_FALSE(view->isFirstResponder());
  view->insertText("x");
  view->setText("kept");
  view->deleteBackward();
  EXPECT_EQ(view->text(), "kept");
  EXPECT_TRUE(watcher->log.empty());

  view->setEditable(true);
  view->becomeFirstResponder();
  view->setEditable(false);
  EXPECT_FALSE(view->isFirstResponder()) << "editing ends with editability";
}

TEST_F(TextViewTest, ADragScrollsTheText) {
  view->setText(manyLines(""));
  window->touchBegan({100, 150});
  window->touchMoved({100, 120});
  window->touchMoved({100, 90});
  window->touchEnded({100, 90});
  EXPECT_EQ(view->contentOffset(), CGPoint(0, 60));
  EXPECT_FALSE(view->isFirstResponder()) << "a drag is no tap";
}

TEST_F(TextViewTest, TextFieldsAndTextViewsShareTheFocus) {
  auto field = std::make_shared<UITextField>(CGRect(20, 20, 200, 30));
  window->addSubview(field);
  field->becomeFirstResponder();
  view->becomeFirstResponder();
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(UIKeyInput::focusedResponder(), view);
  field->becomeFirstResponder();
  EXPECT_FALSE(view->isFirstResponder());
  EXPECT_EQ(watcher->log, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(TextViewTest, ANibSetsTheViewUp) {
  TempDir dir;
  dir.write("Result.nib.json", R"({"objects": [{"class": "UITextView", "properties": {
    "frame": [0, 0, 200, 80], "text": "Answer", "editable": false,
    "font": {"size": 15}, "textColor": "#445566", "textContainerInset": [4, 2, 4, 2]}}]})");
  auto loaded = std::dynamic_pointer_cast<UITextView>(
      UINib::nibWithNibName("Result", Bundle(dir.path()))->instantiateWithOwner(nullptr)[0]);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->text(), "Answer");
  EXPECT_FALSE(loaded->isEditable());
  EXPECT_EQ(loaded->font()->pointSize(), 15);
  EXPECT_EQ(loaded->textContainerInset(), (UIEdgeInsets{4, 2, 4, 2}));
  EXPECT_EQ(loaded->layer()->textContent()->text, "Answer");
  EXPECT_EQ(loaded->layer()->textContent()->insets, (UIEdgeInsets{4, 7, 4, 7}));
}

}  // namespace
