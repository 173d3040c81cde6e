#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "platform/emoji/EmojiViewDelegate.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

struct EmojiCategory {
  std::string name;
  // The tab's title; an emoji that is not in any category's grid.
  std::string icon;
  std::vector<std::string> emoji;
};

// The emoji keyboard: a grid of the emoji of one category under a header with the category's
// name, and a bar with the "ABC" key (keys back), one tab per category and a delete key. The
// emoji are Unicode's full list (emoji-test.txt of the unicode-data package, fully-qualified,
// skin-tone variants left out), in its groups; without that file a small built-in set, with a
// diagnostic. The grid scrolls by dragging, a page (a grid's worth) at a time or freely; tapping
// the selected tab again goes to the next page. Only the rows in view have keys. The emoji are
// button titles, drawn with the colour emoji font.
//
// Every key acts on touch-up inside and tells the delegate, which is held weakly; without a
// delegate a key does nothing. Nothing is built while the view has never been shown: the parts
// are made at its first layout while visible, or when asked for one of them. Laid out by
// frames in layoutSubviews, so it can itself be sized by constraints or frames.
class EmojiView : public UIView {
  KB_DECLARE_CLASS(EmojiView)

 public:
  EmojiView();
  explicit EmojiView(const CGRect& frame);

  static const std::vector<EmojiCategory>& categories();
  // The groups of an emoji-test.txt stream (none when it holds no emoji). A line whose code
  // points are not all Unicode scalar values, or a group whose name is not UTF-8, is skipped with
  // a line in `diagnostics` naming it.
  static std::vector<EmojiCategory> parseEmojiTest(std::istream& in,
                                                   std::vector<std::string>* diagnostics = nullptr);
  // The file's groups; when it cannot be read or holds none, the built-in set and a diagnostic.
  static std::vector<EmojiCategory> loadCategories(const std::string& path,
                                                   std::string* diagnostic);
  static const std::vector<EmojiCategory>& builtInCategories();
  // $KEYBOARD_EMOJI_TEST_FILE, else the unicode-data package's emoji-test.txt.
  static std::string emojiDataPath();

  std::shared_ptr<EmojiViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<EmojiViewDelegate>& delegate) { delegate_ = delegate; }

  std::size_t selectedCategory() const { return category_; }
  // Shows the first page of a category; an index past the end is ignored.
  void selectCategory(std::size_t index);
  // The page the grid's scroll position is nearest to.
  std::size_t page() const;
  // Pages of the selected category at the current size (at least one).
  std::size_t pageCount() const;
  // How many emoji the grid shows at once at the current size.
  std::size_t gridCapacity() const;

  // The parts. The view makes them when it first needs them (laid out, put in a superview,
  // woken from a nib, or asked for one of them).
  // The emoji keys of the page on show, in reading order.
  const std::vector<UIButtonPtr>& emojiButtons();
  // The key of `emoji` on the page on show; none when it is not there.
  UIButtonPtr emojiButton(const std::string& emoji);
  const std::vector<UIButtonPtr>& categoryButtons();
  const UIButtonPtr& keysButton();
  const UIButtonPtr& deleteButton();
  const std::shared_ptr<UILabel>& categoryLabel();

  void layoutSubviews() override;
  void setHidden(bool hidden) override;
  // Whether the parts have been made.
  bool isBuilt() const { return built_; }

 private:
  struct Grid {
    std::size_t columns = 1;
    std::size_t rows = 1;
    CGRect area;
  };
  void build();
  Grid grid() const;
  void showPage(std::size_t category, std::size_t page);
  void layoutGrid();
  void updateVisibleKeys();
  void gridTapped(const CGPoint& point);
  void styleTabs();
  void categoryTapped(std::size_t index);
  UIButtonPtr makeKey(const std::string& title, CGFloat fontSize);

  std::weak_ptr<EmojiViewDelegate> delegate_;
  std::size_t category_ = 0;
  std::size_t page_ = 0;
  // What the grid's keys were made for: the category and the range of its emoji.
  std::size_t builtCategory_ = static_cast<std::size_t>(-1);
  std::size_t builtFirst_ = 0;
  std::size_t builtLast_ = 0;
  bool built_ = false;
  std::shared_ptr<UIView> gridView_;
  std::vector<UIButtonPtr> emojiButtons_;
  std::vector<UIButtonPtr> categoryButtons_;
  // The symbol drawn on each tab (none: the tab shows its icon as a title).
  std::vector<std::shared_ptr<UIImageView>> tabSymbols_;
  UIButtonPtr keysButton_;
  UIButtonPtr deleteButton_;
  std::shared_ptr<UILabel> categoryLabel_;
};
