#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/emoji/EmojiView.h"
#include "platform/foundation/TextUtils.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ManualClockFixture.h"

namespace {

class RecordingDelegate : public NSObject, public EmojiViewDelegate {
 public:
  void emojiChosen(const std::string& emoji) override { events.push_back("chosen " + emoji); }
  void hideEmojiView() override { events.push_back("keys back"); }
  void emojiDeleteBackward() override { events.push_back("delete"); }
  void emojiDismiss() override { events.push_back("dismiss"); }
  std::vector<std::string> events;
};

class EmojiViewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    window = std::make_shared<UIWindow>(CGRect{0, 0, 390, 300});
    emoji = std::make_shared<EmojiView>(window->bounds());
    window->addSubview(emoji);
    delegate = std::make_shared<RecordingDelegate>();
    emoji->setDelegate(delegate);
    window->layoutIfNeeded();
  }
  // A person's tap: down and up at the centre of the key, as the window delivers it.
  void tap(const UIView& key) {
    CGPoint p = key.convertRectToView(key.bounds(), nullptr).center();
    window->touchBegan(p);
    runFor(0.05);
    window->touchEnded(p);
    window->layoutIfNeeded();
  }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<EmojiView> emoji;
  std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(EmojiViewTest, EachKeyReportsItsEventThroughTouches) {
  const auto& smileys = EmojiView::categories()[0].emoji;
  ASSERT_GE(emoji->emojiButtons().size(), 2u);
  tap(*emoji->emojiButtons()[1]);
  tap(*emoji->deleteButton());
  tap(*emoji->keysButton());
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"chosen " + smileys[1], "delete", "keys back"}));
}

TEST_F(EmojiViewTest, AKeyActsOnlyWhenTheFingerLiftsOnIt) {
  auto key = emoji->emojiButtons()[0];
  CGPoint p = key->convertRectToView(key->bounds(), nullptr).center();
  window->touchBegan(p);
  EXPECT_TRUE(delegate->events.empty());
  window->touchMoved({p.x, p.y + 200});
  window->touchEnded({p.x, p.y + 200});
  EXPECT_TRUE(delegate->events.empty());
}

TEST_F(EmojiViewTest, TabsSwitchTheGridAndATabTappedAgainTurnsThePage) {
  const auto& categories = EmojiView::categories();
  ASSERT_GE(categories.size(), 3u);
  tap(*emoji->categoryButtons()[2]);
  EXPECT_EQ(emoji->selectedCategory(), 2u);
  EXPECT_EQ(emoji->categoryLabel()->text(), categories[2].name);
  tap(*emoji->emojiButtons()[0]);
  EXPECT_EQ(delegate->events.back(), "chosen " + categories[2].emoji[0]);

  // A grid too small for the whole category pages through it.
  emoji->setFrame({0, 0, 200, 160});
  window->layoutIfNeeded();
  std::size_t capacity = emoji->gridCapacity();
  ASSERT_LT(capacity, categories[2].emoji.size());
  EXPECT_EQ(emoji->emojiButtons().size(), capacity);
  std::vector<std::string> seen;
  for (std::size_t p = 0; p < emoji->pageCount(); ++p) {
    EXPECT_EQ(emoji->page(), p);
    for (const auto& b : emoji->emojiButtons()) seen.push_back(*b->currentTitle());
    tap(*emoji->categoryButtons()[2]);
  }
  EXPECT_EQ(seen, categories[2].emoji);
  EXPECT_EQ(emoji->page(), 0u);  // wraps around
}

TEST_F(EmojiViewTest, EveryKeyTitleIsUniqueSoAKeyCanBeFoundByIt) {
  std::set<std::string> titles;
  std::size_t count = 0;
  for (const auto& c : EmojiView::categories()) {
    EXPECT_GE(c.emoji.size(), 20u) << c.name;
    titles.insert(c.icon);
    ++count;
    for (const auto& e : c.emoji) {
      titles.insert(e);
      ++count;
    }
  }
  EXPECT_EQ(titles.size(), count);
  EXPECT_EQ(emoji->emojiButton(EmojiView::categories()[0].emoji[3]), emoji->emojiButtons()[3]);
  EXPECT_EQ(emoji->emojiButton(EmojiView::categories()[1].emoji[0]), nullptr);
}

TEST_F(EmojiViewTest, TheDelegateIsHeldWeaklyAndMaySetThroughTheOutlet) {
  std::weak_ptr<RecordingDelegate> watch = delegate;
  delegate.reset();
  EXPECT_TRUE(watch.expired());
  tap(*emoji->deleteButton());  // nobody to tell: nothing happens

  auto other = std::make_shared<RecordingDelegate>();
  EXPECT_EQ(emoji->setOutlet("delegate", other), "");
  EXPECT_EQ(emoji->outletValue("delegate"), other);
  // Refused, naming the kind, and the delegate stays.
  EXPECT_EQ(emoji->setOutlet("delegate", std::make_shared<UIView>()),
            "outlet 'delegate' cannot hold a UIView");
  EXPECT_EQ(emoji->outletValue("delegate"), other);
  tap(*emoji->deleteButton());
  EXPECT_EQ(other->events, std::vector<std::string>{"delete"});
}

TEST_F(EmojiViewTest, TheEmojiAreDrawnInColour) {
  Renderer renderer;
  auto image = renderer.renderLayer(*window->layer(), 2);
  auto key = emoji->emojiButtons()[0];
  CGRect r = key->convertRectToView(key->bounds(), nullptr);
  // Some pixel inside the key is neither transparent nor grey.
  bool coloured = false;
  for (int y = static_cast<int>(r.minY() * 2); y < r.maxY() * 2 && !coloured; ++y) {
    for (int x = static_cast<int>(r.minX() * 2); x < r.maxX() * 2 && !coloured; ++x) {
      RGBA c = image.pixelAt(x, y);
      coloured = c.a > 200 && (std::abs(c.r - c.g) > 60 || std::abs(c.g - c.b) > 60);
    }
  }
  EXPECT_TRUE(coloured);
}

}  // namespace

namespace {

// Only Unicode scalar values make an emoji: a line with any other code point is skipped with a
// diagnostic naming its line and the code point, and the lines around it are still read. Tab
// icons made from a group's name are whole characters.
TEST(EmojiDataTest, CodePointsThatAreNotScalarValuesAreSkippedWithADiagnostic) {
  struct Case {
    const char* name;
    std::string line;
    std::string shown;  // in the diagnostic
  };
  const Case cases[] = {
      {"lowSurrogate", "263A DE0F ; fully-qualified # x one digit off FE0F", "\"DE0F\""},
      {"highSurrogate", "D83D DE00 ; fully-qualified # x a pair written as halves", "\"D83D\""},
      {"pastTheLastPlane", "110000 ; fully-qualified # x", "\"110000\""},
      {"hugeNumber", "FFFFFFFFFFFFFFFFF1F600 ; fully-qualified # x", "\"FFFFFFFFFFFFFFFF\""},
      {"negative", "-1F600 ; fully-qualified # x", "\"-1F600\""},
      {"zero", "0 ; fully-qualified # x", "\"0\""},
      {"notHex", "1F60G ; fully-qualified # x", "\"1F60G\""},
      {"bytesInTheNumber", "1F\xC3\xA9 ; fully-qualified # x", "\"1F??\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream data(
        "# group: Smileys & Emotion\n"
        "1F600 ; fully-qualified # x grinning face\n" +
        c.line +
        "\n"
        "263A FE0F ; fully-qualified # x smiling face\n");
    std::vector<std::string> diagnostics;
    const auto groups = EmojiView::parseEmojiTest(data, &diagnostics);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].emoji, (std::vector<std::string>{"\U0001F600", "\u263A\uFE0F"}));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0], "line 3: " + c.shown +
                                  " is not a Unicode scalar value; the line is "
                                  "skipped");
    for (const auto& e : groups[0].emoji) EXPECT_TRUE(isValidUtf8(e)) << e;
  }
}

TEST(EmojiDataTest, TabIconsAndGroupNamesAreWholeCharacters) {
  struct Case {
    const char* name;
    std::string group;
    std::optional<std::string> icon;  // none: the group is skipped
  };
  const Case cases[] = {
      {"accentedFirstLetter", "\xC3\x89moji", "\xC3\x89"},
      {"combiningMark", "e\xCC\x81moji", "e\xCC\x81"},
      {"emojiName", "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD hands", "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD"},
      {"ascii", "Extra", "E"},
      {"notUtf8", "\xC3 broken", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream data("# group: " + c.group + "\n1F600 ; fully-qualified # x\n");
    std::vector<std::string> diagnostics;
    const auto groups = EmojiView::parseEmojiTest(data, &diagnostics);
    if (!c.icon) {
      EXPECT_TRUE(groups.empty());
      ASSERT_EQ(diagnostics.size(), 1u);
      EXPECT_EQ(diagnostics[0], "line 1: the group name is not UTF-8; the group is skipped");
      continue;
    }
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].icon, *c.icon);
    EXPECT_TRUE(diagnostics.empty());
  }
}

// The file is read with a bound: a device that reads without end is no emoji list.
TEST(EmojiDataTest, TheFileIsReadWithABound) {
  std::string diagnostic;
  const auto fallback = EmojiView::loadCategories("/dev/zero", &diagnostic);
  EXPECT_FALSE(fallback.empty());
  EXPECT_NE(diagnostic.find("/dev/zero cannot be read (it is larger than 16 MiB)"),
            std::string::npos)
      << diagnostic;
}

}  // namespace
