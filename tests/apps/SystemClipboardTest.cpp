// The system clipboard of keyboard-host against another program holding the X clipboard: a
// program of the test's own, on a connection of its own, that hands a long text over in parts
// (the INCR protocol), as programs do for large selections. Runs on the X server of xvfb-run.

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "apps/keyboard-host/SystemClipboard.h"

// Last: Xlib's macros clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using std::chrono::milliseconds;

int ignoreXErrors(Display*, XErrorEvent*) {
  return 0;
}

// Holds the clipboard with `text` while it lives. A text longer than `part` bytes goes over in
// parts of that size; after `stallAfter` parts it stops handing any more over.
class ClipboardOwner {
 public:
  ClipboardOwner(std::string text, std::size_t part, std::optional<int> stallAfter = std::nullopt)
      : text_(std::move(text)), part_(part), stallAfter_(stallAfter) {
    // A reader that gives up drops its window; what is sent there after is nobody's business.
    XSetErrorHandler(ignoreXErrors);
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    incr_ = XInternAtom(display_, "INCR", False);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~ClipboardOwner() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(display_);
  }
  bool holdsTheClipboard() const {
    return display_ && XGetSelectionOwner(display_, clipboard_) == window_;
  }
  int partsSent() const { return partsSent_; }

 private:
  void serve() {
    while (!stop_) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
            event.xproperty.window == requestor_ && event.xproperty.atom == property_)
          sendPart();
      }
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&fd, 1, 10);
    }
  }

  void answer(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = request.property;
    reply.xselection.time = request.time;
    if (request.target != utf8_) {
      reply.xselection.property = None;
    } else if (text_.size() <= part_) {
      XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text_.data()),
                      static_cast<int>(text_.size()));
    } else {
      // The size first; each part when the reader has taken the one before.
      requestor_ = request.requestor;
      property_ = request.property;
      offset_ = 0;
      XSelectInput(display_, requestor_, PropertyChangeMask);
      long size = static_cast<long>(text_.size());
      XChangeProperty(display_, requestor_, property_, incr_, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
    }
    XSendEvent(display_, request.requestor, False, 0, &reply);
    XFlush(display_);
  }

  void sendPart() {
    if (stallAfter_ && partsSent_ >= *stallAfter_) return;
    std::size_t n = std::min(part_, text_.size() - offset_);
    XChangeProperty(display_, requestor_, property_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text_.data() + offset_),
                    static_cast<int>(n));
    XFlush(display_);
    offset_ += n;
    ++partsSent_;
    if (n == 0) requestor_ = None;  // the empty part ends it
  }

  std::string text_;
  std::size_t part_;
  std::optional<int> stallAfter_;
  Display* display_ = nullptr;
  Window window_ = None;
  Atom clipboard_ = None, utf8_ = None, incr_ = None;
  Window requestor_ = None;
  Atom property_ = None;
  std::size_t offset_ = 0;
  std::atomic<int> partsSent_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// `bytes` of text with characters of one to four bytes, cut at a character.
std::string textOf(std::size_t bytes) {
  const std::string unit = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 plain words\n";
  std::string text;
  while (text.size() + unit.size() <= bytes) text += unit;
  text.append(bytes - text.size(), 'x');
  return text;
}

class SystemClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
      GTEST_SKIP() << "no X display: Xvfb (xvfb-run) is not installed; scripts/setup installs it";
    for (const char* bus : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
      ::setenv(bus, "unix:path=/nonexistent", 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
    ::unsetenv("SDL_VIDEODRIVER");
  }
};

// Copied in another program, a long text is read whole, however it is handed over.
TEST_F(SystemClipboardTest, ALongTextCopiedElsewhereIsReadWhole) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::size_t part;
  };
  const Case cases[] = {
      {"shortWhole", 12, 4000},
      {"justOverOnePart", 4001, 4000},
      {"hundredKilobytesInParts", 100 * 1000, 4000},
      {"atTheBoundInParts", SystemClipboard::kDefaultMaxBytes, 64 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = textOf(c.bytes);
    ClipboardOwner owner(text, c.part);
    ASSERT_TRUE(owner.holdsTheClipboard());
    SystemClipboard clipboard;
    auto read = clipboard.readString();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), text.size());
    EXPECT_TRUE(*read == text);
    EXPECT_EQ(clipboard.takeProblem(), "");
    // The keyboard's own copy replaces it, and is read back.
    clipboard.writeString("mine");
    EXPECT_EQ(clipboard.readString(), "mine");
  }
}

// A text that cannot be read is no text, and the reason is there to show: too large (whole or in
// parts), or a program that stops answering.
TEST_F(SystemClipboardTest, ATextThatCannotBeReadSaysWhy) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::size_t part;
    std::optional<int> stallAfter;
    const char* problem;
  };
  const std::size_t bound = 64 * 1024;
  const Case cases[] = {
      {"overTheBoundWhole", bound + 1, 1 << 20, std::nullopt,
       "the copied text is larger than 64 KiB; it was not read"},
      {"overTheBoundInParts", bound + 1, 4000, std::nullopt,
       "the copied text is larger than 64 KiB; it was not read"},
      {"stallsAfterTwoParts", 20000, 4000, 2,
       "the program holding the copied text stopped handing it over (nothing for 0.3 s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardOwner owner(textOf(c.bytes), c.part, c.stallAfter);
    ASSERT_TRUE(owner.holdsTheClipboard());
    SystemClipboard clipboard(bound, milliseconds(300));
    testing::internal::CaptureStderr();
    EXPECT_EQ(clipboard.readString(), std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(clipboard.takeProblem(), c.problem);
    EXPECT_EQ(clipboard.takeProblem(), "") << "said once";
    EXPECT_NE(err.find(std::string("keyboard-host: ") + c.problem), std::string::npos) << err;
    if (c.stallAfter) {
      EXPECT_EQ(owner.partsSent(), *c.stallAfter);
    }
  }
}

}  // namespace
