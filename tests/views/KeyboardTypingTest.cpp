// Typing on the real keyboard as the host lays it out: every press handled, every point of the
// key area belongs to a key, the balloon seen while a key is held, rows that never overlap when
// a panel takes room, and numbers that keep their decimal point.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "keyboard/KeyboardUtilities.h"
#include "platform/emoji/EmojiView.h"
#include "platform/render/RenderedImage.h"
#include "platform/uikit/AudioServices.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"
#include "tests/views/KeyboardHostTestSupport.h"

namespace {

class KeyboardTypingTest : public KeyboardHostTest {
 protected:
  void SetUp() override {
    KeyboardHostTest::SetUp();
    AudioServices::resetRecord();
    // As in a fresh process: no keyboard width stored by an earlier keyboard.
    KeyboardUtilities::shared().screenWidth = 0;
  }

  CGRect frameOf(const UIView& v) { return *host().visibleFrame(v); }
  CGPoint centreOf(const std::string& title) {
    auto k = key(title);
    EXPECT_TRUE(k) << title;
    return k ? frameOf(*k).center() : CGPoint{};
  }

  // The accessory bar's cell that reads `title`, tapped where it lies.
  void tapOption(const std::string& title) {
    host().layout();
    for (const auto& cell : view().accessoryCollectionView->visibleCells()) {
      if (labelReads(*cell, title) && host().isOnScreen(*cell)) {
        ASSERT_TRUE(host().tapView(*cell));
        host().runFor(kAfterTap);
        return;
      }
    }
    FAIL() << "no option '" << title << "' on screen";
  }
  static bool labelReads(const UIView& v, const std::string& text) {
    if (auto label = dynamic_cast<const UILabel*>(&v); label && label->text() == text) return true;
    for (const auto& sub : v.subviews())
      if (labelReads(*sub, text)) return true;
    return false;
  }

  // The key buttons of the four rows, top row first.
  std::vector<std::vector<std::shared_ptr<UIButton>>> keyRows() {
    std::vector<std::vector<std::shared_ptr<UIButton>>> rows;
    for (auto* row : {&view().stackRow3, &view().stackRow2, &view().stackRow1, &view().stackRow0}) {
      std::vector<std::shared_ptr<UIButton>> keys;
      for (const auto& v : (*row)->arrangedSubviews()) {
        auto b = std::dynamic_pointer_cast<UIButton>(v);
        if (b && b->tag() != 0 && host().isOnScreen(*b)) keys.push_back(b);
      }
      rows.push_back(keys);
    }
    return rows;
  }

  // Rows apart from each other and below every part above them; keys of their full height.
  void expectRowsApart(CGFloat keyHeight) {
    auto rows = keyRows();
    CGFloat above = host().visibleFrame(*view().accessoryView)->maxY();
    for (auto* panel : {&view().tranaslateView, &view().writeMainView}) {
      if (auto f = host().visibleFrame(**panel)) above = std::max(above, f->maxY());
    }
    for (const auto& row : rows) {
      ASSERT_FALSE(row.empty());
      CGFloat top = 1e9, bottom = -1e9;
      for (const auto& k : row) {
        const CGRect f = k->convertRectToView(k->bounds(), nullptr);
        EXPECT_NEAR(f.height(), keyHeight, 0.01);
        top = std::min(top, f.minY());
        bottom = std::max(bottom, f.maxY());
      }
      EXPECT_GE(top, above + 1.5) << "a row reaches into what lies above it";
      above = bottom;
    }
    EXPECT_LE(above, host().window()->bounds().height()) << "the last row is cut off";
  }

  void screenshot(const std::string& file) {
    const std::filesystem::path path = std::filesystem::path(KB_ARTIFACTS_DIR) / file;
    std::filesystem::remove(path);
    ASSERT_TRUE(host().screenshot(path.string()));
  }
};

TEST_F(KeyboardTypingTest, ABurstOfPressesTypesEveryLetterInOrder) {
  defaults().containingApp().setBool(true, "isSoundEnabled");
  start("|");
  host().runFor(1);
  const std::string letters = "thequickbrownfoxjumpsoverthela";
  ASSERT_EQ(letters.size(), 30u);
  std::vector<CGPoint> points;
  for (char c : letters) points.push_back(centreOf(std::string(1, c)));
  // 30 presses 10 ms apart, each finger down 5 ms: far faster than 50 ms per key.
  for (const CGPoint& p : points) {
    host().touchDown(p);
    host().runFor(0.005);
    host().touchUp(p);
    host().runFor(0.005);
  }
  host().runFor(2);
  EXPECT_EQ(document(), "Thequickbrownfoxjumpsoverthela|");
  EXPECT_EQ(AudioServices::playCount(1104), 30) << "each handled press clicks";
}

TEST_F(KeyboardTypingTest, TwoThumbsThreeKeysWithin50MsAreAllTyped) {
  start("|");
  host().runFor(1);
  const CGPoint a = centreOf("a"), b = centreOf("b"), c = centreOf("c");
  host().touchDown(a, 0);
  host().runFor(0.01);
  host().touchDown(b, 1);
  host().touchUp(a, 0);
  host().runFor(0.01);
  host().touchDown(c, 0);
  host().touchUp(b, 1);
  host().touchUp(c, 0);
  host().runFor(1);
  EXPECT_EQ(document(), "Abc|");
}

TEST_F(KeyboardTypingTest, EveryPointOfTheKeyAreaBelongsToTheNearestKey) {
  start("|");
  host().runFor(1);
  const CGRect area = frameOf(*view().keyboardView);
  auto f = [&](const std::string& title) { return frameOf(*key(title)); };
  struct Case {
    std::string what;
    CGPoint point;
    std::string expected;  // the key's title, or a kind's name
  };
  const Case cases[] = {
      {"centre of t", f("T").center(), "T"},
      {"1 pt below t", {f("T").midX(), f("T").maxY() + 1}, "T"},
      {"1 pt above g", {f("G").midX(), f("G").minY() - 1}, "G"},
      {"between q and w", {(f("Q").maxX() + f("W").minX()) / 2 - 0.5, f("Q").midY()}, "Q"},
      {"beside a, at the left edge", {area.minX() + 1, f("A").midY()}, "A"},
      {"beside l, at the right edge", {area.maxX() - 1, f("L").midY()}, "L"},
      {"top edge over q", {f("Q").midX(), area.minY() + 0.5}, "Q"},
      {"bottom edge under space", {f("space").midX(), area.maxY() - 0.5}, "space"},
      {"between the rows of z and space",
       {f("Z").midX(), (f("Z").maxY() + f("space").minY()) / 2 - 0.5},
       "Z"},
      {"left of z, beside shift",
       {(f("shift").maxX() + f("Z").minX()) / 2 + 1, f("Z").midY()},
       "Z"},
      {"bottom left corner", {area.minX() + 0.5, area.maxY() - 0.5}, "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(area.contains(c.point));
    auto expected = key(c.expected);
    ASSERT_TRUE(expected);
    auto hit = host().touchDown(c.point);
    EXPECT_EQ(hit, expected) << "(" << c.point.x << ", " << c.point.y << ")";
    host().touchUp(c.point);
    host().runFor(kAfterTap);
    // Back to the letters in lower case, whatever the key did.
    if (c.expected == "123") tap("ABC");
    if (viewModel().isShiftKeyEnabled) {
      viewModel().isShiftKeyEnabled = viewModel().setPermanentShift = false;
      view().updateKeyRows();
    }
  }
  EXPECT_EQ(document(), "Ttgqalq zz|");
}

TEST_F(KeyboardTypingTest, RowsHavePhoneGapsAndTheKeyboardHeightFollows) {
  struct Case {
    CGSize screen;
    CGFloat keyHeight;
    CGFloat minGap, maxGap;
  };
  for (const Case& c : {Case{{390, 844}, 46, 10, 12}, Case{{844, 390}, 35, 6, 10}}) {
    SCOPED_TRACE(c.screen.width);
    Host::Settings settings;
    settings.screenSize = c.screen;
    start(settings);
    host().runFor(1);
    auto rows = keyRows();
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      const CGFloat gap = frameOf(*rows[i + 1][0]).minY() - frameOf(*rows[i][0]).maxY();
      EXPECT_GE(gap, c.minGap);
      EXPECT_LE(gap, c.maxGap);
    }
    expectRowsApart(c.keyHeight);
    EXPECT_NEAR(frameOf(*rows[3][0]).maxY() + 3, host().window()->bounds().height(), 0.5)
        << "the keyboard is as tall as its rows need";
  }
}

TEST_F(KeyboardTypingTest, AHeldKeyShowsItsBalloonInsideTheKeyboard) {
  start("|");
  host().runFor(1);
  const RenderedImage before = host().render();
  const CGRect t = frameOf(*key("T"));
  host().touchDown(t.center());
  host().runFor(0.6);
  const RenderedImage held = host().render();
  screenshot("keyboard-key-held-balloon.png");
  // Above the key, where the balloon rises, the picture changed; the key is handled already.
  int changed = 0;
  for (CGFloat y = 1; y < t.minY(); y += 2)
    for (CGFloat x = t.minX(); x < t.maxX(); x += 2)
      changed += !(held.pixelAtPoint({x, y}) == before.pixelAtPoint({x, y}));
  EXPECT_GT(changed, 20);
  EXPECT_EQ(document(), "T|");
  // The balloon of a top-row key fits inside the keyboard view.
  auto balloon = viewModel().keyPopLayer;
  ASSERT_TRUE(balloon->superlayer());
  const CGRect box = balloon->path()->boundingBox();
  EXPECT_GE(box.minY(), 0);
  host().touchUp(t.center());
  EXPECT_FALSE(balloon->superlayer()) << "gone when the finger lifts";
  const RenderedImage after = host().render();
  EXPECT_TRUE(after.pixelAtPoint({t.midX(), t.minY() - 10}) ==
              before.pixelAtPoint({t.midX(), t.minY() - 10}));
}

TEST_F(KeyboardTypingTest, OneFieldPanelAtATimeAndRowsNeverOverlap) {
  struct Case {
    CGSize screen;
    CGFloat keyHeight;
    const char* picture;
  };
  for (const Case& c : {Case{{390, 844}, 46, "keyboard-write-panel-portrait.png"},
                        Case{{844, 390}, 35, "keyboard-write-panel-landscape.png"}}) {
    SCOPED_TRACE(c.picture);
    Host::Settings settings;
    settings.screenSize = c.screen;
    start(settings);
    host().runFor(1);
    const CGFloat restHeight = host().window()->bounds().height();
    tapOption("Write");
    ASSERT_TRUE(host().isOnScreen(*view().writeMainView));
    expectRowsApart(c.keyHeight);
    EXPECT_GT(host().window()->bounds().height(), restHeight) << "the keyboard grew";
    screenshot(c.picture);
    tapOption("Translate");
    EXPECT_TRUE(host().isOnScreen(*view().tranaslateView));
    EXPECT_FALSE(host().isOnScreen(*view().writeMainView)) << "opening one closes the other";
    expectRowsApart(c.keyHeight);
    tapOption("Write");
    EXPECT_FALSE(host().isOnScreen(*view().tranaslateView));
    expectRowsApart(c.keyHeight);
  }
}

TEST_F(KeyboardTypingTest, AWideScreenLaysOutWithoutOverflow) {
  Host::Settings settings;
  settings.screenSize = {768, 1024};
  testing::internal::CaptureStderr();
  start(settings);
  host().runFor(1);
  for (const char* option : {"Write", "Translate"}) {
    tapOption(option);
    expectRowsApart(35);
  }
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostics.find("overflow"), std::string::npos) << diagnostics;
}

TEST_F(KeyboardTypingTest, APeriodAfterADigitIsADecimalPoint) {
  start("|");
  host().runFor(1);
  tap("123");
  type("3.5");
  EXPECT_EQ(document(), "3.5|");
  EXPECT_FALSE(viewModel().isShiftKeyEnabled);
  // After anything else the period still ends a sentence.
  tap("space");
  tap("ABC");
  type("a");
  tap("123");
  type(".");
  EXPECT_EQ(document(), "3.5 a. |");
  EXPECT_TRUE(viewModel().isShiftKeyEnabled);
}

TEST_F(KeyboardTypingTest, KeysLookWhatTheyAre) {
  start("Hello|");
  host().runFor(1);
  // Shift off, on and caps lock: three different pictures of the shift key.
  auto shiftPicture = [&] {
    const RenderedImage image = host().render();
    const CGRect f = frameOf(*key("shift"));
    std::vector<RGBA> pixels;
    for (CGFloat y = f.minY() + 2; y < f.maxY() - 2; y += 1)
      for (CGFloat x = f.minX() + 2; x < f.maxX() - 2; x += 1)
        pixels.push_back(image.pixelAtPoint({x, y}));
    return pixels;
  };
  // The keyboard starts with shift on.
  ASSERT_TRUE(viewModel().isShiftKeyEnabled);
  const auto on = shiftPicture();
  tap("shift");
  ASSERT_TRUE(viewModel().setPermanentShift);
  const auto capsLock = shiftPicture();
  tap("shift");
  ASSERT_FALSE(viewModel().isShiftKeyEnabled);
  const auto off = shiftPicture();
  EXPECT_NE(off, on);
  EXPECT_NE(on, capsLock);
  EXPECT_NE(off, capsLock);

  // After a delete hold the key is a special key again at once.
  auto deleteKey = key("delete");
  ASSERT_TRUE(host().holdView(*deleteKey, 0.8));
  host().runFor(kAfterTap);
  ASSERT_TRUE(deleteKey->backgroundColor());
  EXPECT_TRUE(deleteKey->backgroundColor()->cgColor() ==
              UIColor::colorNamed("special-key-bg-color")->cgColor());

  // A shift refresh leaves the layout keys' names alone.
  tap("123");
  view().updateKeyRows();
  EXPECT_TRUE(key("ABC"));
  EXPECT_EQ(key("ABC")->currentTitle(), std::optional<std::string>("ABC"));
}

TEST_F(KeyboardTypingTest, TheEmojiPickerIsBuiltWhenFirstShownAndScrollsThroughTheFullSet) {
  start("Hi|");
  host().runFor(1);
  auto& emoji = *view().emojiView;
  EXPECT_FALSE(emoji.isBuilt()) << "nothing of the hidden picker is made at start";
  EXPECT_TRUE(emoji.subviews().empty());
  tap("emoji");
  ASSERT_TRUE(host().isOnScreen(emoji));
  EXPECT_TRUE(emoji.isBuilt());
  const auto& smileys = EmojiView::categories()[0].emoji;
  ASSERT_GT(smileys.size(), 100u) << "the full list of the unicode-data package";
  // Keys only for what a page shows.
  EXPECT_LE(emoji.emojiButtons().size(), emoji.gridCapacity());
  EXPECT_FALSE(emoji.emojiButton(smileys[emoji.gridCapacity() + 5]));
  for (const auto& button : host().visibleButtons())
    EXPECT_NE(button->currentTitle(), std::optional<std::string>("\u2304")) << "no idle key";
  screenshot("keyboard-emoji-picker.png");

  // A drag upwards brings later emoji into view; a tap on one types it.
  const CGRect first = frameOf(*emoji.emojiButtons().front());
  const CGPoint from{first.midX(), first.midY() + 100};
  host().touchDown(from);
  for (int i = 1; i <= 10; ++i) host().touchMove({from.x, from.y - 15.0 * i});
  host().touchUp({from.x, from.y - 150});
  const std::string later = smileys[emoji.gridCapacity() + 5];
  auto key = emoji.emojiButton(later);
  ASSERT_TRUE(key) << "scrolled into view";
  ASSERT_TRUE(host().tapView(*key));
  EXPECT_EQ(document(), "Hi" + later + "|");
}

TEST_F(KeyboardTypingTest, TheEmojiListLeavesOutComponentsSkinTonesAndUnqualifiedForms) {
  std::istringstream data(
      "# group: Smileys & Emotion\n"
      "1F600 ; fully-qualified # x grinning face\n"
      "263A FE0F ; fully-qualified # x smiling face\n"
      "263A ; unqualified # x smiling face\n"
      "# group: People & Body\n"
      "1F44B ; fully-qualified # x waving hand\n"
      "1F44B 1F3FD ; fully-qualified # x waving hand: medium skin tone\n"
      "# group: Component\n"
      "1F3FB ; component # x light skin tone\n"
      "# group: Flags\n"
      "1F1FA 1F1F8 ; fully-qualified # x flag: United States\n"
      "ZZZZ ; fully-qualified # bad code point\n");
  const auto groups = EmojiView::parseEmojiTest(data);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].name, "Smileys & Emotion");
  EXPECT_EQ(groups[0].emoji, (std::vector<std::string>{"\U0001F600", "\u263A\uFE0F"}));
  EXPECT_EQ(groups[1].emoji, std::vector<std::string>{"\U0001F44B"});
  EXPECT_EQ(groups[2].name, "Flags");
  EXPECT_EQ(groups[2].emoji, std::vector<std::string>{"\U0001F1FA\U0001F1F8"});

  std::string diagnostic;
  const auto fallback = EmojiView::loadCategories("/nonexistent/emoji-test.txt", &diagnostic);
  EXPECT_FALSE(fallback.empty()) << "a usable set without the file";
  EXPECT_NE(diagnostic.find("/nonexistent/emoji-test.txt"), std::string::npos) << diagnostic;
}

}  // namespace
