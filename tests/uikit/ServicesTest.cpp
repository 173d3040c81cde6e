/*
 * Checks the shared services a host can hook into. The pasteboard keeps absent and empty text
 * apart and can read and write through a plugged-in clipboard backend. Impact feedback and system
 * sounds are counted in static records and passed on to host handlers. The main screen and device
 * report what the host sets. The feedback and screen tests put back the handlers, records and
 * screen values they change, because those live for the whole process.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/uikit/AudioServices.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImpactFeedbackGenerator.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIScreen.h"

namespace {
// Keeps the text in memory and counts writes, so a test can see exactly what the pasteboard sends
// to it. It starts out holding text, so a read through it differs from what an unhooked board
// returns.
class FakeClipboard : public UIPasteboard::Backend {
 public:
  std::optional<std::string> readString() override { return text; }
  void writeString(const std::optional<std::string>& t) override {
    text = t;
    ++writes;
  }
  std::optional<std::string> text = "from the system";
  int writes = 0;
};
}  // namespace

// A new board holds no string. Each of the three setString calls bumps changeCount, including the
// one to the empty string and the one back to nullopt, which gives 3.
TEST(PasteboardTest, AbsentAndEmptyTextStayDistinct) {
  UIPasteboard board;
  EXPECT_FALSE(board.string().has_value());
  EXPECT_FALSE(board.hasStrings());
  board.setString("");
  ASSERT_TRUE(board.string().has_value());
  EXPECT_EQ(*board.string(), "");
  board.setString("copied");
  EXPECT_EQ(board.string(), "copied");
  board.setString(std::nullopt);
  EXPECT_FALSE(board.string().has_value());
  EXPECT_EQ(board.changeCount(), 3);
}

// generalPasteboard hands back the same shared object on each call. While a backend is plugged in,
// reads and writes go through it. Once it is unplugged the board reads absent rather than "mine".
TEST(PasteboardTest, TheHostMayPlugInTheSystemClipboard) {
  auto general = UIPasteboard::generalPasteboard();
  EXPECT_EQ(general, UIPasteboard::generalPasteboard());
  auto clipboard = std::make_shared<FakeClipboard>();
  general->setBackend(clipboard);
  EXPECT_EQ(general->string(), "from the system");
  general->setString("mine");
  EXPECT_EQ(clipboard->text, "mine");
  EXPECT_EQ(clipboard->writes, 1);
  general->setBackend(nullptr);
  EXPECT_FALSE(general->string().has_value());
}

// The counters are static and add up across tests, so they are reset before the calls and again at
// the end. prepare is counted apart from impacts, and playCount with an ID counts only that sound:
// 2 of the 3 plays.
TEST(FeedbackTest, TapsAndClicksAreCountedAndForwarded) {
  UIImpactFeedbackGenerator::resetRecord();
  AudioServices::resetRecord();
  std::vector<UIImpactFeedbackStyle> hostTaps;
  std::vector<SystemSoundID> hostSounds;
  UIImpactFeedbackGenerator::setHostHandler(
      [&](UIImpactFeedbackStyle s, CGFloat) { hostTaps.push_back(s); });
  AudioServices::setHostHandler([&](SystemSoundID id) { hostSounds.push_back(id); });

  auto generator = UIImpactFeedbackGenerator::initWithStyle(UIImpactFeedbackStyle::light);
  generator->prepare();
  generator->impactOccurred();
  generator->impactOccurred();
  AudioServicesPlaySystemSound(1104);
  AudioServicesPlaySystemSound(1104);
  AudioServicesPlaySystemSound(1155);

  EXPECT_EQ(UIImpactFeedbackGenerator::prepareCount(), 1);
  EXPECT_EQ(UIImpactFeedbackGenerator::impactCount(), 2);
  EXPECT_EQ(hostTaps, (std::vector<UIImpactFeedbackStyle>{UIImpactFeedbackStyle::light,
                                                          UIImpactFeedbackStyle::light}));
  EXPECT_EQ(AudioServices::playCount(), 3);
  EXPECT_EQ(AudioServices::playCount(1104), 2);
  EXPECT_EQ(hostSounds, (std::vector<SystemSoundID>{1104, 1104, 1155}));

  // Both handlers capture hostTaps and hostSounds by reference, so they must be cleared before
  // those vectors go out of scope.
  UIImpactFeedbackGenerator::setHostHandler(nullptr);
  AudioServices::setHostHandler(nullptr);
  UIImpactFeedbackGenerator::resetRecord();
  AudioServices::resetRecord();
  EXPECT_EQ(UIImpactFeedbackGenerator::impactCount(), 0);
  EXPECT_TRUE(AudioServices::playedSounds().empty());
}

// The main screen is shared by the whole process. Its bounds and scale are saved first and
// restored before the device checks, so later tests see the original values.
TEST(ScreenTest, TheHostSetsTheScreenAndDevice) {
  auto screen = UIScreen::mainScreen();
  CGRect before = screen->bounds();
  CGFloat scale = screen->scale();
  screen->setBounds({0, 0, 451, 900});
  screen->setScale(2);
  EXPECT_EQ(UIScreen::mainScreen()->bounds().width(), 451);
  EXPECT_EQ(UIScreen::mainScreen()->scale(), 2);
  screen->setBounds(before);
  screen->setScale(scale);
  EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiom::phone);
  EXPECT_FALSE(UIDevice::currentDevice()->model().empty());
}
