#include "platform/emoji/EmojiView.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"

KB_DEFINE_CLASS(EmojiView, UIView, [](ClassInfo& c) {
  c.outlet(
      "delegate",
      [](NSObject& self, const NSObjectPtr& value) -> std::string {
        auto delegate = std::dynamic_pointer_cast<EmojiViewDelegate>(value);
        if (value && !delegate) return "outlet 'delegate' needs an EmojiViewDelegate";
        static_cast<EmojiView&>(self).setDelegate(delegate);
        return {};
      },
      [](const NSObject& self) -> NSObjectPtr {
        return std::dynamic_pointer_cast<NSObject>(static_cast<const EmojiView&>(self).delegate());
      });
})

namespace {
constexpr CGFloat kHeaderHeight = 28;
constexpr CGFloat kBarHeight = 40;
constexpr CGFloat kSideKeyWidth = 56;
constexpr CGFloat kMinCell = 44;
constexpr CGFloat kInset = 4;
}  // namespace

// clang-format off
const std::vector<EmojiCategory>& EmojiView::categories() {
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

EmojiView::EmojiView() = default;

EmojiView::EmojiView(const CGRect& frame) : UIView(frame) {}

void EmojiView::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  build();
}

void EmojiView::awakeFromNib() {
  UIView::awakeFromNib();
  build();
}

UIButtonPtr EmojiView::makeKey(const std::string& title, CGFloat fontSize) {
  auto button = UIButton::buttonWithType(UIButtonType::custom);
  button->setTitle(title, UIControlStateNormal);
  button->setTitleColor(UIColor::labelColor(), UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(fontSize));
  return button;
}

void EmojiView::build() {
  if (built_) return;
  built_ = true;
  std::weak_ptr<EmojiView> weak = std::static_pointer_cast<EmojiView>(shared_from_this());

  categoryLabel_ = std::make_shared<UILabel>();
  categoryLabel_->setFont(UIFont::systemFontOfSize(12, UIFontWeightSemibold));
  categoryLabel_->setTextColor(UIColor::secondaryLabelColor());
  addSubview(categoryLabel_);

  gridView_ = std::make_shared<UIView>();
  addSubview(gridView_);

  dismissButton_ = makeKey("⌄", 20);
  dismissButton_->addAction(
      [weak](UIControl&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->emojiDismiss();
      },
      UIControlEventTouchUpInside);
  addSubview(dismissButton_);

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

  showPage(category_, page_);
}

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

std::size_t EmojiView::pageCount() const {
  std::size_t n = categories()[category_].emoji.size();
  std::size_t capacity = gridCapacity();
  return std::max<std::size_t>(1, (n + capacity - 1) / capacity);
}

void EmojiView::selectCategory(std::size_t index) {
  if (index >= categories().size()) return;
  build();
  showPage(index, 0);
}

void EmojiView::categoryTapped(std::size_t index) {
  if (index == category_) {
    showPage(index, (page_ + 1) % pageCount());
  } else {
    showPage(index, 0);
  }
}

void EmojiView::showPage(std::size_t category, std::size_t page) {
  category_ = category;
  page_ = page;
  categoryLabel_->setText(categories()[category_].name);
  styleTabs();
  rebuildGrid();
  setNeedsLayout();
}

void EmojiView::styleTabs() {
  auto selected = UIColor::colorWithWhite(0.5, 0.25);
  for (std::size_t i = 0; i < categoryButtons_.size(); ++i)
    categoryButtons_[i]->setBackgroundColor(i == category_ ? selected : nullptr);
}

void EmojiView::rebuildGrid() {
  Grid g = grid();
  std::size_t capacity = g.columns * g.rows;
  page_ = std::min(page_, pageCount() - 1);
  if (category_ != builtCategory_ || page_ != builtPage_ || capacity != builtCapacity_) {
    for (const auto& b : emojiButtons_) b->removeFromSuperview();
    emojiButtons_.clear();
    std::weak_ptr<EmojiView> weak = std::static_pointer_cast<EmojiView>(shared_from_this());
    const auto& all = categories()[category_].emoji;
    std::size_t first = page_ * capacity;
    std::size_t last = std::min(all.size(), first + capacity);
    for (std::size_t i = first; i < last; ++i) {
      auto key = makeKey(all[i], 28);
      std::string emoji = all[i];
      key->addAction(
          [weak, emoji](UIControl&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto d = self->delegate()) d->emojiChosen(emoji);
          },
          UIControlEventTouchUpInside);
      emojiButtons_.push_back(key);
      gridView_->addSubview(key);
    }
    builtCategory_ = category_;
    builtPage_ = page_;
    builtCapacity_ = capacity;
  }
  gridView_->setFrame(g.area);
  CGFloat cellW = g.area.width() / static_cast<CGFloat>(g.columns);
  CGFloat cellH = g.area.height() / static_cast<CGFloat>(g.rows);
  for (std::size_t i = 0; i < emojiButtons_.size(); ++i) {
    auto row = static_cast<CGFloat>(i / g.columns);
    auto col = static_cast<CGFloat>(i % g.columns);
    emojiButtons_[i]->setFrame({col * cellW, row * cellH, cellW, cellH});
  }
}

void EmojiView::layoutSubviews() {
  UIView::layoutSubviews();
  build();
  CGRect b = bounds();
  CGFloat w = b.width();
  CGFloat h = b.height();
  categoryLabel_->setFrame({10, 0, std::max<CGFloat>(0, w - 10 - kMinCell), kHeaderHeight});
  dismissButton_->setFrame({std::max<CGFloat>(0, w - kMinCell), 0, kMinCell, kHeaderHeight});

  CGFloat barY = std::max<CGFloat>(kHeaderHeight, h - kBarHeight);
  keysButton_->setFrame({0, barY, kSideKeyWidth, kBarHeight});
  deleteButton_->setFrame(
      {std::max<CGFloat>(0, w - kSideKeyWidth), barY, kSideKeyWidth, kBarHeight});
  CGFloat tabsWidth = std::max<CGFloat>(0, w - 2 * kSideKeyWidth);
  CGFloat tabW = categoryButtons_.empty() ? 0 : tabsWidth / categoryButtons_.size();
  for (std::size_t i = 0; i < categoryButtons_.size(); ++i)
    categoryButtons_[i]->setFrame(
        CGRect{kSideKeyWidth + tabW * i, barY, tabW, kBarHeight}.insetBy(2, 4));
  rebuildGrid();
}

const std::vector<UIButtonPtr>& EmojiView::emojiButtons() {
  build();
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

const UIButtonPtr& EmojiView::dismissButton() {
  build();
  return dismissButton_;
}

const std::shared_ptr<UILabel>& EmojiView::categoryLabel() {
  build();
  return categoryLabel_;
}
