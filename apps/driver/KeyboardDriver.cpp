/*
 * Drives a hosted keyboard the way a person would. A name is resolved to something on screen: a
 * button title, then an outlet, then a key. Before a view is touched, a hit test at its visible
 * centre checks that the touch really reaches it. Touches are spaced tapInterval_ apart, start to
 * start, through keepSpacing. Typing goes grapheme by grapheme through keyStrokeFor, reading the
 * layout on show from the character key titles before each character and tapping switch keys and
 * shift as needed. Lists and pickers are swiped until the wanted cell or row is reachable, with
 * awaitRest letting each glide finish; steps return an empty string on success, else the reason.
 */
#include "apps/driver/KeyboardDriver.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <sstream>

#include "apps/driver/KeyTyper.h"
#include "controller/KeyboardViewController.h"
#include "platform/foundation/TextUtils.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIWindow.h"
#include "views/KeyboardView.h"

namespace {

// How long each wait step runs the loop, in seconds, in awaitRest and in poll on the loop's own
// clock.
constexpr TimeInterval kPollInterval = 0.05;
// How many swipes a search through a list or a picker may take in each direction.
constexpr int kMaxSwipes = 200;
// The longest wait for a list or a wheel set gliding by a swipe to come to rest.
constexpr TimeInterval kGlideWait = 10;

// The kinds a key name stands for; none for a character.
std::vector<KeyType> kindsNamed(const std::string& name) {
  // "shift" finds either the shift key or, failing that, the caps-lock key; key() tries the kinds
  // in this order.
  if (name == "shift") return {KeyType::shift, KeyType::capsLock};
  if (name == "capsLock") return {KeyType::capsLock};
  if (name == "globe") return {KeyType::selectKeyboard};
  // Any other name goes through the title parser, and one that parses as a plain character names a
  // character key, so no kind is returned.
  KeyType kind = KeyType::fromTitle(name);
  if (kind == KeyType::character) return {};
  return {kind};
}

}  // namespace

std::shared_ptr<KeyboardView> KeyboardDriver::keyboardView() const {
  // The cast yields null when the host's controller is some other class, and then no view is
  // returned.
  auto controller = std::dynamic_pointer_cast<KeyboardViewController>(host_.controller());
  return controller ? controller->keyboardView : nullptr;
}

// Runs the loop only for what is left of the interval. For example, a touch started at 1.00 s with
// a 0.08 s interval and the clock now at 1.03 s runs the loop 0.05 s more; a touch that already
// took longer waits not at all.
void KeyboardDriver::keepSpacing(ClockTime start) {
  ClockTime next = start + toDuration(tapInterval_);
  ClockTime now = RunLoop::main().now();
  if (next > now) host_.runFor(toSeconds(next - now));
}

// A container that takes the touch for the view (a scroll view around a key) does not cover it.
UIViewPtr KeyboardDriver::coverOf(const UIView& view, bool& onScreen) const {
  auto frame = host_.visibleFrame(view);
  // No visible frame means the view is off screen, and the caller is told through onScreen, since
  // a null cover alone would read as reachable.
  onScreen = frame.has_value();
  if (!frame) return nullptr;
  auto hit = host_.window()->hitTest(frame->center(), nullptr);
  // A hit on the view itself, on something inside it, or on a container around it counts as
  // reaching the view.
  if (hit &&
      (hit.get() == &view || hit->isDescendantOfView(&view) || view.isDescendantOfView(hit.get())))
    return nullptr;
  // Nothing that takes touches is a cover too: the touch would reach nobody.
  return hit ? hit : host_.window();
}

bool KeyboardDriver::reachable(const UIView& view) const {
  bool onScreen = false;
  // coverOf returns null both when the touch reaches the view and when the view is off screen, so
  // onScreen tells the two apart.
  return !coverOf(view, onScreen) && onScreen;
}

std::string KeyboardDriver::touchView(const UIView& view, std::optional<TimeInterval> hold) {
  bool onScreen = false;
  auto cover = coverOf(view, onScreen);
  if (!onScreen) return "it is not on screen";
  if (cover) {
    return std::string("it is covered by ") +
           (cover != host_.window() ? cover->className() : "nothing that takes touches");
  }
  // The start is read before the touch, so the spacing counts from the start of this touch to the
  // start of the next, however long a hold lasts.
  ClockTime start = RunLoop::main().now();
  if (hold) {
    host_.holdView(view, *hold);
  } else {
    host_.tapView(view);
  }
  keepSpacing(start);
  return {};
}

std::vector<std::shared_ptr<UIButton>> KeyboardDriver::characterKeys() const {
  std::vector<std::shared_ptr<UIButton>> keys;
  for (const auto& b : host_.visibleButtons()) {
    if (b->tag() == KeyType(KeyType::character).rawValue()) keys.push_back(b);
  }
  return keys;
}

std::shared_ptr<UIButton> KeyboardDriver::keyOfKind(std::initializer_list<KeyType> kinds) const {
  // Buttons are the outer loop, so the first visible button of any listed kind wins rather than
  // the first kind; key() calls this once per kind to get an order of preference.
  for (const auto& b : host_.visibleButtons()) {
    for (KeyType k : kinds) {
      if (b->tag() == k.rawValue()) return b;
    }
  }
  return nullptr;
}

std::shared_ptr<UIButton> KeyboardDriver::characterKey(const std::string& name) const {
  for (const auto& b : characterKeys()) {
    auto title = b->currentTitle();
    if (title && keyTitleMatches(*title, name)) return b;
  }
  return nullptr;
}

std::shared_ptr<UIButton> KeyboardDriver::key(const std::string& name) const {
  auto kinds = kindsNamed(name);
  for (KeyType k : kinds) {
    if (auto found = keyOfKind({k})) return found;
  }
  // A name that stands for a kind never falls back to a character key of the same title.
  if (kinds.empty()) return characterKey(name);
  return nullptr;
}

UIViewPtr KeyboardDriver::find(const std::string& name, std::string& error) const {
  // Everything on screen that goes by the name, buttons by title first: a person touches the
  // one on top, so the first that a touch reaches wins over the ones before it.
  std::vector<UIViewPtr> matches;
  // Buttons match their title exactly, case included; only the final key lookup ignores a letter's
  // case.
  for (const auto& button : host_.visibleButtons()) {
    auto title = button->currentTitle();
    if (title && *title == name) matches.push_back(button);
  }
  auto outlet = host_.viewForOutlet(name);
  // The outlet counts only when the host's view for it is on screen. The value is then read from
  // the controller and from every view whose class has a getter of that name, skipping duplicates
  // and views off screen.
  if (outlet && host_.isOnScreen(*outlet)) {
    std::vector<NSObjectPtr> owners{host_.controller()};
    for (const auto& v : host_.allViews()) owners.push_back(v);
    for (const auto& owner : owners) {
      if (!owner || !owner->classInfo().findOutletGetter(name)) continue;
      auto view = std::dynamic_pointer_cast<UIView>(owner->outletValue(name));
      if (view && host_.isOnScreen(*view) &&
          std::find(matches.begin(), matches.end(), view) == matches.end())
        matches.push_back(view);
    }
  }
  if (auto found = key(name)) matches.push_back(found);
  // The candidates are tried in collection order, and the first one a touch reaches wins; when
  // none is reachable, the first candidate is returned, so the later touch reports what covers it.
  for (const auto& view : matches) {
    if (reachable(*view)) return view;
  }
  if (!matches.empty()) return matches.front();
  // The message depends on whether an outlet of that name exists at all: it says the outlet is off
  // screen, or that nothing on screen has that name.
  error = outlet ? "'" + name + "' is not on screen" : "nothing on screen is called '" + name + "'";
  return nullptr;
}

std::string KeyboardDriver::press(const std::string& name, std::optional<TimeInterval> hold) {
  std::string error;
  auto view = find(name, error);
  if (!view) return error;
  if (auto covered = touchView(*view, hold); !covered.empty())
    return "'" + name + "' cannot be pressed: " + covered;
  return {};
}

std::string KeyboardDriver::touch(const CGPoint& p) {
  CGRect bounds = host_.window()->bounds();
  // A point outside the window is refused with the window's size; a point inside is tapped without
  // any hit check.
  if (!bounds.contains(p)) {
    std::ostringstream s;
    s << "(" << p.x << ", " << p.y << ") lies outside the keyboard of " << bounds.width() << "x"
      << bounds.height();
    return s.str();
  }
  ClockTime start = RunLoop::main().now();
  host_.tap(p);
  keepSpacing(start);
  return {};
}

// Any one-character title in upper case means the keys show capitals. With no character keys on
// screen, the answer is true.
bool KeyboardDriver::keysShowLowerCase() const {
  for (const auto& b : characterKeys()) {
    auto title = b->currentTitle();
    if (title && title->size() == 1 && std::isupper(static_cast<unsigned char>((*title)[0])))
      return false;
  }
  return true;
}

std::string KeyboardDriver::tapKind(std::initializer_list<KeyType> kinds, const std::string& what) {
  auto key = keyOfKind(kinds);
  if (!key) return "the " + what + " key is not on screen";
  if (auto error = touchView(*key, std::nullopt); !error.empty())
    return "the " + what + " key cannot be pressed: " + error;
  return {};
}

std::string KeyboardDriver::checkTypable(const std::string& text) {
  // Checks the whole text before anything is typed: invalid UTF-8, or any grapheme that no layout
  // can type, stops the run before a key is touched.
  auto graphemes = splitGraphemeClusters(text);
  if (!graphemes.validUtf8) return "the text is not UTF-8";
  for (const auto& g : graphemes.clusters) {
    if (!keyStrokeFor(g)) return "no key of any layout types \"" + g + "\"";
  }
  return {};
}

std::string KeyboardDriver::type(const std::string& text) {
  for (const auto& g : splitGraphemeClusters(text).clusters) {
    auto stroke = keyStrokeFor(g);
    if (!stroke) return "no key of any layout types \"" + g + "\"";
    // Space and return are tapped by kind on whatever layout is showing, with no layout switch.
    if (stroke->kind != KeyType::character) {
      std::string error = tapKind({stroke->kind}, std::string(stroke->kind.caseName()));
      if (!error.empty()) return error;
      continue;
    }
    // The layout is read afresh from the key titles before every character, since the key just
    // typed may have changed it.
    std::vector<std::string> titles;
    for (const auto& b : characterKeys()) {
      if (auto t = b->currentTitle()) titles.push_back(*t);
    }
    auto layout = layoutShowing(titles);
    if (!layout) return "no keys are on screen to type \"" + g + "\"";
    // The current layout is kept when it has the key; otherwise the first layout in letters,
    // numbers, symbols order that has it is used.
    KeyboardState target = stroke->layouts.front();
    for (KeyboardState l : stroke->layouts) {
      if (l == *layout) target = l;
    }
    for (KeyType sw : switchKeysBetween(*layout, target)) {
      std::string error = tapKind({sw}, std::string(sw.caseName()));
      if (!error.empty()) return error;
    }
    // Shift is tapped only while the keys show lower case, so no tap is made when they already
    // show capitals.
    if (stroke->capital && keysShowLowerCase()) {
      std::string error = tapKind({KeyType::shift}, "shift");
      if (!error.empty()) return error;
    }
    auto key = characterKey(stroke->key);
    if (!key) return "the key \"" + stroke->key + "\" is not on screen";
    if (auto error = touchView(*key, std::nullopt); !error.empty())
      return "the key \"" + stroke->key + "\" cannot be pressed: " + error;
  }
  return {};
}

bool KeyboardDriver::showsTitle(const UIViewPtr& view, const std::string& title) const {
  // Searches depth first and looks only at views on screen: a label's text or a button's title at
  // any depth counts as shown.
  if (!host_.isOnScreen(*view)) return false;
  if (auto label = std::dynamic_pointer_cast<UILabel>(view)) {
    if (label->text() == title) return true;
  }
  if (auto button = std::dynamic_pointer_cast<UIButton>(view)) {
    if (button->currentTitle() == title) return true;
  }
  for (const auto& sub : view->subviews()) {
    if (showsTitle(sub, title)) return true;
  }
  return false;
}

// Returns the first collection view cell, in the host's view order, that shows the title, limited
// to descendants of `list` when one is given.
UIViewPtr KeyboardDriver::cellTitled(const std::string& title, const UIView* list) const {
  for (const auto& v : host_.allViews()) {
    if (!std::dynamic_pointer_cast<UICollectionViewCell>(v)) continue;
    if (list && !v->isDescendantOfView(list)) continue;
    if (showsTitle(v, title)) return v;
  }
  return nullptr;
}

// One swipe across a list: `forward` brings the items after the visible ones into view.
void KeyboardDriver::swipe(const UICollectionView& list, bool forward) {
  auto frame = host_.visibleFrame(list);
  if (!frame) return;
  // The direction comes from the flow layout when there is one, else from whether the list can
  // scroll sideways.
  bool horizontal = list.flowLayout() ? list.flowLayout()->scrollDirection() ==
                                            UICollectionViewScrollDirection::horizontal
                                      : list.canScrollHorizontally();
  CGFloat sign = forward ? 1 : -1;
  CGPoint c = frame->center();
  // The drag runs from a third past the centre to a third before it. For example, a horizontal
  // frame 300 wide centred at x 150 is dragged from 250 to 50, which moves the content toward its
  // start and brings later items into view.
  CGPoint d =
      horizontal ? CGPoint{frame->width() / 3 * sign, 0} : CGPoint{0, frame->height() / 3 * sign};
  CGPoint from{c.x + d.x, c.y + d.y};
  CGPoint to{c.x - d.x, c.y - d.y};
  host_.touchDown(from);
  host_.touchMove(c);
  host_.touchMove(to);
  host_.touchUp(to);
  // A swipe that the machine made slowly enough to count as a flick glides; a person waits for
  // the list to rest before touching what it shows (a touch on it would only stop it).
  awaitRest([&list] { return list.isDecelerating(); });
}

void KeyboardDriver::awaitRest(const std::function<bool()>& moving) {
  // The wait is bounded by kGlideWait on the run loop's clock, so a list that never stops moving
  // cannot hang the driver.
  const ClockTime limit = RunLoop::main().now() + toDuration(kGlideWait);
  while (moving() && RunLoop::main().now() < limit) host_.runFor(kPollInterval);
}

std::string KeyboardDriver::option(const std::string& title, const UICollectionView* within) {
  std::shared_ptr<UICollectionView> accessoryBar;
  const UICollectionView* bar = within;
  if (!bar) {
    // By default the bar is the accessory collection view outlet; accessoryBar holds it so that
    // the raw pointer `bar` stays valid.
    accessoryBar =
        std::dynamic_pointer_cast<UICollectionView>(host_.viewForOutlet("accessoryCollectionView"));
    bar = accessoryBar.get();
  }
  // A bar that is off screen is dropped, so neither the first lookup nor the swiping looks at it.
  if (bar && !host_.isOnScreen(*bar)) bar = nullptr;
  // A cell a finger can reach: one cut to a sliver under the bar's button is swiped into view.
  auto reachableCell = [&](const UIView* list) -> UIViewPtr {
    auto found = cellTitled(title, list);
    return found && reachable(*found) ? found : nullptr;
  };
  // The accessory bar's cell first, then any list's.
  UIViewPtr cell = bar ? reachableCell(bar) : nullptr;
  // All lists are searched only when no list was given; a given list confines the search to
  // itself.
  if (!cell && !within) cell = reachableCell(nullptr);
  if (!cell) {
    // Not in reach: scroll the lists on screen, the accessory bar first, as a person would.
    std::vector<UIViewPtr> held;
    std::vector<const UICollectionView*> lists;
    if (bar) lists.push_back(bar);
    if (!within) {
      for (const auto& v : host_.allViews()) {
        auto list = std::dynamic_pointer_cast<UICollectionView>(v);
        if (list && list.get() != bar && host_.isOnScreen(*list)) {
          lists.push_back(list.get());
          held.push_back(list);
        }
      }
    }
    for (const UICollectionView* list : lists) {
      // Each list is swiped forward first and then back, up to kMaxSwipes times each way, stopping
      // early in a direction once a swipe leaves the offset unchanged.
      for (bool forward : {true, false}) {
        for (int i = 0; i < kMaxSwipes && !cell; ++i) {
          CGPoint before = list->contentOffset();
          swipe(*list, forward);
          cell = reachableCell(list);
          if (list->contentOffset() == before) break;  // at the end
        }
        if (cell) break;
      }
      if (cell) break;
    }
  }
  if (!cell) {
    // Seen but out of reach: say what covers it.
    if (auto seen = cellTitled(title, bar ? bar : within)) {
      // The touch is made here for its failure reason. If the cell has become reachable meanwhile,
      // it is tapped and the empty string reports success.
      const std::string why = touchView(*seen, std::nullopt);
      return why.empty() ? why : "the list cell '" + title + "' cannot be tapped: " + why;
    }
    return "no list cell on screen reads '" + title + "'";
  }
  if (auto error = touchView(*cell, std::nullopt); !error.empty()) {
    return "the list cell '" + title + "' cannot be tapped: " + error;
  }
  return {};
}

std::string KeyboardDriver::pick(const std::string& pickerName, const std::string& row) {
  auto view = host_.viewForOutlet(pickerName);
  if (!view) return "no outlet is called '" + pickerName + "'";
  auto picker = std::dynamic_pointer_cast<UIPickerView>(view);
  if (!picker) return "'" + pickerName + "' is not a picker";
  auto frame = host_.visibleFrame(*picker);
  if (!frame) return "'" + pickerName + "' is not on screen";
  // A row counts when a label inside the picker reads it exactly and is on screen.
  auto rowOnScreen = [&]() -> UIViewPtr {
    for (const auto& v : host_.allViews()) {
      auto label = std::dynamic_pointer_cast<UILabel>(v);
      if (label && label->isDescendantOfView(picker.get()) && label->text() == row &&
          host_.isOnScreen(*label))
        return label;
    }
    return nullptr;
  };
  // A person turns the wheel until the row is in view, then touches it.
  for (bool down : {false, true}) {
    for (int i = 0; i < kMaxSwipes; ++i) {
      if (auto label = rowOnScreen()) {
        touchView(*label, std::nullopt);
        return {};
      }
      long before = picker->selectedRowInComponent(0);
      CGPoint from = frame->center();
      CGPoint to{from.x, from.y + (down ? 2 : -2) * picker->rowHeight()};
      host_.touchDown(from);
      host_.touchMove(to);
      host_.touchUp(to);
      awaitRest([&picker] { return picker->isSpinning(); });
      if (picker->selectedRowInComponent(0) == before) break;  // the wheel is at its end
    }
  }
  return "'" + pickerName + "' has no row '" + row + "'";
}

// The outer optional is empty when the view has no text at all. The inner one is empty when the
// view has a text that is not set, or a "text" property that is not a string.
std::optional<std::optional<std::string>> KeyboardDriver::textOf(const UIView& view) {
  if (auto label = dynamic_cast<const UILabel*>(&view)) return label->text();
  if (auto button = dynamic_cast<const UIButton*>(&view)) return button->currentTitle();
  if (view.classInfo().findPropertyGetter("text")) {
    auto value = view.valueForKey("text");
    if (value && value->is_string()) return std::optional<std::string>(value->get<std::string>());
    return std::optional<std::string>();
  }
  return std::nullopt;
}

std::optional<std::string> KeyboardDriver::titleOf(const UIView& view) {
  // Searches depth first, in subview order, and returns the first label that has any text, even an
  // empty one.
  for (const auto& sub : view.subviews()) {
    if (auto label = std::dynamic_pointer_cast<UILabel>(sub)) {
      if (label->text()) return label->text();
    }
    if (auto inner = titleOf(*sub)) return inner;
  }
  return std::nullopt;
}

std::string KeyboardDriver::awaitText(const std::string& name, TimeInterval limit) {
  auto view = host_.viewForOutlet(name);
  if (!view) return "no outlet is called '" + name + "'";
  // A view that has no kind of text at all fails at once, rather than being waited on.
  if (!textOf(*view)) return "'" + name + "' shows no text";
  // An empty text is not an answer yet: wait for something, then for it to settle.
  SettleOptions options;
  options.limit = limit;
  // The reading is the outlet's text, and it counts as an answer only when it is present and not
  // empty.
  awaitSettled([&] { return textOf(*view); },
               [](const std::optional<std::optional<std::string>>& text) {
                 return text && *text && !(*text)->empty();
               },
               options);
  return {};
}

double KeyboardDriver::elapsed(bool realTime) {
  if (realTime) {
    // On the wall clock, steady time is used, so clock changes cannot shorten or stretch a wait.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  return toSeconds(RunLoop::main().now().time_since_epoch());
}

void KeyboardDriver::poll(bool realTime) {
  if (realTime) {
    // On the wall clock, the loop runs for 50 ms with a condition that never holds, so timers and
    // posted work get served. The host then lays out again to show the result.
    RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(50));
    host_.layout();
  } else {
    host_.runFor(kPollInterval);
  }
}
