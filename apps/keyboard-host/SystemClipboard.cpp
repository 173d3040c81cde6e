#include "apps/keyboard-host/SystemClipboard.h"

#include <SDL.h>
#include <poll.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/foundation/BoundedFile.h"
#include "platform/foundation/TextUtils.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

struct SystemClipboard::X11 {
  Display* display = nullptr;
  Atom clipboard = None;
  Atom utf8 = None;
  Atom incr = None;
  Atom property = None;
  // The window SDL holds the clipboard with, as seen after the last write here.
  Window ownWindow = None;
};

namespace {

using SteadyClock = std::chrono::steady_clock;

bool onX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

std::string seconds(std::chrono::milliseconds patience) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", patience.count() / 1000.0);
  return text;
}

// The next event of `type` for `window` (for PropertyNotify: a new value of `property`); false
// when none has come by the deadline. Other events on this connection are of no interest.
bool waitFor(Display* display, Window window, int type, Atom property,
             SteadyClock::time_point deadline, XEvent& event) {
  for (;;) {
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (event.type != type || event.xany.window != window) continue;
      if (type == PropertyNotify &&
          (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue))
        continue;
      return true;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
  }
}

enum class Piece { text, incremental, tooLarge, notText };

// Takes the property off `window` (deleting it, which also tells an incremental sender to go
// on), appending its bytes to `out` as long as they stay within `maxBytes`.
Piece takeProperty(Display* display, Window window, Atom property, Atom incr, std::size_t maxBytes,
                   std::string& out) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const long room = static_cast<long>((maxBytes - std::min(maxBytes, out.size())) / 4 + 1);
  if (XGetWindowProperty(display, window, property, 0, room, True, AnyPropertyType, &type, &format,
                         &items, &after, &data) != Success)
    return Piece::notText;
  struct Freer {
    unsigned char* data;
    ~Freer() {
      if (data) XFree(data);
    }
  } freer{data};
  if (type == incr) return Piece::incremental;
  if (format != 8 || type == None) return Piece::notText;
  if (after > 0 || out.size() + items > maxBytes) {
    XDeleteProperty(display, window, property);
    return Piece::tooLarge;
  }
  out.append(reinterpret_cast<const char*>(data), items);
  return Piece::text;
}

std::string latin1ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) appendUtf8(out, c);
  return out;
}

}  // namespace

SystemClipboard::SystemClipboard(std::size_t maxBytes, std::chrono::milliseconds patience)
    : maxBytes_(maxBytes), patience_(patience) {}

SystemClipboard::~SystemClipboard() {
  if (x11_ && x11_->display) XCloseDisplay(x11_->display);
  delete x11_;
}

std::string SystemClipboard::takeProblem() {
  return std::exchange(problem_, std::string());
}

void SystemClipboard::report(std::string problem) {
  std::fprintf(stderr, "keyboard-host: %s\n", problem.c_str());
  problem_ = std::move(problem);
}

std::optional<std::string> SystemClipboard::readOwnText() {
  if (!SDL_HasClipboardText()) {
    if (wroteEmpty_) return std::string();
    return std::nullopt;
  }
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  std::string out(text);
  SDL_free(text);
  // Someone else's text replaced the empty one written here.
  if (!out.empty()) wroteEmpty_ = false;
  return out;
}

bool SystemClipboard::connect() {
  if (!x11_ && onX11()) {
    x11_ = new X11;
    if (Display* display = XOpenDisplay(nullptr)) {
      x11_->display = display;
      x11_->clipboard = XInternAtom(display, "CLIPBOARD", False);
      x11_->utf8 = XInternAtom(display, "UTF8_STRING", False);
      x11_->incr = XInternAtom(display, "INCR", False);
      x11_->property = XInternAtom(display, "KEYBOARD_HOST_CLIPBOARD", False);
    }
  }
  return x11_ && x11_->display;
}

std::optional<std::string> SystemClipboard::readString() {
  if (!connect()) return readOwnText();
  Display* display = x11_->display;
  Window owner = XGetSelectionOwner(display, x11_->clipboard);
  if (owner == None) return std::nullopt;
  if (owner == x11_->ownWindow) return readOwnText();
  wroteEmpty_ = false;

  // A window of its own for each read: dropping it ends whatever transfer was left unfinished.
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  struct Dropper {
    Display* display;
    Window window;
    ~Dropper() {
      XDestroyWindow(display, window);
      XFlush(display);
    }
  } dropper{display, window};
  const Atom property = x11_->property;
  const std::string tooLarge =
      "the copied text is larger than " + describeByteCount(maxBytes_) + "; it was not read";
  for (Atom target : {x11_->utf8, Atom(XA_STRING)}) {
    XConvertSelection(display, x11_->clipboard, target, property, window, CurrentTime);
    XFlush(display);
    XEvent event;
    if (!waitFor(display, window, SelectionNotify, None, SteadyClock::now() + patience_, event)) {
      report("the program holding the copied text did not hand it over within " +
             seconds(patience_));
      return std::nullopt;
    }
    if (event.xselection.property == None) continue;  // not in this form
    std::string text;
    Piece piece = takeProperty(display, window, property, x11_->incr, maxBytes_, text);
    if (piece == Piece::notText) continue;
    if (piece == Piece::incremental) {
      // In parts: each new value of the property is the next one, an empty one the end.
      for (;;) {
        if (!waitFor(display, window, PropertyNotify, property, SteadyClock::now() + patience_,
                     event)) {
          report("the program holding the copied text stopped handing it over (nothing for " +
                 seconds(patience_) + ")");
          return std::nullopt;
        }
        const std::size_t before = text.size();
        piece = takeProperty(display, window, property, x11_->incr, maxBytes_, text);
        if (piece == Piece::tooLarge) break;
        if (piece != Piece::text) {
          report("the program holding the copied text handed over something else");
          return std::nullopt;
        }
        if (text.size() == before) break;
      }
    }
    if (piece == Piece::tooLarge) {
      report(tooLarge);
      return std::nullopt;
    }
    return target == x11_->utf8 ? text : latin1ToUtf8(text);
  }
  return std::nullopt;  // no text on the clipboard (an image, say)
}

void SystemClipboard::writeString(const std::optional<std::string>& text) {
  wroteEmpty_ = text && text->empty();
  if (SDL_SetClipboardText(text ? text->c_str() : "") != 0) {
    std::fprintf(stderr, "keyboard-host: the system clipboard refused the text: %s\n",
                 SDL_GetError());
    return;
  }
  if (connect()) {
    // SDL's own read of the text it holds goes to the server, after its claim of the clipboard:
    // the owner seen next on this connection is SDL's window.
    SDL_HasClipboardText();
    x11_->ownWindow = XGetSelectionOwner(x11_->display, x11_->clipboard);
  }
}
