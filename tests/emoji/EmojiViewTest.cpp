#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/emoji/EmojiView.h"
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
