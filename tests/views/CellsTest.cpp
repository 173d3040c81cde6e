/*
 * Tests the keyboard's cells as loaded from their nibs. Each cell is dequeued from a collection
 * view after its nib is registered under its class name, then given a view model, configured, and
 * its outlets' text, images and colours are checked. The cases cover option cells of several types
 * and with no view model, reply cells reconfigured in place and reused by the collection view
 * after reloadData, the suggestion cell's separator, cells that no list shows, and layout. Outlets
 * are weak references, so they are locked before use. The death tests check that configure stops,
 * naming the outlet, when a cell has no outlets.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "keyboard/AccessoryOptionCVCellViewModelImp.h"
#include "keyboard/ReplyCVCellViewModelImp.h"
#include "keyboard/WriteSuggestionCVCellViewModelImp.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewDataSource.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITableView.h"
#include "views/AccessoryCollectionViewCell.h"
#include "views/AccessoryOptionsCollectionViewCell.h"
#include "views/ReplyCollectionViewCell.h"
#include "views/ToneChangerTableViewCell.h"
#include "views/WriteSuggestionsCollectionViewCell.h"

namespace {
// SetUp gives every test a fresh 390×40 collection view with a default flow layout.
class CellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    collectionView = std::make_shared<UICollectionView>(
        CGRect{0, 0, 390, 40}, std::make_shared<UICollectionViewFlowLayout>());
  }
  // A cell made from its nib, registered under its class name, as the keyboard view does.
  template <class Cell>
  std::shared_ptr<Cell> dequeue(const std::string& name) {
    // Registering on every call lets each test dequeue any cell type without setup of its own.
    collectionView->registerNib(UINib::nibWithNibName(name), name);
    auto cell = collectionView->dequeueReusableCellWithReuseIdentifier(name, NSIndexPath(0, 0));
    auto typed = std::dynamic_pointer_cast<Cell>(cell);
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void;
    // callers assert on the result.
    EXPECT_TRUE(typed) << name;
    if (typed) {
      // The dequeued cell must report the class name it was registered under.
      EXPECT_EQ(typed->className(), name);
    }
    return typed;
  }
  // Compares a colour with the catalog colour of that name; names here include hex-like strings,
  // looked up as names.
  static bool named(const UIColorPtr& color, const char* name) {
    return UIColorEqual(color, UIColor::colorNamed(name));
  }
  static std::shared_ptr<AccessoryOptionCVCellViewModel> option(const std::string& title,
                                                                const std::string& icon,
                                                                AccessoryOptionsCellType type,
                                                                bool selected = false) {
    // Unless told otherwise, an option is built unselected.
    return std::make_shared<AccessoryOptionCVCellViewModelImp>(title, icon, type, selected);
  }

  std::shared_ptr<UICollectionView> collectionView;
};
}  // namespace

TEST_F(CellsTest, OptionCellLooks) {
  struct Case {
    std::string name;
    std::shared_ptr<AccessoryOptionCVCellViewModel> viewModel;
    std::optional<std::string> title;
    std::optional<std::string> symbol;  // none: no image at all
    const char* textColour;
    std::optional<const char*> plate;  // none: no background
    std::optional<const char*> tint;   // none: white
  };
  // The cases run in order on one cell, so each one also shows that configure overwrites whatever
  // the previous case set.
  const Case cases[] = {
      {"no view model", nullptr, std::nullopt, std::nullopt, "FFFFFF", std::nullopt, std::nullopt},
      {"hint",
       option("Copy text first", "info.circle.fill", AccessoryOptionsCellType::copyTextFirst),
       "Copy text first", "info.circle.fill", "indicator-color", "hint-bg-color", "0DA070"},
      {"reused for improve", option("Improve", "wand.and.stars", AccessoryOptionsCellType::improve),
       "Improve", "wand.and.stars", "FFFFFF", "0DA070", std::nullopt},
      {"unknown icon", option("Write", "no.such.symbol", AccessoryOptionsCellType::write), "Write",
       "", "FFFFFF", "0DA070", std::nullopt},
  };
  auto cell = dequeue<AccessoryOptionsCollectionViewCell>("AccessoryOptionsCollectionViewCell");
  ASSERT_TRUE(cell);
  auto icon = cell->imageView.lock();
  auto label = cell->lblOptionName.lock();
  auto plate = cell->mainView.lock();
  ASSERT_TRUE(icon && label && plate);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The icon is hidden before each configure so the next check proves configure shows it again,
    // even with no view model.
    icon->setHidden(true);
    cell->viewModel = c.viewModel;
    cell->configure();
    EXPECT_FALSE(icon->isHidden());
    // text() is optional: with no view model the expected title is nullopt, not an empty string.
    EXPECT_EQ(label->text(), c.title);
    // cellType is set exactly when there is a view model.
    EXPECT_EQ(cell->cellType.has_value(), c.viewModel != nullptr);
    if (!c.symbol) {
      // With no view model there is no image; an unknown symbol still gives an image, whose symbol
      // name is empty.
      EXPECT_FALSE(icon->image());
    } else {
      ASSERT_TRUE(icon->image());
      EXPECT_EQ(icon->image()->symbolName(), *c.symbol) << "an empty image has no symbol";
    }
    EXPECT_TRUE(named(label->textColor(), c.textColour));
    if (c.plate) {
      EXPECT_TRUE(named(plate->backgroundColor(), *c.plate));
    } else {
      // With no view model the plate's background is left unset rather than set to a colour.
      EXPECT_FALSE(plate->backgroundColor());
    }
    if (c.tint) {
      EXPECT_TRUE(named(icon->ownTintColor(), *c.tint));
    } else {
      // Cases without a tint expect white as the icon's own tint.
      EXPECT_TRUE(UIColorEqual(icon->ownTintColor(), UIColor::whiteColor()));
    }
  }
}

// Two cells that differ only in their selected flag must end up with identical colours.
TEST_F(CellsTest, OptionCellIgnoresTheSelection) {
  auto a = dequeue<AccessoryOptionsCollectionViewCell>("AccessoryOptionsCollectionViewCell");
  auto b = dequeue<AccessoryOptionsCollectionViewCell>("AccessoryOptionsCollectionViewCell");
  // Neither cell has gone back to the reuse queue, so the second dequeue makes a new cell.
  ASSERT_NE(a, b);
  a->viewModel =
      option("Reply", "arrowshape.turn.up.left.fill", AccessoryOptionsCellType::reply, true);
  b->viewModel =
      option("Reply", "arrowshape.turn.up.left.fill", AccessoryOptionsCellType::reply, false);
  a->configure();
  b->configure();
  EXPECT_TRUE(
      UIColorEqual(a->mainView.lock()->backgroundColor(), b->mainView.lock()->backgroundColor()));
  EXPECT_TRUE(
      UIColorEqual(a->lblOptionName.lock()->textColor(), b->lblOptionName.lock()->textColor()));
  EXPECT_TRUE(
      UIColorEqual(a->imageView.lock()->ownTintColor(), b->imageView.lock()->ownTintColor()));
  EXPECT_EQ(a->cellType, AccessoryOptionsCellType::reply);
}

// One cell is configured three times: selected, unselected, then with no view model.
TEST_F(CellsTest, ReplyCellOnReuse) {
  auto cell = dequeue<ReplyCollectionViewCell>("ReplyCollectionViewCell");
  ASSERT_TRUE(cell);
  auto label = cell->lblTitle.lock();
  ASSERT_TRUE(label);
  cell->viewModel =
      std::make_shared<ReplyCVCellViewModelImp>("Curious", ReplyCollectionType::curious, true);
  cell->configure();
  EXPECT_EQ(label->text(), "Curious");
  EXPECT_TRUE(UIColorEqual(label->textColor(), UIColor::whiteColor()));
  EXPECT_TRUE(named(cell->backgroundColor(), "0DA070"));

  cell->viewModel =
      std::make_shared<ReplyCVCellViewModelImp>("Formal", ReplyCollectionType::formal, false);
  cell->configure();
  EXPECT_EQ(label->text(), "Formal");
  EXPECT_TRUE(named(label->textColor(), "reply-option-color"));
  EXPECT_TRUE(UIColorEqual(cell->backgroundColor(), UIColor::clearColor()));

  // Clearing the view model empties the title and background and returns the label to labelColor.
  cell->viewModel = nullptr;
  cell->configure();
  EXPECT_FALSE(label->text());
  EXPECT_FALSE(cell->backgroundColor());
  EXPECT_TRUE(UIColorEqual(label->textColor(), UIColor::labelColor())) << "the label's default";
}

// The separator's visibility follows the boolean given to the suggestion's view model; with no
// view model it stays shown and the title is nullopt.
TEST_F(CellsTest, WriteSuggestionSeparator) {
  struct Case {
    std::shared_ptr<WriteSuggestionCVCellViewModel> viewModel;
    bool separatorHidden;
  };
  const Case cases[] = {
      {std::make_shared<WriteSuggestionCVCellViewModelImp>("Write Email to HR for resignation",
                                                           true),
       true},
      {std::make_shared<WriteSuggestionCVCellViewModelImp>("Converstion starter", false), false},
      {std::make_shared<WriteSuggestionCVCellViewModelImp>("Write a refusal for date", true), true},
      {nullptr, false},
  };
  auto cell = dequeue<WriteSuggestionsCollectionViewCell>("WriteSuggestionsCollectionViewCell");
  ASSERT_TRUE(cell);
  for (const Case& c : cases) {
    cell->viewModel = c.viewModel;
    cell->configure();
    EXPECT_EQ(cell->seperatorView.lock()->isHidden(), c.separatorHidden);
    EXPECT_EQ(cell->lblTitle.lock()->text(),
              c.viewModel ? std::optional<std::string>(c.viewModel->getTitle()) : std::nullopt);
  }
}

// These cells are loaded only to check that their nibs connect the outlets; no list configures
// them here.
TEST_F(CellsTest, TheCellsNoListShowsComeFromTheirNibs) {
  auto accessory = dequeue<AccessoryCollectionViewCell>("AccessoryCollectionViewCell");
  ASSERT_TRUE(accessory);
  EXPECT_TRUE(accessory->imageView.lock());
  EXPECT_FALSE(accessory->viewModel);
  EXPECT_FALSE(accessory->cellType);

  // The table cell goes through a table view's own registration and dequeue, not the fixture's
  // collection view.
  auto table = std::make_shared<UITableView>(CGRect{0, 0, 320, 200}, UITableViewStyle::plain);
  table->registerNib(UINib::nibWithNibName("ToneChangerTableViewCell"), "ToneChangerTableViewCell");
  auto row = std::dynamic_pointer_cast<ToneChangerTableViewCell>(
      table->dequeueReusableCellWithIdentifier("ToneChangerTableViewCell", NSIndexPath(0, 0)));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->imgView.lock());
  EXPECT_TRUE(row->lblTitle.lock());
}

TEST_F(CellsTest, LaidOutOptionCellShowsItsTitleInFull) {
  auto cell = dequeue<AccessoryOptionsCollectionViewCell>("AccessoryOptionsCollectionViewCell");
  cell->viewModel = option("Paraphrase", "text.badge.minus", AccessoryOptionsCellType::paraphrase);
  cell->configure();
  // The cell is made exactly as wide as the label's intrinsic width, so any inset or truncation
  // would show up below.
  const double width = cell->lblOptionName.lock()->intrinsicContentSize().width;
  cell->setFrame({0, 0, width, 35});
  cell->layoutIfNeeded();
  auto label = cell->lblOptionName.lock();
  EXPECT_GE(label->frame().width(), width);
  // The label must fit within the 35-point height, and the image must not start above the cell's
  // top.
  EXPECT_LE(label->frame().maxY(), 35);
  EXPECT_GE(cell->imageView.lock()->frame().minY(), 0);
}

namespace {
// The tone list's data source, as the keyboard view plays it: dequeue, hand over, configure.
class ToneSource : public UICollectionViewDataSource {
 public:
  long collectionViewNumberOfItemsInSection(UICollectionView&, long) override {
    return static_cast<long>(items.size());
  }
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
      UICollectionView& view, const NSIndexPath& indexPath) override {
    auto cell = std::dynamic_pointer_cast<ReplyCollectionViewCell>(
        view.dequeueReusableCellWithReuseIdentifier("ReplyCollectionViewCell", indexPath));
    cell->viewModel = items[static_cast<size_t>(indexPath.item())];
    cell->configure();
    return cell;
  }
  std::vector<std::shared_ptr<ReplyCVCellViewModel>> items;
};
}  // namespace

// One item is laid out, then replaced and reloaded; the collection view must hand back the same
// cell, showing only the new item's text and colours.
TEST_F(CellsTest, ACellHandedBackByTheCollectionViewShowsOnlyItsNewItem) {
  collectionView->registerNib(UINib::nibWithNibName("ReplyCollectionViewCell"),
                              "ReplyCollectionViewCell");
  auto source = std::make_shared<ToneSource>();
  source->items = {
      std::make_shared<ReplyCVCellViewModelImp>("Curious", ReplyCollectionType::curious, true)};
  collectionView->setDataSource(source);
  collectionView->layoutIfNeeded();
  auto first = std::dynamic_pointer_cast<ReplyCollectionViewCell>(
      collectionView->cellForItemAtIndexPath(NSIndexPath(0, 0)));
  ASSERT_TRUE(first);
  EXPECT_TRUE(named(first->backgroundColor(), "0DA070"));

  source->items = {
      std::make_shared<ReplyCVCellViewModelImp>("Formal", ReplyCollectionType::formal, false)};
  collectionView->reloadData();
  collectionView->layoutIfNeeded();
  auto second = std::dynamic_pointer_cast<ReplyCollectionViewCell>(
      collectionView->cellForItemAtIndexPath(NSIndexPath(0, 0)));
  // ASSERT, since the checks below prove nothing unless the cell really was reused.
  ASSERT_EQ(second, first) << "the cell is reused";
  EXPECT_EQ(second->lblTitle.lock()->text(), "Formal");
  EXPECT_TRUE(UIColorEqual(second->backgroundColor(), UIColor::clearColor()));
  EXPECT_TRUE(named(second->lblTitle.lock()->textColor(), "reply-option-color"));
}

using CellsDeathTest = CellsTest;

TEST_F(CellsDeathTest, ConfiguringWithoutAnOutletStops) {
  // Cells built directly, without a nib, have no outlets; configure must stop with a message
  // naming the missing outlet.
  EXPECT_DEATH(std::make_shared<ReplyCollectionViewCell>()->configure(), "lblTitle");
  EXPECT_DEATH(std::make_shared<WriteSuggestionsCollectionViewCell>()->configure(), "lblTitle");
  EXPECT_DEATH(std::make_shared<AccessoryOptionsCollectionViewCell>()->configure(), "imageView");
}
