#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keyboard/KeyType.h"
#include "platform/foundation/RunLoop.h"
#include "platform/host/Host.h"
#include "platform/uikit/UIView.h"

class KeyboardView;
class UIButton;
class UICollectionView;

// How long to wait for a text (or any reading) to settle, and on which clock.
struct SettleOptions {
  // The longest wait.
  TimeInterval limit = 10;
  // The reading counts as settled once it has not changed for this long.
  TimeInterval quiet = 1.0;
  // Wait on the wall clock for work that other threads post (answers off the network), running
  // the loop's timers meanwhile; else run the loop on its own clock, which a manual clock jumps.
  bool realTime = false;
};

// Plays a person at the keyboard a host runs: finds what is on screen by its title or outlet,
// touches it (swiping a list or turning a wheel to bring it into view), types text key by key on
// the layouts, and waits for what is shown to settle. Every touch keeps `tapInterval` from the
// one before, start to start. The steps give an empty string, or what went wrong.
class KeyboardDriver {
 public:
  explicit KeyboardDriver(Host& host, TimeInterval tapInterval = kDefaultTapInterval)
      : host_(host), tapInterval_(tapInterval) {}

  static constexpr TimeInterval kDefaultTapInterval = 0.08;

  Host& host() const { return host_; }
  // The keyboard's main view, when the principal class is the keyboard's controller.
  std::shared_ptr<KeyboardView> keyboardView() const;

  // The key on screen that `name` names: a kind ("shift", "delete", "space", "globe") by its
  // tag, else the character key of that title, a letter in either case.
  std::shared_ptr<UIButton> key(const std::string& name) const;
  // What `name` names on screen: a visible button of that title, else the outlet of that name,
  // else the key of that name (a kind such as "shift" or "delete", or a character in either
  // case). Of several, the first that a touch at its centre reaches; a covered one only when
  // none is reachable.
  UIViewPtr find(const std::string& name, std::string& error) const;

  // Taps (or holds) what `name` finds.
  std::string press(const std::string& name, std::optional<TimeInterval> hold = std::nullopt);
  // Taps or holds the view. A view that something else covers would get a touch meant for
  // another: that fails instead of going on as if it had been pressed.
  std::string touchView(const UIView& view, std::optional<TimeInterval> hold = std::nullopt);
  // Whether a touch at the centre of the view's visible part reaches it.
  bool reachable(const UIView& view) const;
  // A tap at a point of the window.
  std::string touch(const CGPoint& point);

  // What typing `text` would fail on before anything runs; empty when every character has a key.
  static std::string checkTypable(const std::string& text);
  // Types `text` one key at a time, switching layouts and shifting for capitals.
  std::string type(const std::string& text);

  // Taps the list cell that reads `title`: in `list` when one is given, else the accessory bar's
  // first and then any list's, swiping the lists to bring it into view.
  std::string option(const std::string& title, const UICollectionView* list = nullptr);
  // The list cell on screen that reads `title`, inside `list` when one is given.
  UIViewPtr cellTitled(const std::string& title, const UIView* list = nullptr) const;
  // Turns the picker named by outlet `pickerName` until `row` is in view, and taps it.
  std::string pick(const std::string& pickerName, const std::string& row);

  // The text a view shows: a label's, a button's title, else its "text" property; none when the
  // view shows no text.
  static std::optional<std::optional<std::string>> textOf(const UIView& view);
  // The first text a label inside the view shows (a list cell's title).
  static std::optional<std::string> titleOf(const UIView& view);

  // Runs until the text of outlet `name` is not empty and has settled, or the limit is up.
  std::string awaitText(const std::string& name, TimeInterval limit);

  // Runs until `read()` has not changed for `options.quiet` while `answered(reading)` holds.
  // False when the limit came first.
  template <class Read, class Answered>
  bool awaitSettled(Read read, Answered answered, const SettleOptions& options) {
    auto reading = read();
    const double end = elapsed(options.realTime) + options.limit;
    double changed = elapsed(options.realTime);
    while (elapsed(options.realTime) < end) {
      poll(options.realTime);
      auto now = read();
      if (now != reading) {
        reading = std::move(now);
        changed = elapsed(options.realTime);
      }
      if (elapsed(options.realTime) - changed >= options.quiet && answered(reading)) return true;
    }
    return false;
  }

  // Runs the loop while `moving()` holds (a list gliding, a wheel spinning), for a while at most.
  void awaitRest(const std::function<bool()>& moving);

 private:
  std::shared_ptr<UIButton> keyOfKind(std::initializer_list<KeyType> kinds) const;
  std::shared_ptr<UIButton> characterKey(const std::string& name) const;
  std::vector<std::shared_ptr<UIButton>> characterKeys() const;
  bool keysShowLowerCase() const;
  std::string tapKind(std::initializer_list<KeyType> kinds, const std::string& what);
  // What a touch at the view's visible centre reaches instead of it (the window when it reaches
  // nothing); none when it reaches the view, or when the view is not on screen (`onScreen`).
  UIViewPtr coverOf(const UIView& view, bool& onScreen) const;
  bool showsTitle(const UIViewPtr& view, const std::string& title) const;
  void swipe(const UICollectionView& list, bool forward);
  void keepSpacing(ClockTime start);

  // Seconds since some fixed moment, on the clock the waits count.
  static double elapsed(bool realTime);
  void poll(bool realTime);

  Host& host_;
  TimeInterval tapInterval_;
};
