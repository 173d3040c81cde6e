// keyboard-host's window loop without a window: how long it sleeps and what wakes it (with SDL's
// event queue alone, which needs no display).

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/keyboard-host/HostFrame.h"
#include "apps/keyboard-host/HostTextField.h"
#include "apps/keyboard-host/WindowWait.h"
#include "platform/foundation/RunLoop.h"
#include "tests/views/KeyboardHostTestSupport.h"

namespace {

using std::chrono::milliseconds;

class WindowWaitTest : public KeyboardHostTest {
 protected:
  void SetUp() override {
    KeyboardHostTest::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void TearDown() override {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    KeyboardHostTest::TearDown();
  }
};

// The started keyboard left alone for ten seconds of the manual clock: each wait ends when its
// timeout passes, and the loop turns as the window's loop does. No timeout means asleep until an
// event.
TEST_F(WindowWaitTest, AnIdleKeyboardLetsTheWindowSleep) {
  start("Hello|");
  host().runFor(1);
  const ClockTime end = now() + toDuration(10.0);
  int wakeUps = 0;
  while (now() < end && wakeUps < 100000) {
    auto timeout = WindowWait::timeoutMilliseconds(loop(), false);
    if (!timeout) break;
    clock().advance(milliseconds(*timeout));
    ++wakeUps;
    loop().runUntilIdle();
  }
  EXPECT_LE(wakeUps, 30) << "wake-ups in ten idle seconds";
}

TEST_F(WindowWaitTest, TheWaitEndsWhenSomethingFallsDue) {
  struct Case {
    const char* what;
    std::optional<double> timerIn;  // seconds
    bool posted;
    bool animating;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {"nothing to do", std::nullopt, false, false, std::nullopt},
      {"a timer in 0.25 s", 0.25, false, false, 250},
      {"a timer already due", 0.0, false, false, 0},
      {"a queued block", 0.25, true, false, 0},
      {"an animation", std::nullopt, false, true, WindowWait::kFrameMilliseconds},
      {"an animation and a nearer timer", 0.005, false, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loop().reset();
    if (c.timerIn) loop().schedule(now() + toDuration(*c.timerIn), [] {});
    if (c.posted) loop().post([] {});
    EXPECT_EQ(WindowWait::timeoutMilliseconds(loop(), c.animating), c.expected);
  }
  loop().reset();
}

// A streamed piece is queued by the reader's thread while the window sleeps in SDL's wait with no
// timeout: the queued block must end the wait by itself.
TEST_F(WindowWaitTest, ABlockQueuedFromAnotherThreadWakesTheWait) {
  WindowWait wait(loop());
  std::thread reader([] { RunLoop::main().post([] {}); });
  reader.join();
  SDL_Event event;
  ASSERT_EQ(SDL_WaitEventTimeout(&event, 20000), 1) << "the wait was not woken";
  EXPECT_TRUE(wait.takeWake(event));
  EXPECT_EQ(wait.wakesPushed(), 1u);

  // While one wake waits in the queue, more blocks add none; once taken, the next one wakes again.
  std::thread more([] {
    RunLoop::main().post([] {});
    RunLoop::main().schedule(RunLoop::main().now() + toDuration(1.0), [] {});
  });
  more.join();
  ASSERT_EQ(SDL_WaitEventTimeout(&event, 20000), 1);
  EXPECT_TRUE(wait.takeWake(event));
  std::thread third([] {
    RunLoop::main().post([] {});
    RunLoop::main().post([] {});
  });
  third.join();
  EXPECT_EQ(wait.wakesPushed(), 3u);
  ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
  EXPECT_TRUE(wait.takeWake(event));
  SDL_Event none;
  EXPECT_EQ(SDL_PeepEvents(&none, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);

  // The main thread runs what it queues before it waits: no wake for that.
  loop().post([] {});
  EXPECT_EQ(wait.wakesPushed(), 3u);
  loop().runUntilIdle();
}

// The window's frames, drawn where they changed, against a whole drawing of the same moment.
class HostFrameTest : public KeyboardHostTest {
 protected:
  static constexpr double kScale = 3;

  // The first differing pixel between the kept frame and a whole drawing now; empty: none.
  std::string differenceFromWholeDrawing(const HostFrame& kept, const HostTextField& field,
                                         const HostFrame::Overlays& overlays) {
    HostTextField copy = field;
    HostFrame whole(kScale);
    whole.draw(host(), copy, overlays);
    const RenderedImage& a = kept.image();
    const RenderedImage& b = whole.image();
    if (a.width() != b.width() || a.height() != b.height()) return "the sizes differ";
    for (int y = 0; y < a.height(); ++y) {
      if (std::memcmp(a.data() + static_cast<std::ptrdiff_t>(y) * a.stride(),
                      b.data() + static_cast<std::ptrdiff_t>(y) * b.stride(),
                      static_cast<std::size_t>(a.width()) * 4) == 0)
        continue;
      for (int x = 0; x < a.width(); ++x) {
        if (a.pixelAt(x, y) == b.pixelAt(x, y)) continue;
        std::ostringstream out;
        out << "pixel " << x << "," << y << ": " << a.pixelAt(x, y) << " against "
            << b.pixelAt(x, y);
        return out.str();
      }
    }
    return "";
  }

  static long long area(const std::vector<PixelRect>& rects) {
    long long sum = 0;
    for (const auto& r : rects) sum += r.area();
    return sum;
  }
};

// After a letter's touch-down (the letter typed, its pop-up raised) and after its release, only
// the pop-up's, the key's and the field line's rectangles are drawn and uploaded, not the window.
TEST_F(HostFrameTest, ALetterPressUploadsOnlyTheRectanglesAroundTheKeyAndTheLine) {
  start("A short note|");
  host().runFor(1);
  HostFrame frame(kScale);
  HostTextField field;
  frame.draw(host(), field, {});
  const double window = static_cast<double>(frame.image().width()) * frame.image().height();
  // The first letter also turns shift off, which restyles every key.
  tap("A");
  frame.draw(host(), field, {});
  auto letter = key("a");
  ASSERT_TRUE(letter);
  const CGPoint point = host().visibleFrame(*letter)->center();
  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(press);
    host().touchDown(point);
    host().runFor(0.01);
    std::vector<PixelRect> down = frame.draw(host(), field, {});
    EXPECT_GE(down.size(), 2u) << "the pop-up and the field's line";
    EXPECT_LE(down.size(), 8u);
    EXPECT_LT(area(down), 0.1 * window);
    EXPECT_EQ(differenceFromWholeDrawing(frame, field, {}), "");
    host().touchUp(point);
    host().runFor(0.1);
    std::vector<PixelRect> up = frame.draw(host(), field, {});
    EXPECT_GE(up.size(), 1u) << "the pop-up goes";
    EXPECT_LT(area(up), 0.1 * window);
    EXPECT_EQ(differenceFromWholeDrawing(frame, field, {}), "");
    EXPECT_TRUE(frame.draw(host(), field, {}).empty()) << "nothing changed since";
  }
  EXPECT_EQ(document(), "A short noteAaaa|");
}

TEST_F(HostFrameTest, EveryFrameHoldsThePixelsOfAWholeDrawing) {
  start("Hello there, a line long enough to wrap in the field above the keys|");
  host().runFor(1);
  HostFrame frame(kScale);
  HostTextField field;
  HostFrame::Overlays overlays;
  frame.draw(host(), field, overlays);
  struct Step {
    const char* what;
    std::function<void()> act;
    bool whole;  // the whole window is drawn
  };
  const std::vector<Step> steps = {
      {"a space", [&] { tap("space"); }, false},
      {"shift", [&] { tap("shift"); }, false},
      {"a capital", [&] { tap("A"); }, false},
      {"the numbers", [&] { tap("123"); }, false},
      {"a digit", [&] { tap("1"); }, false},
      {"the letters again", [&] { tap("ABC"); }, false},
      {"delete", [&] { tap("delete"); }, false},
      {"the cursor moved", [&] { host().moveCursor(-3); }, false},
      {"a selection", [&] { host().changeDocument([](HostDocument& d) { d.select(2, 5); }); },
       false},
      {"a new line typed by the host",
       [&] { host().changeDocument([](HostDocument& d) { d.insertText("\nand more"); }); }, false},
      {"a notice", [&] { overlays.notice = "Next keyboard"; }, false},
      {"the notice gone", [&] { overlays.notice.clear(); }, false},
      {"a key flash",
       [&] {
         overlays.flash = host().visibleFrame(*key("q"));
         overlays.flashStrength = 1;
       },
       false},
      {"the flash fading", [&] { overlays.flashStrength = 0.4; }, false},
      {"the flash gone", [&] { overlays.flash.reset(); }, false},
      {"the emoji keys", [&] { tap("emoji"); }, false},
      {"an empty document",
       [&] {
         host().changeDocument([](HostDocument& d) { d.select(0, d.text().size()); });
         host().changeDocument([](HostDocument& d) { d.deleteBackward(); });
       },
       false},
      {"the dark appearance", [&] { host().setKeyboardAppearance(UIKeyboardAppearance::Dark); },
       true},
  };
  const PixelRect all{0, 0, frame.image().width(), frame.image().height()};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    host().runFor(0.1);
    std::vector<PixelRect> drawn = frame.draw(host(), field, overlays);
    if (step.whole) {
      EXPECT_EQ(drawn, std::vector<PixelRect>{all});
    } else {
      EXPECT_FALSE(drawn.empty());
      EXPECT_TRUE(drawn.size() != 1 || drawn[0] != all) << "the whole window was drawn";
    }
    EXPECT_EQ(differenceFromWholeDrawing(frame, field, overlays), "");
  }
}

}  // namespace
