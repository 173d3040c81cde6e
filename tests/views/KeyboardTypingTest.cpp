// Typing on the real keyboard as the host lays it out: every press handled, every point of the
// key area belongs to a key, the balloon seen while a key is held, rows that never overlap when
// a panel takes room, and numbers that keep their decimal point.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "keyboard/KeyboardUtilities.h"
#include "keyboard/SharedDefaultsManager.h"
#include "keyboard/TextCase.h"
#include "platform/emoji/EmojiView.h"
#include "platform/render/RenderedImage.h"
#include "platform/uikit/AudioServices.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIImpactFeedbackGenerator.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/ChildProcess.h"
#include "tests/views/KeyboardHostTestSupport.h"

namespace {

// Fixture for the typing tests. Keys, rows, cells and panels are found on the host's window and
// touched at the frames the host laid them out in. Each test starts its own host through start(),
// and a later start() in the same test replaces the earlier host.
class KeyboardTypingTest : public KeyboardHostTest {
 protected:
  void SetUp() override {
    KeyboardHostTest::SetUp();
    // Clears the record of played sounds so that the play counts a test checks cover only its own
    // presses.
    AudioServices::resetRecord();
    // As in a fresh process: no keyboard width stored by an earlier keyboard.
    KeyboardUtilities::shared().screenWidth = 0;
  }

  // The view's frame in window coordinates as the host shows it. Helpers here call it only for
  // views they expect on screen.
  CGRect frameOf(const UIView& v) { return *host().visibleFrame(v); }
  CGPoint centreOf(const std::string& title) {
    auto k = key(title);
    EXPECT_TRUE(k) << title;
    // A missing key adds a non-fatal failure and gives the origin, so the test goes on and the
    // failure shows where the point is used.
    return k ? frameOf(*k).center() : CGPoint{};
  }

  // The accessory bar's cell that reads `title`, tapped where it lies.
  void tapOption(const std::string& title) {
    // Layout runs first so that the visible cells and their frames match the current state of the
    // bar, for example after a panel opened.
    host().layout();
    for (const auto& cell : view().accessoryCollectionView->visibleCells()) {
      // The first visible cell whose label subtree reads `title` and that the host counts as on
      // screen gets the tap. A matching cell that is not on screen is passed over.
      if (labelReads(*cell, title) && host().isOnScreen(*cell)) {
        ASSERT_TRUE(host().tapView(*cell));
        host().runFor(kAfterTap);
        return;
      }
    }
    // Reached only when no cell matched. FAIL records a fatal failure and returns from this
    // helper.
    FAIL() << "no option '" << title << "' on screen";
  }
  // Depth-first search that checks the view itself before its subviews. A label with this text at
  // any depth counts.
  static bool labelReads(const UIView& v, const std::string& text) {
    if (auto label = dynamic_cast<const UILabel*>(&v); label && label->text() == text) return true;
    for (const auto& sub : v.subviews())
      if (labelReads(*sub, text)) return true;
    return false;
  }

  // The key buttons of the four rows, top row first.
  std::vector<std::vector<std::shared_ptr<UIButton>>> keyRows() {
    // One inner vector per stack row. Tag-0 arranged views are left out, as in titles(), and so
    // are buttons the host does not count as on screen.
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
    // `above` starts at the accessory bar's bottom and is raised to the bottom of whichever of the
    // two panels is shown. Example: bar ending at 44 and write panel at 200 means the first row's
    // top must be at least 201.5.
    auto rows = keyRows();
    CGFloat above = host().visibleFrame(*view().accessoryView)->maxY();
    for (auto* panel : {&view().tranaslateView, &view().writeMainView}) {
      if (auto f = host().visibleFrame(**panel)) above = std::max(above, f->maxY());
    }
    for (const auto& row : rows) {
      ASSERT_FALSE(row.empty());
      CGFloat top = 1e9, bottom = -1e9;
      for (const auto& k : row) {
        // The key's own bounds converted to window coordinates (nullptr means the window). From
        // these the height and the row's vertical extent are taken.
        const CGRect f = k->convertRectToView(k->bounds(), nullptr);
        EXPECT_NEAR(f.height(), keyHeight, 0.01);
        top = std::min(top, f.minY());
        bottom = std::max(bottom, f.maxY());
      }
      EXPECT_GE(top, above + 1.5) << "a row reaches into what lies above it";
      // Each row then becomes the limit for the next one, so a row must start at least 1.5 points
      // below the previous row's lowest key.
      above = bottom;
    }
    EXPECT_LE(above, host().window()->bounds().height()) << "the last row is cut off";
  }

  // Whether the main view shows `layer`: it lies in the main view's layer tree and neither it
  // nor a layer between them is hidden.
  bool shown(const CALayerPtr& layer) {
    // Walks up the superlayers from `layer`. A hidden layer met before the main view (the main
    // view included) means not shown. Running out of superlayers without meeting the main view
    // means the layer lies outside its tree.
    const CALayer* main = view().mainView->layer().get();
    for (auto l = layer; l; l = l->superlayer()) {
      if (l->isHidden()) return false;
      if (l.get() == main) return true;
    }
    return false;
  }

  void screenshot(const std::string& file) {
    const std::filesystem::path path = std::filesystem::path(KB_ARTIFACTS_DIR) / file;
    // The old file is removed first, so that an image left by an earlier run cannot pass for this
    // one. The assert then checks that the host wrote a new file.
    std::filesystem::remove(path);
    ASSERT_TRUE(host().screenshot(path.string()));
  }
};

TEST_F(KeyboardTypingTest, TheContainingAppsSoundAndHapticsApplyFromTheNextPressReadOncePerChange) {
  start("|");
  // Lets what starting set going finish before the first press.
  host().runFor(1);
  // keyboard-cli plays the containing app: another process writes the shared suite.
  auto write = [&](const char* key, const char* value) {
    ChildProcess::Options options;
    // The child writes into this test's own settings folder, the same suite the started keyboard
    // reads.
    options.environment = {{"KEYBOARD_DEFAULTS_DIR", defaults().path().string()}};
    auto done = ChildProcess::run({KEYBOARD_CLI, "defaults", "write",
                                   SharedDefaultsManager::appGroupIdentifier, key, "-bool", value},
                                  options);
    ASSERT_EQ(done.status, 0) << done.error << done.out;
  };
  struct Step {
    const char* sound;    // written before the presses, unless none
    const char* haptics;  // likewise
    int clicks, taps;     // per press
  };
  // Trace: nothing written gives neither effect; sound on gives clicks; haptics on then gives
  // both; sound off leaves taps only; sound on and haptics off gives clicks only. Values persist
  // from step to step.
  const Step steps[] = {{nullptr, nullptr, 0, 0},
                        {"true", nullptr, 1, 0},
                        {nullptr, "true", 1, 1},
                        {"false", nullptr, 0, 1},
                        {"true", "false", 1, 0}};
  const std::string letters = "asdf";
  std::string typed;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.sound ? step.sound : "-") + " " +
                 (step.haptics ? step.haptics : "-"));
    if (step.sound) write("isSoundEnabled", step.sound);
    if (step.haptics) write("isHapticsEnabled", step.haptics);
    AudioServices::resetRecord();
    UIImpactFeedbackGenerator::resetRecord();
    // Baseline of suite reads, so each step is charged only with the reads its own four presses
    // caused.
    const auto reads = SharedDefaultsManager::keyFeedbackReads();
    // Each letter is held 40 ms and followed by 80 ms, 120 ms per press.
    for (char c : letters) {
      const CGPoint point = centreOf(std::string(1, c));
      host().touchDown(point);
      host().runFor(0.04);
      host().touchUp(point);
      host().runFor(0.08);
    }
    typed += letters;
    // Four letters per step: step.clicks or step.taps times four.
    EXPECT_EQ(AudioServices::playCount(1104), step.clicks * 4);
    EXPECT_EQ(UIImpactFeedbackGenerator::impactCount(), step.taps * 4);
    // The suite is read again only after it changed (and once at the first press).
    const std::uint64_t expectedReads = step.sound || step.haptics || &step == steps ? 1 : 0;
    EXPECT_EQ(SharedDefaultsManager::keyFeedbackReads() - reads, expectedReads);
  }
  // Only the first letter is a capital, because the empty document starts with shift on.
  EXPECT_EQ(document(), "A" + typed.substr(1) + "|");
}

TEST_F(KeyboardTypingTest, ABurstOfPressesTypesEveryLetterInOrder) {
  // The sound setting is written before the host starts, so it is in force from the first press.
  defaults().containingApp().setBool(true, "isSoundEnabled");
  start("|");
  host().runFor(1);
  const std::string letters = "thequickbrownfoxjumpsoverthela";
  ASSERT_EQ(letters.size(), 30u);
  // All points are read with the keyboard at rest, before any press. Once shift turns off, the
  // letters keep their positions.
  std::vector<CGPoint> points;
  for (char c : letters) points.push_back(centreOf(std::string(1, c)));
  // 30 presses 10 ms apart, each finger down 5 ms: far faster than 50 ms per key.
  for (const CGPoint& p : points) {
    host().touchDown(p);
    host().runFor(0.005);
    host().touchUp(p);
    host().runFor(0.005);
  }
  // Checked with no extra time after the last press, so no character may wait for a later timer.
  EXPECT_EQ(document(), "Thequickbrownfoxjumpsoverthela|") << "every letter in as it was tapped";
  // Two more seconds must add nothing, so no press is typed twice.
  host().runFor(2);
  EXPECT_EQ(document(), "Thequickbrownfoxjumpsoverthela|");
  EXPECT_EQ(AudioServices::playCount(1104), 30) << "each handled press clicks";
}

TEST_F(KeyboardTypingTest, TwoThumbsThreeKeysWithin50MsAreAllTyped) {
  start("|");
  host().runFor(1);
  const CGPoint a = centreOf("a"), b = centreOf("b"), c = centreOf("c");
  // Touch indices 0 and 1 are separate fingers. Finger 0 comes back for "c" while finger 1 still
  // holds "b", all within about 20 ms.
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

// Points in gaps and at the edges of the key area must go to the key beside them. The -0.5 and +1
// offsets lean each midpoint toward the key that is expected.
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
    // Every case point must lie inside the key area, so each case really tests the area and not a
    // point beyond it.
    ASSERT_TRUE(area.contains(c.point));
    auto expected = key(c.expected);
    ASSERT_TRUE(expected);
    // touchDown reports the view the touch went to, and that view is compared with the key found
    // by title.
    auto hit = host().touchDown(c.point);
    EXPECT_EQ(hit, expected) << "(" << c.point.x << ", " << c.point.y << ")";
    host().touchUp(c.point);
    host().runFor(kAfterTap);
    // Back to the letters in lower case, whatever the key did.
    if (c.expected == "123") tap("ABC");
    // Turns off any shift the typing turned on, so the next letter lands in lower case.
    if (viewModel().isShiftKeyEnabled) {
      viewModel().isShiftKeyEnabled = viewModel().setPermanentShift = false;
      view().updateKeyRows();
    }
  }
  // Trace: the first letter is "T" because shift starts on; then t, g, q, a, l, q, a space, z, z.
  // The corner press of "123" types nothing.
  EXPECT_EQ(document(), "Ttgqalq zz|");
}

TEST_F(KeyboardTypingTest, RowsHavePhoneGapsAndTheKeyboardHeightFollows) {
  struct Case {
    CGSize screen;
    CGFloat keyHeight;
    CGFloat minGap, maxGap;
  };
  // Portrait 390 by 844 with 46-point keys and landscape 844 by 390 with 35-point keys, each on a
  // fresh host.
  for (const Case& c : {Case{{390, 844}, 46, 10, 12}, Case{{844, 390}, 35, 6, 10}}) {
    SCOPED_TRACE(c.screen.width);
    Host::Settings settings;
    settings.screenSize = c.screen;
    start(settings);
    host().runFor(1);
    auto rows = keyRows();
    // Gap between consecutive rows, measured from the bottom of one row's first key to the top of
    // the next row's first key.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      const CGFloat gap = frameOf(*rows[i + 1][0]).minY() - frameOf(*rows[i][0]).maxY();
      EXPECT_GE(gap, c.minGap);
      EXPECT_LE(gap, c.maxGap);
    }
    expectRowsApart(c.keyHeight);
    // Only a 3-point margin lies below the last row: the window height follows the rows.
    EXPECT_NEAR(frameOf(*rows[3][0]).maxY() + 3, host().window()->bounds().height(), 0.5)
        << "the keyboard is as tall as its rows need";
  }
}

TEST_F(KeyboardTypingTest, AHeldKeyShowsItsBalloonInsideTheKeyboard) {
  start("|");
  host().runFor(1);
  // Picture of the keyboard at rest, taken before any touch, to compare the held state with.
  const RenderedImage before = host().render();
  const CGRect t = frameOf(*key("T"));
  host().touchDown(t.center());
  host().runFor(0.6);
  const RenderedImage held = host().render();
  screenshot("keyboard-key-held-balloon.png");
  // Above the key, where the balloon rises, the picture changed; the key is handled already.
  int changed = 0;
  // Samples every second point from y = 1 down to the key's top, across the key's width. More than
  // 20 differing samples count as a balloon drawn there.
  for (CGFloat y = 1; y < t.minY(); y += 2)
    for (CGFloat x = t.minX(); x < t.maxX(); x += 2)
      changed += !(held.pixelAtPoint({x, y}) == before.pixelAtPoint({x, y}));
  EXPECT_GT(changed, 20);
  // The key has acted while still held, so the letter is in the document before the finger lifts.
  EXPECT_EQ(document(), "T|");
  // The balloon of a top-row key fits inside the keyboard view.
  auto balloon = viewModel().keyPopLayer;
  ASSERT_TRUE(shown(balloon));
  // Bounds of the balloon path. Its top must not go above zero, so a top-row key's balloon is not
  // cut off.
  const CGRect box = balloon->path()->boundingBox();
  EXPECT_GE(box.minY(), 0);
  host().touchUp(t.center());
  // Checked right after touchUp with no time run, so the balloon must be hidden at once.
  EXPECT_FALSE(shown(balloon)) << "gone when the finger lifts";
  const RenderedImage after = host().render();
  // Ten points above the key the picture is back to the resting one, so nothing of the balloon is
  // left drawn.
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
    // Window height with no panel open, to show that opening Write makes the keyboard taller.
    const CGFloat restHeight = host().window()->bounds().height();
    tapOption("Write");
    ASSERT_TRUE(host().isOnScreen(*view().writeMainView));
    expectRowsApart(c.keyHeight);
    EXPECT_GT(host().window()->bounds().height(), restHeight) << "the keyboard grew";
    screenshot(c.picture);
    tapOption("Translate");
    EXPECT_TRUE(host().isOnScreen(*view().tranaslateView));
    // Opening Translate while Write is open must close Write. The next steps check the reverse
    // order too.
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
  // Stderr is captured across start and both panel taps, so any layout diagnostic printed there
  // can be searched.
  testing::internal::CaptureStderr();
  start(settings);
  host().runFor(1);
  for (const char* option : {"Write", "Translate"}) {
    tapOption(option);
    expectRowsApart(35);
  }
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  // No captured diagnostic may contain "overflow".
  EXPECT_EQ(diagnostics.find("overflow"), std::string::npos) << diagnostics;
}

TEST_F(KeyboardTypingTest, APeriodAfterADigitIsADecimalPoint) {
  start("|");
  host().runFor(1);
  tap("123");
  // A period right after a digit is a decimal point. It adds no space and leaves shift off.
  type("3.5");
  EXPECT_EQ(document(), "3.5|");
  EXPECT_FALSE(viewModel().isShiftKeyEnabled);
  // After anything else the period still ends a sentence.
  tap("space");
  // Trace: a space, back to letters, "a" in lower case (no sentence ended), then the period after
  // a letter types ". " and turns shift on.
  tap("ABC");
  type("a");
  tap("123");
  type(".");
  EXPECT_EQ(document(), "3.5 a. |");
  EXPECT_TRUE(viewModel().isShiftKeyEnabled);
}

// Shift's three states must draw differently. A delete hold must leave the delete key styled as a
// special key, and a shift refresh must not rename the layout keys.
TEST_F(KeyboardTypingTest, KeysLookWhatTheyAre) {
  start("Hello|");
  host().runFor(1);
  // Shift off, on and caps lock: three different pictures of the shift key.
  auto shiftPicture = [&] {
    // Samples every point of the shift key inset by two points from its edges, so the comparison
    // covers the key face and not its border.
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
  // From on, a tap gives caps lock (setPermanentShift), and the next tap turns shift off.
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
  // The delete key is held 0.8 s, long enough for repeated deleting, and then released.
  ASSERT_TRUE(host().holdView(*deleteKey, 0.8));
  host().runFor(kAfterTap);
  // Colors are compared as CGColors against the named special-key background color.
  ASSERT_TRUE(deleteKey->backgroundColor());
  EXPECT_TRUE(deleteKey->backgroundColor()->cgColor() ==
              UIColor::colorNamed("special-key-bg-color")->cgColor());

  // A shift refresh leaves the layout keys' names alone.
  tap("123");
  // A shift refresh while the numbers layout shows must leave "ABC" titled as it was.
  view().updateKeyRows();
  EXPECT_TRUE(key("ABC"));
  EXPECT_EQ(key("ABC")->currentTitle(), std::optional<std::string>("ABC"));
}

TEST_F(KeyboardTypingTest, TheEmojiPickerIsBuiltWhenFirstShownAndScrollsThroughTheFullSet) {
  start("Hi|");
  host().runFor(1);
  auto& emoji = *view().emojiView;
  // At start the hidden picker has no subviews and counts as not built. It is built only by the
  // first tap on the emoji key.
  EXPECT_FALSE(emoji.isBuilt()) << "nothing of the hidden picker is made at start";
  EXPECT_TRUE(emoji.subviews().empty());
  tap("emoji");
  ASSERT_TRUE(host().isOnScreen(emoji));
  EXPECT_TRUE(emoji.isBuilt());
  const auto& smileys = EmojiView::categories()[0].emoji;
  ASSERT_GT(smileys.size(), 100u) << "the full list of the unicode-data package";
  // Keys only for what a page shows.
  EXPECT_LE(emoji.emojiButtons().size(), emoji.gridCapacity());
  // An emoji five places past one grid's worth has no button yet, since buttons exist only for
  // what a page shows.
  EXPECT_FALSE(emoji.emojiButton(smileys[emoji.gridCapacity() + 5]));
  for (const auto& button : host().visibleButtons())
    EXPECT_NE(button->currentTitle(), std::optional<std::string>("\u2304")) << "no idle key";
  screenshot("keyboard-emoji-picker.png");

  // A drag upwards brings later emoji into view; a tap on one types it.
  const CGRect first = frameOf(*emoji.emojiButtons().front());
  // The drag starts 100 points below the first button's centre and moves up in ten steps of 15
  // points. It lifts 150 points above where it began.
  const CGPoint from{first.midX(), first.midY() + 100};
  host().touchDown(from);
  for (int i = 1; i <= 10; ++i) host().touchMove({from.x, from.y - 15.0 * i});
  host().touchUp({from.x, from.y - 150});
  // The same emoji that had no button before the drag must now have one, and tapping it types it
  // after "Hi".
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
  // Trace: the unqualified smiling face, the skin-tone waving hand, the component line and the
  // line with a non-hex code point are all dropped. The Component group leaves no group, so three
  // remain.
  const auto groups = EmojiView::parseEmojiTest(data);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].name, "Smileys & Emotion");
  EXPECT_EQ(groups[0].emoji, (std::vector<std::string>{"\U0001F600", "\u263A\uFE0F"}));
  EXPECT_EQ(groups[1].emoji, std::vector<std::string>{"\U0001F44B"});
  EXPECT_EQ(groups[2].name, "Flags");
  EXPECT_EQ(groups[2].emoji, std::vector<std::string>{"\U0001F1FA\U0001F1F8"});

  std::string diagnostic;
  // A path that does not exist still yields a non-empty set. The diagnostic string names the path
  // that failed.
  const auto fallback = EmojiView::loadCategories("/nonexistent/emoji-test.txt", &diagnostic);
  EXPECT_FALSE(fallback.empty()) << "a usable set without the file";
  EXPECT_NE(diagnostic.find("/nonexistent/emoji-test.txt"), std::string::npos) << diagnostic;
}

// Where each key lies in the letters and the numbers layout, read off the screen once; then the
// taps a person makes for a text: the layout key and shift where the keys need them, in the
// state that every earlier tap left. The touches go where the keys were seen, not where the
// keyboard happens to have them at the moment.
struct TapPlan {
  // Centre of each key, keyed by its name: `letters` as read in the letters layout and `numbers`
  // as read in the numbers layout.
  std::map<std::string, CGPoint> letters, numbers;
  // Touch points in the order a person would tap them, layout and shift keys included.
  std::vector<CGPoint> taps;
};

TEST_F(KeyboardTypingTest, ASentenceTappedTenMillisecondsApartTypesExactly) {
  start("|");
  host().runFor(1);
  TapPlan plan;
  // Letter positions are read in lower-case names, while the keyboard shows capitals because shift
  // starts on.
  for (char c = 'a'; c <= 'z'; ++c) plan.letters[std::string(1, c)] = centreOf(std::string(1, c));
  for (const char* special : {"shift", "space", "123"}) plan.letters[special] = centreOf(special);
  // The numbers layout is shown only to read its key centres, then left again through "ABC".
  tap("123");
  for (const char* k :
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ".", ",", "?", "space", "ABC"})
    plan.numbers[k] = centreOf(k);
  tap("ABC");
  ASSERT_TRUE(viewModel().isShiftKeyEnabled) << "an empty document starts with shift on";

  const std::string sentence =
      "Dear Sam, I have 3 tickets for the show on Friday at 8:30. Can you come? We could eat "
      "first, maybe at 7.";
  // Mirrors the keyboard's state as each planned tap leaves it: shift starts on and the letters
  // layout shows.
  bool shift = true, numbers = false;
  char previous = 0;
  for (char c : sentence) {
    // A space is tapped where the space key lies in whichever layout is showing at that point.
    if (c == ' ') {
      plan.taps.push_back((numbers ? plan.numbers : plan.letters)["space"]);
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      // A letter after a digit or punctuation first needs "ABC" to get back to the letters.
      if (numbers) plan.taps.push_back(plan.numbers["ABC"]);
      numbers = false;
      const bool upper = std::isupper(static_cast<unsigned char>(c));
      // Shift is never turned off by the plan, so a lower-case letter while shift is on would type
      // wrong. The assert keeps the sentence free of that case.
      ASSERT_FALSE(shift && !upper) << "the sentence needs no lower case after shift";
      // Shift is tapped only for a capital when it is not already on. Typing any letter then
      // leaves shift off.
      if (upper && !shift) plan.taps.push_back(plan.letters["shift"]);
      plan.taps.push_back(plan.letters[std::string(1, static_cast<char>(std::tolower(c)))]);
      shift = false;
    } else {
      // Digits and punctuation go through the numbers layout. "123" is tapped only when leaving
      // the letters. Example "3 tickets": space, "123", "3", space on the numbers layout, "ABC",
      // "t".
      if (!numbers) plan.taps.push_back(plan.letters["123"]);
      numbers = true;
      // Every non-letter of the sentence must be a key of the numbers layout read above.
      ASSERT_TRUE(plan.numbers.count(std::string(1, c))) << c;
      plan.taps.push_back(plan.numbers[std::string(1, c)]);
      // The period ends a sentence unless it follows a digit.
      if (c == '.' && !std::isdigit(static_cast<unsigned char>(previous))) shift = true;
    }
    previous = c;
  }
  // Guards against an empty or truncated plan before the timing run.
  ASSERT_GT(plan.taps.size(), 110u);

  // Each finger down 5 ms, a tap every 10 ms.
  for (const CGPoint& p : plan.taps) {
    // Each tap is held 5 ms and followed by 5 ms, one tap every 10 ms.
    host().touchDown(p);
    host().runFor(0.005);
    host().touchUp(p);
    host().runFor(0.005);
  }
  // The last tap's character is in the document as soon as it has been tapped.
  EXPECT_EQ(document(), sentence + "|");
  host().runFor(2);
  EXPECT_EQ(document(), sentence + "|");
}

TEST_F(KeyboardTypingTest, ALayoutKeyLeavesTheHeldBalloonUntilItsFingerLifts) {
  start("|");
  host().runFor(1);
  // Gives 1 when keyPopChar exists, carries tag 999 and is shown, else 0.
  auto balloons = [&] {
    auto label = viewModel().keyPopChar;
    return std::size_t{label && label->tag() == 999 && shown(label->layer())};
  };
  const CGPoint a = centreOf("a"), numbers = centreOf("123");
  // "a" is pressed with finger 0. The layout key follows on finger 1 while "a" is still down.
  host().touchDown(a, 0);
  host().runFor(0.01);
  ASSERT_EQ(balloons(), 1u);
  // "123" lands while "a" is still down, then "a" lifts: its finger is still down, though its
  // key has gone with the letters.
  host().touchDown(numbers, 1);
  // Checked at the second touch-down with no time run.
  EXPECT_EQ(balloons(), 1u) << "the balloon of a key still held";
  host().runFor(0.01);
  host().touchUp(a, 0);
  // Lifting the finger that pressed "a" removes its balloon, even though "123" has by then taken
  // the letters off the screen.
  EXPECT_EQ(balloons(), 0u) << "the balloon of a key lifted";
  host().runFor(0.01);
  host().touchUp(numbers, 1);
  host().runFor(3);
  EXPECT_EQ(balloons(), 0u);
  screenshot("keyboard-numbers-after-a-held-letter.png");
  tap("space");
  EXPECT_EQ(balloons(), 0u);
  EXPECT_FALSE(viewModel().keyPopLayer && shown(viewModel().keyPopLayer));
  // "A" was typed at touch-down with shift on, then a space on the numbers layout.
  EXPECT_EQ(document(), "A |");
}

// A second finger taps another key while a key is held: the held key's balloon stays until its
// own finger lifts, whatever the other key did (even a layout key that took the held key off the
// screen). The keyboard starts shifted: "q" types, and its balloon shows, "Q".
TEST_F(KeyboardTypingTest, AHeldKeysBalloonStaysWhileASecondFingerTaps) {
  struct Case {
    std::string before;  // keys tapped first
    std::string held, balloon, second, document;
  };
  // Each case holds a key, taps a second key with another finger, and expects the document after
  // both lift. Example: "q" types "Q" at once and "delete" removes it, leaving "Hello |".
  const Case cases[] = {{"", "q", "Q", "delete", "Hello |"},  {"", "q", "Q", "123", "Hello Q|"},
                        {"", "q", "Q", "shift", "Hello Q|"},  {"", "q", "Q", "space", "Hello Q |"},
                        {"123", "1", "1", "ABC", "Hello 1|"}, {"123", "1", "1", "#+=", "Hello 1|"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held + " held, " + c.second + " tapped");
    // Every case starts a new host on "Hello |", where the keyboard starts shifted.
    start("Hello |");
    host().runFor(1);
    // The two digit cases switch to the numbers layout first so that "1" can be held.
    if (!c.before.empty()) tap(c.before);
    auto balloonShows = [&] {
      auto label = viewModel().keyPopChar;
      return label && label->text() == c.balloon && shown(label->layer()) &&
             shown(viewModel().keyPopLayer);
    };
    const CGPoint held = centreOf(c.held), second = centreOf(c.second);
    // Finger 0 holds. After 0.1 s finger 1 presses for 0.05 s, the hold goes on 1 s more, and then
    // finger 0 lifts.
    host().touchDown(held, 0);
    host().runFor(0.1);
    ASSERT_TRUE(balloonShows());
    host().touchDown(second, 1);
    EXPECT_TRUE(balloonShows()) << "at the second finger's touch-down";
    host().runFor(0.05);
    host().touchUp(second, 1);
    EXPECT_TRUE(balloonShows()) << "as the second finger lifts";
    host().runFor(1);
    EXPECT_TRUE(balloonShows()) << "while its key is still held";
    // The balloon must last until here, its own finger lifting, and be gone 0.1 s later.
    host().touchUp(held, 0);
    host().runFor(0.1);
    EXPECT_FALSE(balloonShows()) << "once its own finger lifts";
    EXPECT_EQ(document(), c.document);
  }
}

TEST_F(KeyboardTypingTest, TheSpaceThePeriodTypedIsNotDoubled) {
  struct Case {
    std::string what;
    std::vector<std::string> keys;
    std::string document;
    bool shift;
  };
  // Trace of the first case: "Hi", then the period types ". " and turns shift on. The tapped space
  // is absorbed, and "y" becomes "Y". A second space, or a space after deleting the period's
  // space, is typed.
  const Case cases[] = {
      {"a space after the period's space is absorbed",
       {"h", "i", "123", ".", "space", "ABC", "y", "o"},
       "Hi. Yo|",
       false},
      {"periods go before the period's space",
       {"w", "a", "i", "t", "123", ".", ".", "."},
       "Wait... |",
       true},
      {"a second space is typed", {"o", "k", "123", ".", "space", "space"}, "Ok.  |", true},
      {"after a delete the space is typed again",
       {"o", "k", "123", ".", "delete", "space"},
       "Ok. |",
       true},
      {"a decimal point gets no space", {"123", "3", ".", "5", "space"}, "3.5 |", false},
      {"two spaces after a word still end a sentence", {"o", "k", "space", "space"}, "Ok. |", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts on an empty document, so its first letter is a capital.
    start("|");
    host().runFor(1);
    for (const std::string& k : c.keys) tap(k);
    // The document shows the period's space, any absorbed space and any space typed after it.
    EXPECT_EQ(document(), c.document);
    EXPECT_EQ(viewModel().isShiftKeyEnabled, c.shift);
  }
}

TEST_F(KeyboardTypingTest, APeriodInAnAddressGetsNoSpace) {
  struct Case {
    std::string typed, document;
    bool shift;
  };
  const Case cases[] = {
      {"mail a@b.co", "Mail a@b.co|", false},
      {"see www.example.com", "See www.example.com|", false},
      {"see WWW.example.com", "See WWW.example.com|", false},
      {"go https://a.example/b.html", "Go https://a.example/b.html|", false},
      {"go x-app://a.b", "Go x-app://a.b|", false},
      // Not an address: the period ends a sentence as before.
      {"ok. wwwx", "Ok. Wwwx|", false},
      {"see www.", "See www.|", false},
      {"mail a@b.co now.", "Mail a@b.co now. |", true},
      {"http:/a.", "Http:/a. |", true},
      {"3.5", "3.5|", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    start("|");
    host().runFor(1);
    // The driver types the whole text key by key and gives an empty string when every key was
    // found and tapped.
    ASSERT_EQ(KeyboardDriver(host()).type(c.typed), "");
    EXPECT_EQ(document(), c.document);
    EXPECT_EQ(viewModel().isShiftKeyEnabled, c.shift);
  }
}

TEST_F(KeyboardTypingTest, ASpaceAfterTheHostMovedTheCursorIsTyped) {
  start("|");
  host().runFor(1);
  type("ok");
  tap("123");
  tap(".");
  // The host replaces the text and cursor behind the keyboard. The space before the cursor is then
  // not one the period typed.
  host().setDocument("x. |");
  tap("space");
  // So the next space is typed and not absorbed.
  EXPECT_EQ(document(), "x.  |") << "the space before the cursor is not the period's any more";
}

// The host's proxy, counting the bytes of context that the keyboard is handed.
class CountingProxy final : public UITextDocumentProxy {
 public:
  // Wraps the host's proxy and forwards every call to it. Only the three context reads add their
  // byte length to the count.
  explicit CountingProxy(std::shared_ptr<UITextDocumentProxy> inner) : inner_(std::move(inner)) {}
  std::optional<std::string> documentContextBeforeInput() const override {
    return counted(inner_->documentContextBeforeInput());
  }
  std::optional<std::string> documentContextAfterInput() const override {
    return counted(inner_->documentContextAfterInput());
  }
  std::optional<std::string> selectedText() const override {
    return counted(inner_->selectedText());
  }
  bool hasText() const override { return inner_->hasText(); }
  void insertText(const std::string& text) override { inner_->insertText(text); }
  void deleteBackward() override { inner_->deleteBackward(); }
  void adjustTextPositionByCharacterOffset(long offset) override {
    inner_->adjustTextPositionByCharacterOffset(offset);
  }
  std::size_t bytes() const { return bytes_; }

 private:
  // A read that gives no text adds nothing to the count.
  std::optional<std::string> counted(std::optional<std::string> text) const {
    if (text) bytes_ += text->size();
    return text;
  }
  std::shared_ptr<UITextDocumentProxy> inner_;
  // mutable because the counting reads are const overrides.
  mutable std::size_t bytes_ = 0;
};

TEST_F(KeyboardTypingTest, AKeyReadsNoMoreOfALongDocumentThanOfAShortOne) {
  // The sentence is repeated until the text reaches at least 2^20 bytes, so the document is at
  // least one mebibyte before "word".
  std::string megabyte;
  while (megabyte.size() < (1u << 20)) megabyte += "A long document, typed into. ";
  struct Case {
    std::string what;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"a letter", {"a"}},    {"a space", {"space"}},       {"a double space", {"space", "space"}},
      {"delete", {"delete"}}, {"the period", {"123", "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a fresh host on the long text with the cursor after "word".
    start(megabyte + "word|");
    host().runFor(1);
    auto counting = std::make_shared<CountingProxy>(host().proxy());
    // The keyboard's controller now reads the document only through the counting wrapper.
    controller().proxy = counting;
    for (const std::string& k : c.keys) tap(k);
    // At most three context reads of kContextLimit bytes per key tapped. Example: "a double space"
    // taps two keys and may read up to 6 times kContextLimit.
    EXPECT_LE(counting->bytes(), 3 * c.keys.size() * HostTextDocumentProxy::kContextLimit)
        << "bytes of context read for the key";
    // The keys changed only the end: the first megabyte of the document is as it was.
    EXPECT_EQ(host().document().text().compare(0, megabyte.size(), megabyte), 0);
  }
}

// A text field in a panel takes the keys while it is active. After each way of closing the panel,
// the keys must type into the document again and the field must keep its text.
TEST_F(KeyboardTypingTest, KeysTypeIntoTheDocumentOnceAFieldsPanelHasClosed) {
  enum Close { rotation, baseState, otherPanel, backToKeyboard };
  struct Case {
    std::string what;
    std::string option;
    Close close;
  };
  const Case cases[] = {
      {"write, rotated there and back", "Write", rotation},
      {"translate, rotated there and back", "Translate", rotation},
      {"write, back to the base state", "Write", baseState},
      {"translate, back to the base state", "Translate", baseState},
      {"translate, the write panel opened in its place", "Translate", otherPanel},
      {"write, back to the keyboard from the no-text panel", "Write", backToKeyboard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start("hello|");
    host().runFor(1);
    tapOption(c.option);
    // The field of the panel the case opened.
    auto field =
        c.option == "Write" ? view().writeTextField.get() : view().translateTextField.get();
    // Tapping the field makes it first responder, so "ab" goes into the field and not the
    // document.
    ASSERT_TRUE(host().tapView(*field));
    host().runFor(kAfterTap);
    ASSERT_TRUE(field->isFirstResponder());
    type("ab");
    const std::string typed = field->text().value_or("");
    // Compared in lower case because shift may capitalize the first letter typed.
    ASSERT_EQ(lowercased(typed), "ab");
    switch (c.close) {
      case rotation:
        ASSERT_EQ(host().rotate({844, 390}), "");
        ASSERT_EQ(host().rotate({390, 844}), "");
        break;
      case baseState:
        view().resetPanels();
        break;
      case otherPanel:
        tapOption("Write");
        break;
      case backToKeyboard:
        // An option with no text to work on, with the field's panel still open.
        host().setDocument("|");
        // With an empty document, Improve has no text to work on. After two seconds the keyboard
        // offers btnOpenKeyboard, which is tapped while the field's panel is still open. The
        // document is then restored.
        tapOption("Improve");
        host().runFor(2);
        ASSERT_TRUE(host().isOnScreen(*view().btnOpenKeyboard));
        ASSERT_TRUE(host().tapView(*view().btnOpenKeyboard));
        host().runFor(kAfterTap);
        host().setDocument("hello|");
        break;
    }
    // Shift may have come on again after the panel closed. Turning it off makes "cd" land in lower
    // case.
    if (viewModel().isShiftKeyEnabled) {
      viewModel().isShiftKeyEnabled = false;
      view().updateKeyRows();
    }
    type("cd");
    EXPECT_EQ(document(), "hellocd|");
    // The field still reads what was typed into it, and neither text field counts as active.
    EXPECT_EQ(field->text().value_or(""), typed) << "the field keeps what it had";
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(view().isWriteTextFieldActive || view().isTranslateTextFieldActive);
  }
}

}  // namespace
