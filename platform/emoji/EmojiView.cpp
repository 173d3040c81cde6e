/*
 * Builds the emoji keyboard panel: a category label on top, a scrolling grid of emoji keys, and a
 * bottom bar with the ABC key, one tab per category and a delete key. Categories are loaded once
 * per process from a Unicode emoji-test file, or from a built-in table when that file gives none.
 * build() makes the subviews lazily, on first layout or first accessor call. showPage and
 * layoutGrid size the scroll content, and updateVisibleKeys makes keys only for the rows in view.
 * Grid taps arrive as points, tab taps through categoryTapped, and both reach the delegate.
 */
#include "platform/emoji/EmojiView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/BoundedFile.h"
#include "platform/foundation/TextUtils.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageSymbolConfiguration.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScrollView.h"

// Registers EmojiView by name and exposes delegate as an outlet through its setter and getter.
KB_DEFINE_CLASS(EmojiView, UIView, [](ClassInfo& c) {
  accessorOutlet(c, "delegate", &EmojiView::setDelegate, &EmojiView::delegate);
})

namespace {
// grid() divides the area between header and bar by kMinCell to get whole columns and rows.
constexpr CGFloat kHeaderHeight = 28;
constexpr CGFloat kBarHeight = 40;
constexpr CGFloat kSideKeyWidth = 56;
constexpr CGFloat kMinCell = 44;

constexpr CGFloat kInset = 4;
constexpr CGFloat kTabSymbolSize = 20;

// The tabs show symbols of one family, all of the same weight; a category without one (or a
// system without the symbol) shows its icon as a title.
const char* tabSymbolFor(const std::string& category) {
  // Several names map to one symbol, so both the emoji-test group names and the built-in table's
  // names find one; unmatched names give null.
  static const std::pair<const char*, const char*> kSymbols[] = {
      {"Smileys & Emotion", "face.smiling"},
      {"Smileys", "face.smiling"},
      {"People & Body", "figure.wave"},
      {"People", "figure.wave"},
      {"Animals & Nature", "leaf.fill"},
      {"Food & Drink", "cup.and.saucer.fill"},
      {"Travel & Places", "car.fill"},
      {"Activities", "trophy.fill"},
      {"Activities & Travel", "trophy.fill"},
      {"Objects", "lightbulb.fill"},
      {"Symbols", "music.note"},
      {"Objects & Symbols", "lightbulb.fill"},
      {"Flags", "flag.fill"},
  };
  for (const auto& [name, symbol] : kSymbols)
    if (category == name) return symbol;
  return nullptr;
}
}  // namespace

// clang-format off
const std::vector<EmojiCategory>& EmojiView::builtInCategories() {
  // Name, tab icon, then the grid, separated by spaces.
  static const char* const kTable[][3] = {
      {"Smileys", "😶",
       "😀 😃 😄 😁 😆 😅 😂 🤣 😊 😇 🙂 "
       "🙃 😉 😌 😍 🥰 😘 😋 😛 😜 🤪 🤓 "
       "😎 🤩 🥳 😏 😢 😭 😡 🤯 😱 🤔"},
      {"People", "🧑",
       "👋 🤚 ✋ 🖖 👌 🤏 ✌️ 🤞 🤟 🤘 🤙 "
       "👈 👉 👆 👇 👍 👎 ✊ 👊 👏 🙌 👐 "
       "🙏 💪 👶 👧 👦 👩 👨 👵 👴 👮"},
      {"Animals & Nature", "🐾",
       "🐶 🐱 🐭 🐹 🐰 🦊 🐻 🐼 🐨 🐯 🦁 "
       "🐮 🐷 🐸 🐵 🐔 🐧 🐦 🦆 🦉 🐝 🦋 "
       "🐌 🐞 🐢 🐍 🐙 🐬 🐳 🌵 🌸 🌻"},
      {"Food & Drink", "🍴",
       "🍏 🍎 🍐 🍊 🍋 🍌 🍉 🍇 🍓 🍈 🍒 "
       "🍑 🥭 🍍 🥥 🥝 🍅 🥑 🥦 🥕 🌽 🥐 "
       "🍞 🧀 🍳 🍔 🍟 🍕 🌮 🍣 🍰 ☕"},
      {"Activities & Travel", "🏆",
       "⚽ 🏀 🏈 ⚾ 🎾 🏐 🏉 🎱 🏓 🏸 🥊 "
       "⛳ 🎣 🎿 🚴 🏊 🎮 🎲 🎯 🎸 🎹 🎨 "
       "🚗 🚕 🚌 🚓 🚑 🚲 ✈️ 🚀 🚢 🏠"},
      {"Objects & Symbols", "🔣",
       "⌚ 📱 💻 ⌨️ 📷 💡 📚 ✏️ 📎 ✂️ 🔑 "
       "🔒 🎁 🎈 🎉 📅 ❤️ 🧡 💛 💚 💙 💜 "
       "🖤 💔 ⭐ 🔥 ✨ ✅ ❌ ❓ ❗ 💯"},
  };
  // clang-format on
  static const std::vector<EmojiCategory> all = [] {
    std::vector<EmojiCategory> list;
    for (const auto& row : kTable) {
      EmojiCategory c{row[0], row[1], {}};
      std::istringstream words(row[2]);
      for (std::string e; words >> e;) c.emoji.push_back(e);
      list.push_back(std::move(c));
    }
    return list;
  }();
  return all;
}

namespace {
bool isSkinTone(char32_t c) {
  return c >= 0x1F3FB && c <= 0x1F3FF;
}

// Tab titles drawn in text style (or no emoji at all), so that none is also a key of a grid.
std::string tabIconFor(const std::string& group) {
  // Unknown group names fall back to their first grapheme, or to an empty title when firstGrapheme
  // finds none.
  static const std::pair<const char*, const char*> kIcons[] = {
      {"Smileys & Emotion", "\u263A\uFE0E"},
      {"People & Body", "\u270C\uFE0E"},
      {"Animals & Nature", "\u2740"},
      {"Food & Drink", "\u2615\uFE0E"},
      {"Travel & Places", "\u2708\uFE0E"},
      {"Activities", "\u26BD\uFE0E"},
      {"Objects", "\u260E\uFE0E"},
      {"Symbols", "\u2665\uFE0E"},
      {"Flags", "\u2691"},
  };
  for (const auto& [name, icon] : kIcons)
    if (group == name) return icon;
  return firstGrapheme(group).value_or("");
}

// emoji-test.txt is about 600 kB; a file many times that size is not one.
constexpr std::size_t kMaxEmojiDataBytes = std::size_t(16) << 20;
}  // namespace

// A '# group: ' line opens a category unless its name is "Component" or is not UTF-8; data lines
// before any group, or in a skipped group, are ignored. A data line reads 'code points ; status #
// comment', and only status fully-qualified is kept. Categories left without emoji are removed at
// the end.
std::vector<EmojiCategory> EmojiView::parseEmojiTest(std::istream& in,
                                                     std::vector<std::string>* diagnostics) {
  std::vector<EmojiCategory> groups;
  bool skipGroup = false;
  int number = 0;
  auto report = [&](const std::string& what) {
    if (diagnostics) diagnostics->push_back("line " + std::to_string(number) + ": " + what);
  };
  for (std::string line; std::getline(in, line);) {
    ++number;
    static const std::string kGroup = "# group: ";
    if (line.rfind(kGroup, 0) == 0) {
      // Trailing carriage returns and spaces are trimmed, so a file with CRLF line ends gives the
      // same names.
      std::string name = line.substr(kGroup.size());
      while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
      // Skin tones and hair styles alone are parts of other emoji, not keys.
      skipGroup = name == "Component";
      if (!isValidUtf8(name)) {
        report("the group name is not UTF-8; the group is skipped");
        skipGroup = true;
      }
      if (!skipGroup) groups.push_back({name, tabIconFor(name), {}});
      continue;
    }
    if (line.empty() || line[0] == '#' || skipGroup || groups.empty()) continue;
    const auto semicolon = line.find(';');
    if (semicolon == std::string::npos) continue;
    // The status is the text between ';' and the next '#', or the end of the line; only its first
    // word is kept, so '  fully-qualified   ' becomes 'fully-qualified'.
    const auto hash = line.find('#', semicolon);
    std::string status = line.substr(
        semicolon + 1, hash == std::string::npos ? std::string::npos : hash - semicolon - 1);
    std::istringstream statusWords(status);
    statusWords >> status;
    if (status != "fully-qualified") continue;
    std::istringstream points(line.substr(0, semicolon));
    std::string emoji;
    bool skinToned = false, valid = true;
    for (std::string hex; points >> hex;) {
      char* end = nullptr;
      // Tokens longer than eight characters are not parsed and count as invalid. Otherwise the
      // whole token must be hex, so '1F60G' leaves end on 'G' and is rejected; signs are refused
      // separately because strtoul accepts them.
      const unsigned long c = hex.size() > 8 ? 0 : std::strtoul(hex.c_str(), &end, 16);
      // Only Unicode scalar values make text: no surrogate halves, nothing past U+10FFFF.
      const bool number = end && *end == '\0' && hex[0] != '-' && hex[0] != '+';
      if (!number || c == 0 || !appendUtf8(emoji, static_cast<char32_t>(c))) {
        // The token is cut to 16 characters and every byte outside printable ASCII becomes '?',
        // including bytes of 0x80 and above, which compare as negative where char is signed.
        std::string shown = hex.substr(0, 16);
        for (auto& ch : shown) {
          if (ch < 0x21 || ch > 0x7E) ch = '?';
        }
        report("\"" + shown + "\" is not a Unicode scalar value; the line is skipped");
        valid = false;
        break;
      }
      // Checked per code point, so a skin tone anywhere in the sequence drops the line.
      skinToned = skinToned || isSkinTone(static_cast<char32_t>(c));
    }
    // The skin-tone variants stay out of the grid: their base emoji is there.
    if (valid && !skinToned && !emoji.empty()) groups.back().emoji.push_back(std::move(emoji));
  }
  // A group whose lines were all skipped would otherwise show a tab with an empty grid.
  std::erase_if(groups, [](const EmojiCategory& c) { return c.emoji.empty(); });
  return groups;
}

std::string EmojiView::emojiDataPath() {
  if (const char* path = std::getenv("KEYBOARD_EMOJI_TEST_FILE"); path && *path) return path;
  return "/usr/share/unicode/emoji/emoji-test.txt";
}

// Returns the parsed groups when the file yields any, else the built-in set. The diagnostic gets
// one 'emoji: path: line N: ...' line per skipped entry and, on fallback, a last line saying
// whether the file could not be read or held nothing usable.
std::vector<EmojiCategory> EmojiView::loadCategories(const std::string& path,
                                                     std::string* diagnostic) {
  std::string error;
  auto text = readRegularFile(path, kMaxEmojiDataBytes, error);
  std::vector<EmojiCategory> groups;
  std::vector<std::string> skipped;
  if (text) {
    std::istringstream in(*text);
    groups = parseEmojiTest(in, &skipped);
  }
  std::string lines;
  for (const auto& line : skipped) lines += "emoji: " + path + ": " + line + "\n";
  if (diagnostic) *diagnostic = lines;
  if (!groups.empty()) {
    // Only the trailing newline is removed; on the fallback path the same lines stay
    // newline-separated ahead of the final message.
    if (diagnostic && !lines.empty()) diagnostic->pop_back();
    return groups;
  }
  if (diagnostic) {
    *diagnostic = lines + "emoji: " + path +
                  (text ? " holds no fully-qualified emoji" : " cannot be read (" + error + ")") +
                  "; showing the built-in set (Debian's unicode-data package has the full list)";
  }
  return builtInCategories();
}

const std::vector<EmojiCategory>& EmojiView::categories() {
  // Loaded, and reported to stderr, once per process on first use; every later call reuses the
  // same list.
  static const std::vector<EmojiCategory> all = [] {
    std::string diagnostic;
    auto groups = loadCategories(emojiDataPath(), &diagnostic);
    if (!diagnostic.empty()) std::fprintf(stderr, "%s\n", diagnostic.c_str());
    return groups;
  }();
  return all;
}

EmojiView::EmojiView() = default;

EmojiView::EmojiView(const CGRect& frame) : UIView(frame) {}

namespace {
// The grid scrolls; its keys only show the emoji, the grid tells which one a tap is on.
class EmojiGridView : public UIScrollView {
 public:
  std::function<void(const CGPoint&)> onTap;
  std::function<void()> onScroll;

 protected:
  // The keys take no touches, so taps arrive here as points and gridTapped finds the key under
  // them.
  void trackingDidTap(const CGPoint& point) override {
    if (onTap) onTap(point);
  }
  void contentOffsetDidChange() override {
    if (onScroll) onScroll();
  }
};
}  // namespace

void EmojiView::setHidden(bool hidden) {
  UIView::setHidden(hidden);
  // Built and laid out when first shown, not while it waits hidden.
  if (!hidden) setNeedsLayout();
}

UIButtonPtr EmojiView::makeKey(const std::string& title, CGFloat fontSize) {
  auto button = UIButton::buttonWithType(UIButtonType::custom);
  button->setTitle(title, UIControlStateNormal);
  button->setTitleColor(UIColor::labelColor(), UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(fontSize));
  return button;
}

// The view must be owned by a shared_ptr, as shared_from_this requires. The closures hold only a
// weak pointer, so the controls the view owns do not keep it alive, and a tap after it is gone
// does nothing.
void EmojiView::build() {
  if (built_) return;
  built_ = true;
  std::weak_ptr<EmojiView> weak = std::static_pointer_cast<EmojiView>(shared_from_this());

  categoryLabel_ = std::make_shared<UILabel>();
  categoryLabel_->setFont(UIFont::systemFontOfSize(12, UIFontWeightSemibold));
  categoryLabel_->setTextColor(UIColor::secondaryLabelColor());
  addSubview(categoryLabel_);

  auto grid = std::make_shared<EmojiGridView>();
  grid->onTap = [weak](const CGPoint& point) {
    if (auto self = weak.lock()) self->gridTapped(point);
  };
  grid->onScroll = [weak] {
    if (auto self = weak.lock()) self->updateVisibleKeys();
  };
  gridView_ = grid;
  addSubview(gridView_);

  keysButton_ = makeKey("ABC", 16);
  keysButton_->titleLabel()->setFont(UIFont::systemFontOfSize(16, UIFontWeightMedium));
  keysButton_->addAction(
      [weak](UIControl&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->hideEmojiView();
      },
      UIControlEventTouchUpInside);
  addSubview(keysButton_);

  for (std::size_t i = 0; i < categories().size(); ++i) {
    auto tab = makeKey(categories()[i].icon, 20);
    tab->setTitleColor(UIColor::secondaryLabelColor(), UIControlStateNormal);
    // The icon stays the tab's title, by which it is found, but the symbol is what shows.
    const char* name = tabSymbolFor(categories()[i].name);
    std::shared_ptr<UIImageView> symbolView;
    if (auto symbol =
            name ? UIImage::systemImageNamed(
                       name, UIImageSymbolConfiguration::configurationWithPointSize(kTabSymbolSize))
                 : nullptr) {
      tab->setTitleColor(UIColor::clearColor(), UIControlStateNormal);
      symbolView = std::make_shared<UIImageView>(symbol);
      symbolView->setContentMode(UIViewContentMode::center);
      symbolView->setTintColor(UIColor::secondaryLabelColor());
      symbolView->setUserInteractionEnabled(false);
      tab->addSubview(symbolView);
    }
    // A null entry is pushed as well, so tabSymbols_[i] always belongs to categoryButtons_[i], as
    // layoutSubviews assumes.
    tabSymbols_.push_back(symbolView);
    tab->layer()->setCornerRadius(6);
    tab->addAction(
        [weak, i](UIControl&) {
          if (auto self = weak.lock()) self->categoryTapped(i);
        },
        UIControlEventTouchUpInside);
    categoryButtons_.push_back(tab);
    addSubview(tab);
  }

  deleteButton_ = makeKey("⌫", 22);
  deleteButton_->addAction(
      [weak](UIControl&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->emojiDeleteBackward();
      },
      UIControlEventTouchUpInside);
  addSubview(deleteButton_);

  // showPage writes to the label and the grid, so it can only run now that both exist.
  showPage(category_, page_);
}

// Bounds of 320 by 260 give an area of 312 by 192, so 7 columns (312/44 = 7.09) and 4 rows (192/44
// = 4.36), 28 keys a page; each count is at least 1.
EmojiView::Grid EmojiView::grid() const {
  CGRect b = bounds();
  Grid g;
  g.area = CGRect{kInset, kHeaderHeight, std::max<CGFloat>(0, b.width() - 2 * kInset),
                  std::max<CGFloat>(0, b.height() - kHeaderHeight - kBarHeight)};
  g.columns = std::max<std::size_t>(1, static_cast<std::size_t>(g.area.width() / kMinCell));
  g.rows = std::max<std::size_t>(1, static_cast<std::size_t>(g.area.height() / kMinCell));
  return g;
}

std::size_t EmojiView::gridCapacity() const {
  Grid g = grid();
  return g.columns * g.rows;
}

// Rounds up and never returns zero: 32 emoji at 28 a page give 2 pages, and 0 emoji still give 1.
// Capacity is at least 1, so the division is defined.
std::size_t EmojiView::pageCount() const {
  std::size_t n = categories()[category_].emoji.size();
  std::size_t capacity = gridCapacity();
  return std::max<std::size_t>(1, (n + capacity - 1) / capacity);
}

// Falls back to page_ before the grid exists or while it has no height. With 32 emoji in 7 columns
// the content is 5 rows of 48 points in a 192-point area, so the last page begins less than 192
// below the first and rounding offset/192 would give 0; an offset within half a point of the
// scroll maximum therefore counts as the last page.
std::size_t EmojiView::page() const {
  const CGFloat pageHeight = grid().area.height();
  if (!gridView_ || pageHeight <= 0) return page_;
  auto scroll = std::static_pointer_cast<UIScrollView>(gridView_);
  const CGFloat offset = scroll->contentOffset().y;
  // The last page ends at the last row, so it may start less than a page after the one before.
  const std::size_t last = pageCount() - 1;
  if (last > 0 && offset >= scroll->maximumContentOffset().y - 0.5) return last;
  return std::min(last, static_cast<std::size_t>(std::lround(offset / pageHeight)));
}

// Out-of-range indices are ignored; building first ensures the label and grid that showPage writes
// to exist.
void EmojiView::selectCategory(std::size_t index) {
  if (index >= categories().size()) return;
  build();
  showPage(index, 0);
}

// Tapping the selected tab again steps through its pages and wraps: on page 1 of 2 it goes back to
// page 0.
void EmojiView::categoryTapped(std::size_t index) {
  if (index == category_) {
    showPage(index, (page() + 1) % pageCount());
  } else {
    showPage(index, 0);
  }
}

// category_ is set before pageCount() reads it, and the page is clamped to the last one.
// layoutGrid runs before the offset is set, so the content size already allows that offset.
void EmojiView::showPage(std::size_t category, std::size_t page) {
  category_ = category;
  page_ = std::min(page, pageCount() - 1);
  categoryLabel_->setText(categories()[category_].name);
  styleTabs();
  layoutGrid();
  auto scroll = std::static_pointer_cast<UIScrollView>(gridView_);
  scroll->setContentOffset({0, static_cast<CGFloat>(page_) * grid().area.height()});
  updateVisibleKeys();
}

void EmojiView::styleTabs() {
  auto selected = UIColor::colorWithWhite(0.5, 0.25);
  for (std::size_t i = 0; i < categoryButtons_.size(); ++i)
    categoryButtons_[i]->setBackgroundColor(i == category_ ? selected : nullptr);
}

// 32 emoji in 7 columns fill 5 rows of 48 points, giving a content height of 240; a category
// shorter than the area still gets the area's height.
void EmojiView::layoutGrid() {
  Grid g = grid();
  auto scroll = std::static_pointer_cast<UIScrollView>(gridView_);
  gridView_->setFrame(g.area);
  // The content ends with the last row: a flick or the wheel stops there, not at blank rows.
  const std::size_t count = categories()[category_].emoji.size();
  const CGFloat rows = static_cast<CGFloat>((count + g.columns - 1) / g.columns);
  const CGFloat cellH = g.area.height() / static_cast<CGFloat>(g.rows);
  scroll->setContentSize({g.area.width(), std::max(g.area.height(), rows * cellH)});
  updateVisibleKeys();
}

void EmojiView::updateVisibleKeys() {
  if (!gridView_) return;
  Grid g = grid();
  auto scroll = std::static_pointer_cast<UIScrollView>(gridView_);
  const CGFloat cellW = g.area.width() / static_cast<CGFloat>(g.columns);
  const CGFloat cellH = g.area.height() / static_cast<CGFloat>(g.rows);
  const auto& all = categories()[category_].emoji;
  std::size_t first = 0, last = 0;
  if (cellH > 0 && g.area.height() > 0) {
    // Keys only for the rows in view: a category of hundreds makes a page's worth.
    constexpr CGFloat kEpsilon = 0.01;
    const CGFloat top = scroll->contentOffset().y;
    // The epsilon keeps a row that only touches the top or bottom edge out of range. With 48-point
    // cells, a 192-point area and offset 96, rows 2 up to 6 are in view, so indices 14 to 41 with
    // 7 columns, cut to the category's size.
    const auto firstRow =
        static_cast<std::size_t>(std::max(0.0, std::floor((top + kEpsilon) / cellH)));
    const auto endRow = static_cast<std::size_t>(
        std::max(0.0, std::ceil((top + g.area.height() - kEpsilon) / cellH)));
    first = std::min(all.size(), firstRow * g.columns);
    last = std::min(all.size(), endRow * g.columns);
  }
  // Keys are remade only when the category or the index range changed; otherwise they are kept and
  // only repositioned below, which a new cell size after layout needs.
  if (category_ != builtCategory_ || first != builtFirst_ || last != builtLast_) {
    for (const auto& b : emojiButtons_) b->removeFromSuperview();
    emojiButtons_.clear();
    for (std::size_t i = first; i < last; ++i) {
      auto key = makeKey(all[i], 28);
      key->setUserInteractionEnabled(false);
      emojiButtons_.push_back(key);
      gridView_->addSubview(key);
    }
    builtCategory_ = category_;
    builtFirst_ = first;
    builtLast_ = last;
  }
  for (std::size_t i = 0; i < emojiButtons_.size(); ++i) {
    const std::size_t index = first + i;
    // Frames are in the grid's content coordinates: index 15 with 7 columns sits at row 2, column
    // 1.
    auto row = static_cast<CGFloat>(index / g.columns);
    auto col = static_cast<CGFloat>(index % g.columns);
    emojiButtons_[i]->setFrame({col * cellW, row * cellH, cellW, cellH});
  }
}

void EmojiView::gridTapped(const CGPoint& point) {
  // The first key whose frame holds the point sends its title to the delegate; a point outside
  // every key does nothing.
  for (const auto& key : emojiButtons_) {
    if (!key->frame().contains(point)) continue;
    if (auto d = delegate()) d->emojiChosen(key->titleForState(UIControlStateNormal).value_or(""));
    return;
  }
}

// The bar sits at the bottom but never above the header, and the tabs share the width left between
// the two side keys: a width of 320 leaves 208, about 34.7 points for each of six tabs, each inset
// by 2 and 4.
void EmojiView::layoutSubviews() {
  UIView::layoutSubviews();
  if (isHidden()) return;
  build();
  CGRect b = bounds();
  CGFloat w = b.width();
  CGFloat h = b.height();
  categoryLabel_->setFrame({10, 0, std::max<CGFloat>(0, w - 20), kHeaderHeight});

  CGFloat barY = std::max<CGFloat>(kHeaderHeight, h - kBarHeight);
  keysButton_->setFrame({0, barY, kSideKeyWidth, kBarHeight});
  deleteButton_->setFrame(
      {std::max<CGFloat>(0, w - kSideKeyWidth), barY, kSideKeyWidth, kBarHeight});
  CGFloat tabsWidth = std::max<CGFloat>(0, w - 2 * kSideKeyWidth);
  CGFloat tabW = categoryButtons_.empty() ? 0 : tabsWidth / categoryButtons_.size();
  for (std::size_t i = 0; i < categoryButtons_.size(); ++i) {
    categoryButtons_[i]->setFrame(
        CGRect{kSideKeyWidth + tabW * i, barY, tabW, kBarHeight}.insetBy(2, 4));
    if (tabSymbols_[i]) tabSymbols_[i]->setFrame(categoryButtons_[i]->bounds());
  }
  layoutGrid();
}

// The accessors build on demand, so callers can reach the controls before the first layout; this
// one also refreshes the keys, so it returns only those for rows now in view, and emojiButton
// finds nothing outside them.
const std::vector<UIButtonPtr>& EmojiView::emojiButtons() {
  build();
  updateVisibleKeys();
  return emojiButtons_;
}

UIButtonPtr EmojiView::emojiButton(const std::string& emoji) {
  for (const auto& b : emojiButtons()) {
    auto title = b->titleForState(UIControlStateNormal);
    if (title && *title == emoji) return b;
  }
  return nullptr;
}

const std::vector<UIButtonPtr>& EmojiView::categoryButtons() {
  build();
  return categoryButtons_;
}

const UIButtonPtr& EmojiView::keysButton() {
  build();
  return keysButton_;
}

const UIButtonPtr& EmojiView::deleteButton() {
  build();
  return deleteButton_;
}

const std::shared_ptr<UILabel>& EmojiView::categoryLabel() {
  build();
  return categoryLabel_;
}
