/*
 * Tests UITextView: its text is drawn as top-aligned layer content that follows the scroll offset.
 * scrollRangeToVisible and rectForRange work on UTF-16 ranges, typing arrives through UIKeyInput
 * and is offered to a delegate, and the view shares focus with UITextField and can be set up from
 * a nib. The view also measures long text paragraph by paragraph, spread over several layout
 * passes. ViewWatcher logs each delegate call and can veto changes, and the TextViewTest fixture
 * places a 200 by 60 view in a window on a manual clock. TextLayout's counters of layouts made and
 * bytes laid out let tests check how much work each layout pass does.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextUtils.h"
#include "platform/quartz/TextLayout.h"
#include "platform/uikit/UIKeyInput.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/uikit/UIKitTestSupport.h"

namespace {

// Records delegate calls as strings, so tests can compare both their exact order and their
// arguments.
class ViewWatcher : public UITextViewDelegate {
 public:
  void textViewDidBeginEditing(UITextView&) override { log.push_back("begin"); }
  void textViewDidEndEditing(UITextView&) override { log.push_back("end"); }
  bool textViewShouldChangeTextInRange(UITextView&, NSRange range,
                                       const std::string& text) override {
    // The range is logged as location+length in UTF-16 units, followed by the quoted replacement
    // text; an empty quote means a deletion.
    log.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) +
                  " '" + text + "'");
    // Returning false makes the view drop the change, but the attempt has already been logged.
    return allowChange;
  }
  void textViewDidChange(UITextView& view) override {
    log.push_back("changed");
    // As a keyboard does: keep the last character in view.
    std::size_t length = utf16Length(view.text());
    // The guard matters because with empty text, length - 1 would wrap around to a huge unsigned
    // value.
    if (length > 0) view.scrollRangeToVisible(NSMakeRange(length - 1, 1));
  }
  std::vector<std::string> log;
  bool allowChange = true;
};

// Twenty short lines, so that the text is far taller than the view.
std::string manyLines(const std::string& last) {
  std::string text;
  // Each line is "Line N\n", so the argument follows the twentieth line feed as a 21st line.
  for (int i = 1; i <= 20; ++i) text += "Line " + std::to_string(i) + "\n";
  return text + last;
}

// The manual clock: moves of a drag take no time, so a drag never turns into a flick.
class TextViewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    window = std::make_shared<UIWindow>(CGRect(0, 0, 400, 600));
    // At 60 points tall the view shows only a few lines, so the 21 lines of manyLines must scroll.
    view = std::make_shared<UITextView>(CGRect(20, 100, 200, 60));
    window->addSubview(view);
    view->setDelegate(watcher);
  }
  void TearDown() override {
    // Focus is global to UIKeyInput and would otherwise carry over into the next test.
    if (auto focused = UIKeyInput::focusedResponder()) focused->resignFirstResponder();
    ManualClockTest::TearDown();
  }
  // The part of the content on show.
  CGRect visible() const { return view->bounds(); }
  bool isShown(const CGRect& rect) const {
    // The 1e-6 tolerance lets a rect that touches an edge exactly still count as shown despite
    // floating-point rounding.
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
  // The content is exactly as wide as the view: text wraps rather than scrolling sideways.
  EXPECT_EQ(view->contentSize().width, 200);

  view->setContentOffset({0, 100});
  // Scrolling moves the layer's bounds origin, the text content receives the same offset so the
  // drawn text follows, and masksToBounds clips whatever falls outside.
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
  // A range over only the emoji's second UTF-16 unit and a range over both units give the same
  // rect.
  EXPECT_EQ(emoji, view->rectForRange(NSMakeRange(length - 2, 2)));
  // At offset 0 the 21st line lies below the bottom of the 60-point view.
  EXPECT_FALSE(isShown(*emoji));

  view->scrollRangeToVisible(last);
  EXPECT_TRUE(isShown(*emoji)) << "offset " << view->contentOffset();
  // Showing the last line scrolls all the way to the maximum offset, which also brings the bottom
  // inset into view.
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
  // The cases run in order from wherever the previous one left the offset, so "the start" has to
  // scroll up from the bottom.
  for (const auto& c : cases) {
    // Ranges beyond the text, including NSNotFound, are clamped to the end: rectForRange still
    // returns a rect, and the view scrolls to the bottom.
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
  // Range 1+1 lies on the first line, which is already in view at offset 0.
  view->scrollRangeToVisible(NSMakeRange(1, 1));
  EXPECT_EQ(view->contentOffset(), CGPoint(0, 0));
}

TEST_F(TextViewTest, EmptyTextScrollsNowhere) {
  view->scrollRangeToVisible(NSMakeRange(0, 1));
  EXPECT_EQ(view->contentOffset(), CGPoint(0, 0));
  // With no text there is no rect for any range, and so nothing to scroll to.
  EXPECT_FALSE(view->rectForRange(NSMakeRange(0, 1)));
}

TEST_F(TextViewTest, TypingIsOfferedToTheDelegateAndKeepsTheEndInView) {
  view->setText(manyLines(""));
  // The point (100, 120) falls inside the view's frame (20, 100, 200, 60), so the tap starts
  // editing.
  window->tap({100, 120});
  EXPECT_TRUE(view->isFirstResponder());
  EXPECT_EQ(UIKeyInput::focusedInput().get(), static_cast<UIKeyInput*>(view.get()));
  EXPECT_EQ(watcher->log, (std::vector<std::string>{"begin"}));
  watcher->log.clear();

  // The insertion point is at the end, so the offered range starts at the old UTF-16 length.
  std::size_t before = utf16Length(view->text());
  UIKeyInput::focusedInput()->insertText("\U0001F44D");
  EXPECT_EQ(view->text(), manyLines("\U0001F44D"));
  // The change is first offered with a zero-length range, and only then is the delegate told it
  // was applied.
  EXPECT_EQ(watcher->log, (std::vector<std::string>{
                              "change " + std::to_string(before) + "+0 '\U0001F44D'", "changed"}));
  // The watcher's textViewDidChange scrolls to the last character, which sits at the bottom.
  EXPECT_EQ(view->contentOffset(), view->maximumContentOffset());
  ASSERT_TRUE(view->caretView());
  EXPECT_FALSE(view->caretView()->isHidden());
  EXPECT_TRUE(isShown(view->caretView()->frame()));

  watcher->log.clear();
  watcher->allowChange = false;
  // The inserted character takes two UTF-16 units, so one backspace offers a range of length 2;
  // here the veto keeps the text unchanged.
  view->deleteBackward();
  EXPECT_EQ(view->text(), manyLines("\U0001F44D"));
  EXPECT_EQ(watcher->log, (std::vector<std::string>{"change " + std::to_string(before) + "+2 ''"}));
  watcher->allowChange = true;
  view->deleteBackward();
  EXPECT_EQ(view->text(), manyLines(""));
}

TEST_F(TextViewTest, TextSetInCodeTellsNobodyAndKeepsTheOffsetInRange) {
  view->setText(manyLines("x"));
  // 10000 lies past the content, so the offset is clamped to the largest valid one, which is above
  // zero.
  view->setContentOffset({0, 10000});
  CGPoint bottom = view->contentOffset();
  EXPECT_GT(bottom.y, 0);
  EXPECT_TRUE(watcher->log.empty());
  view->setText("short");
  // "short" fits in the view, so the maximum offset drops to 0 and the stored offset is pulled
  // back to it.
  EXPECT_EQ(view->contentOffset(), CGPoint(0, 0)) << "less text, nothing to scroll";
  EXPECT_TRUE(watcher->log.empty());
}

TEST_F(TextViewTest, AViewThatIsNotEditableTakesNoTyping) {
  view->setEditable(false);
  window->tap({100, 120});
  EXPECT_FALSE(view->isFirstResponder());
  // Typing calls are ignored while the view is not editable, yet setText from code still takes
  // effect, and neither path reaches the delegate.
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
  // The finger moves up from y 150 to y 90, and the offset follows it exactly: 150 - 90 = 60.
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
  // Only the text view reports to the watcher: "begin" when it took focus from the field, and
  // "end" when the field took it back.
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
  // The layer's left and right insets add 5 to the container's 2 on each side, while the top and
  // bottom pass through unchanged.
  EXPECT_EQ(loaded->layer()->textContent()->insets, (UIEdgeInsets{4, 7, 4, 7}));
}

}  // namespace

namespace {

// The height the whole text needs in the view, measured in one layout as the text view once did.
CGFloat wholeTextHeight(const UITextView& view) {
  UIEdgeInsets insets = view.textContainerInset();
  CALayerTextContent content = view.textContent();
  // textContent may hold only the paragraphs on show, so the whole text is put back before
  // measuring.
  content.text = view.text();
  CGFloat width =
      view.bounds().size.width - insets.left - insets.right - 2 * UITextView::kLineFragmentPadding;
  // Even empty text takes the height of one line.
  CGFloat text = std::max(TextLayout::measure(content, width).height, view.font()->lineHeight());
  return insets.top + text + insets.bottom;
}

std::string paragraphs(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "Paragraph " + std::to_string(i) + " has words enough to wrap over a few lines.\n";
  return text;
}

}  // namespace

TEST_F(TextViewTest, ParagraphByParagraphMeasuresWhatTheWholeTextNeeds) {
  std::string word(3000, 'w');
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"one letter", "a"},
      {"a line feed at the end", "a\n"},
      {"an empty paragraph between", "a\n\nb"},
      {"only line feeds", "\n\n\n"},
      {"many paragraphs", paragraphs(30)},
      {"emoji", "Smile \U0001F600 and wave \U0001F44B\nagain \U0001F600"},
      {"right to left",
       "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 \u0641\u064A "
       "\u0647\u0630\u0627 \u0627\u0644\u0646\u0635\n\u05E9\u05DC\u05D5\u05DD"},
      {"one word longer than a chunk", word},
      {"a long paragraph of words",
       [] {
         std::string t;
         while (t.size() < 5000) t += "many words in one paragraph ";
         return t;
       }()},
  };
  // Lays out until the text is measured whole (a long paragraph takes a few passes).
  auto settle = [&] {
    // Alternates draining the run loop with layout until the view stops needing layout. The cap of
    // 1000 passes keeps a measure that never ends from hanging the test.
    window->layoutIfNeeded();
    for (int pass = 0; pass < 1000; ++pass) {
      RunLoop::main().runUntilIdle();
      if (!view->needsLayout()) break;
      window->layoutIfNeeded();
    }
  };
  for (const auto& [name, text] : cases) {
    view->setText(text);
    settle();
    // The view's incremental measure must match one whole-text layout exactly.
    EXPECT_DOUBLE_EQ(view->contentSize().height, wholeTextHeight(*view)) << name;
    // Built up piece by piece, it needs the same.
    view->setText("");
    // Pieces of about 7 bytes, each of whole characters, as the client hands them over.
    for (std::size_t at = 0, n = 0; at < text.size(); ++n) {
      // Takes 7 bytes, then pushes the end past any UTF-8 continuation bytes (10xxxxxx), so no
      // piece splits a character. For example, a 4-byte character starting at byte 6 moves the end
      // from 7 to 10.
      std::size_t end = std::min(text.size(), at + 7);
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      view->appendText(text.substr(at, end - at));
      at = end;
      // Layout runs on every tenth piece, so measuring interleaves with appending as it would
      // while text streams in.
      if (n % 10 == 0) window->layoutIfNeeded();
    }
    settle();
    EXPECT_EQ(view->text(), text) << name;
    EXPECT_DOUBLE_EQ(view->contentSize().height, wholeTextHeight(*view)) << name << ", appended";
  }
}

TEST_F(TextViewTest, AppendingMeasuresOnlyTheLastParagraphAtTheNextLayout) {
  view->setText(paragraphs(200));
  window->layoutIfNeeded();
  const std::string last = "The last paragraph grows";
  view->appendText(last);
  // After this layout, every paragraph up to and including the growing last one has been measured.
  window->layoutIfNeeded();

  // The counters are cumulative across the run, so only differences are compared.
  auto layouts = TextLayout::layoutsMade();
  auto bytes = TextLayout::bytesLaidOut();
  for (int i = 0; i < 10; ++i) view->appendText(" more");
  EXPECT_EQ(TextLayout::layoutsMade(), layouts) << "appending measures nothing by itself";
  window->layoutIfNeeded();
  // The grown paragraph once, and nothing before it.
  EXPECT_EQ(TextLayout::layoutsMade() - layouts, 1u);
  // Only the last paragraph is laid out again, and its size grows by the ten appended " more"
  // strings, 50 bytes in all.
  EXPECT_LE(TextLayout::bytesLaidOut() - bytes, last.size() + 50);

  // A finished paragraph is measured once; then only the new one.
  view->appendText(" end.\nNext");
  bytes = TextLayout::bytesLaidOut();
  window->layoutIfNeeded();
  EXPECT_LE(TextLayout::bytesLaidOut() - bytes, last.size() + 50 + 10);
  EXPECT_DOUBLE_EQ(view->contentSize().height, wholeTextHeight(*view));
  // The layer is given the paragraphs on show, not the whole text.
  EXPECT_LT(view->layer()->textContent()->text.size(), 4096u + 100);
  EXPECT_EQ(view->layer()->textContent()->text.substr(0, 12), "Paragraph 0 ");
}

TEST_F(TextViewTest, AHugeWordIsMeasuredAFewChunksAtATimeWithoutLosingText) {
  // Clears leftover run-loop work, so the passes counted below come only from this text.
  RunLoop::main().reset();
  std::string word(900 * 1024, 'x');
  view->appendText(word);
  std::uint64_t passes = 0;
  CGFloat height = 0;
  auto bytes = TextLayout::bytesLaidOut();
  do {
    auto before = TextLayout::bytesLaidOut();
    // Each layout pass must stay within the per-pass budget plus two chunks and some slack, so
    // that no single pass grows with the size of the text.
    window->layoutIfNeeded();
    // One pass measures a bounded part, so the keys between passes are served at once.
    EXPECT_LE(TextLayout::bytesLaidOut() - before,
              UITextView::kMeasureBytesPerPass + 2 * UITextView::kChunkBytes + 8192);
    // Height only grows as more of the word is measured.
    EXPECT_GE(view->contentSize().height, height);
    height = view->contentSize().height;
    // What the layer draws stays small and starts at the top.
    EXPECT_LE(view->layer()->textContent()->text.size(), UITextView::kWholeTextBytes);
    RunLoop::main().runUntilIdle();
    ++passes;
  } while (view->needsLayout() && passes < 2000);
  EXPECT_LT(passes, 2000u) << "the measuring ends";
  EXPECT_EQ(view->text(), word);
  // Every byte measured about once.
  EXPECT_LT(TextLayout::bytesLaidOut() - bytes, word.size() * 2);
  // The lines of one unbroken word all have the same height.
  CGFloat lineHeight = view->font()->lineHeight();
  // The 16 is the default top and bottom insets of 8 each. There must be more than one line per
  // 100 bytes, i.e. over 9216 lines for 921600 bytes.
  CGFloat lines = (height - 16) / lineHeight;
  EXPECT_GT(lines, word.size() / 100.0);
  RunLoop::main().reset();
}
