#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/emoji/EmojiView.h"
#include "platform/foundation/TextUtils.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITraitCollection.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/support/TestSupport.h"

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
  // Every page is a full grid; the last one ends with the category's last emoji, so it may
  // show again some of the page before.
  std::vector<std::string> seen;
  for (std::size_t p = 0; p < emoji->pageCount(); ++p) {
    EXPECT_EQ(emoji->page(), p);
    std::vector<std::string> page;
    for (const auto& b : emoji->emojiButtons()) page.push_back(*b->currentTitle());
    EXPECT_EQ(page.size(), capacity) << "page " << p;
    const auto& all = categories[2].emoji;
    const std::size_t first = p + 1 < emoji->pageCount() ? p * capacity : all.size() - capacity;
    EXPECT_EQ(page, std::vector<std::string>(all.begin() + static_cast<long>(first),
                                             all.begin() + static_cast<long>(first + capacity)))
        << "page " << p;
    for (const auto& e : page)
      if (std::find(seen.begin(), seen.end(), e) == seen.end()) seen.push_back(e);
    tap(*emoji->categoryButtons()[2]);
  }
  EXPECT_EQ(seen, categories[2].emoji);
  EXPECT_EQ(emoji->page(), 0u);  // wraps around
}

// The grid's scroll view, where flicks and the host's wheel land.
std::shared_ptr<UIScrollView> gridOf(EmojiView& emoji) {
  emoji.emojiButtons();
  for (const auto& sub : emoji.subviews())
    if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(sub)) return scroll;
  return nullptr;
}

// However far it is pushed, the grid stops with its last row at the bottom: no blank rows
// after the last emoji.
TEST_F(EmojiViewTest, AFlickOrTheWheelStopsTheGridAtItsLastRow) {
  const auto& smileys = EmojiView::categories()[0].emoji;
  auto grid = gridOf(*emoji);
  ASSERT_TRUE(grid);
  ASSERT_GT(smileys.size(), 2 * emoji->gridCapacity()) << "a category of several pages";
  auto lastRowAtTheBottom = [&]() -> ::testing::AssertionResult {
    window->layoutIfNeeded();
    auto last = emoji->emojiButton(smileys.back());
    if (!last) return ::testing::AssertionFailure() << "the last emoji is not in view";
    const CGFloat bottom = grid->contentOffset().y + grid->bounds().height();
    if (std::abs(last->frame().maxY() - bottom) > 0.5)
      return ::testing::AssertionFailure()
             << "the last row ends at " << last->frame().maxY() << ", the view at " << bottom;
    return ::testing::AssertionSuccess();
  };
  struct Case {
    const char* how;
    std::function<void()> push;
  };
  const Case cases[] = {
      {"the wheel, far past the end",
       [&] {
         grid->setContentOffset(grid->contentOffset() + CGPoint{0, 100000});
       }},
      {"the wheel, a notch at a time",
       [&] {
         for (int i = 0; i < 400; ++i)
           grid->setContentOffset(grid->contentOffset() + CGPoint{0, 40});
       }},
      {"flicks upwards, 16 ms between moves",
       [&] {
         const CGRect r = grid->convertRectToView(grid->bounds(), nullptr);
         for (int flick = 0; flick < 30; ++flick) {
           CGPoint p{r.midX(), r.maxY() - 10};
           window->touchBegan(p);
           for (int step = 0; step < 5; ++step) {
             runFor(0.016);
             p.y -= 30;
             window->touchMoved(p);
           }
           window->touchEnded(p);
           runFor(3);  // the glide ends
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    emoji->selectCategory(0);
    window->layoutIfNeeded();
    c.push();
    EXPECT_TRUE(lastRowAtTheBottom());
    EXPECT_EQ(emoji->page(), emoji->pageCount() - 1);
  }
  Renderer renderer;
  EXPECT_TRUE(renderer.renderLayer(*window->layer(), 2)
                  .writePNG(std::string(KB_ARTIFACTS_DIR) + "/emoji-view-at-the-end.png"));
  // The selected tab tapped at the last page goes back to the first.
  tap(*emoji->categoryButtons()[0]);
  EXPECT_EQ(emoji->page(), 0u);
  EXPECT_EQ(grid->contentOffset().y, 0);
}

// How much a tab's icon covers: the sum over its pixels of how far each is from the tab's
// background, in units of one fully inked pixel.
double inkOf(const RenderedImage& image, const CGRect& rect, int scale) {
  const int x0 = static_cast<int>(rect.minX() * scale), x1 = static_cast<int>(rect.maxX() * scale);
  const int y0 = static_cast<int>(rect.minY() * scale), y1 = static_cast<int>(rect.maxY() * scale);
  const RGBA background = image.pixelAt(x0 + 1, y0 + 1);
  double ink = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const RGBA c = image.pixelAt(x, y);
      ink += std::max({std::abs(c.r - background.r), std::abs(c.g - background.g),
                       std::abs(c.b - background.b)}) /
             255.0;
    }
  }
  return ink;
}

// Every tab's icon carries about as much ink as the others, in light and in dark: none is a
// hairline drawing among solid ones. The pictures are kept to look at.
TEST_F(EmojiViewTest, TheTabIconsAreOfOneWeightInLightAndDark) {
  for (auto style : {UIUserInterfaceStyle::light, UIUserInterfaceStyle::dark}) {
    const bool dark = style == UIUserInterfaceStyle::dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    UITraitCollection::setCurrentTraitCollection(
        UITraitCollection::traitCollectionWithUserInterfaceStyle(style));
    window->setBackgroundColor(dark ? UIColor::colorWithWhite(0.17)
                                    : UIColor::colorWithWhite(0.84));
    window->traitCollectionDidChangeRecursively();
    // Each icon is measured on a plain ground, while another tab is the selected one.
    const auto& tabs = emoji->categoryButtons();
    std::vector<double> inks(tabs.size(), -1);
    for (std::size_t selected : {tabs.size() - 1, std::size_t{0}}) {
      emoji->selectCategory(selected);
      window->layoutIfNeeded();
      Renderer renderer;
      const int scale = 2;
      RenderedImage image = renderer.renderLayer(*window->layer(), scale);
      if (selected == 0) {
        EXPECT_TRUE(image.writePNG(std::string(KB_ARTIFACTS_DIR) + "/emoji-view-" +
                                   (dark ? "dark" : "light") + ".png"));
      }
      for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (i == selected || inks[i] >= 0) continue;
        inks[i] = inkOf(image, tabs[i]->convertRectToView(tabs[i]->bounds(), nullptr), scale);
      }
    }
    std::vector<double> sorted = inks;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_GT(median, 20);
    for (std::size_t i = 0; i < inks.size(); ++i) {
      EXPECT_GT(inks[i], 0.6 * median)
          << EmojiView::categories()[i].name << ": " << inks[i] << " against " << median;
    }
  }
  UITraitCollection::setCurrentTraitCollection(nullptr);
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

// The file is read with a bound, and only a regular file is read: a device that reads without
// end, a FIFO (which would hold the process at open) or a folder is no emoji list.
TEST(EmojiDataTest, TheFileIsAPlainFileReadWithABound) {
  TemporaryDirectory dir("kb-emoji-");
  const auto fifo = dir.path() / "emoji-test.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto large = dir.path() / "emoji-test.txt";
  std::ofstream(large) << std::string((std::size_t(16) << 20) + 1, '#');
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {"/dev/zero", "it is not a regular file (a character device)"},
      {fifo.string(), "it is not a regular file (a FIFO)"},
      {dir.path().string(), "it is a directory"},
      {large.string(), "it is larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string diagnostic;
    const auto fallback = EmojiView::loadCategories(c.path, &diagnostic);
    EXPECT_FALSE(fallback.empty());
    EXPECT_NE(diagnostic.find(c.path + " cannot be read (" + c.why + ")"), std::string::npos)
        << diagnostic;
  }
}

}  // namespace
