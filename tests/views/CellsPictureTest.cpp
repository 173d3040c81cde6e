/*
 * Builds a 390×150 keyboard sheet with three horizontal strips: the accessory bar, the reply tones
 * and the write suggestions, all fed by one KeyboardViewModelImp. It renders the sheet to PNG in
 * light and dark styles and checks the brightness of the hint's plate. Lists serves as data
 * source, delegate and flow-layout delegate for all three strips and tells them apart by comparing
 * the view's address with its bar and tones fields. Those fields must be assigned before the views
 * lay out. The plate's position is found once, before the styles are switched, and the global
 * trait collection is cleared at the end.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "keyboard/KeyboardTables.h"
#include "keyboard/KeyboardViewModelImp.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewDataSource.h"
#include "platform/uikit/UICollectionViewDelegate.h"
#include "platform/uikit/UICollectionViewDelegateFlowLayout.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITraitCollection.h"
#include "views/AccessoryOptionsCollectionViewCell.h"
#include "views/ReplyCollectionViewCell.h"
#include "views/WriteSuggestionsCollectionViewCell.h"

namespace {
// The three lists shown from the view model's items, sized by the view model.
class Lists : public UICollectionViewDataSource,
              public UICollectionViewDelegate,
              public UICollectionViewDelegateFlowLayout {
 public:
  explicit Lists(std::shared_ptr<KeyboardViewModelImp> vm) : vm(std::move(vm)) {}

  // Any view that is neither the bar nor the tones is counted as the suggestions strip, so the
  // order of these checks matters.
  long collectionViewNumberOfItemsInSection(UICollectionView& view, long) override {
    if (&view == bar.get()) return static_cast<long>(vm->viewModelsForAccessoryOptionCells.size());
    if (&view == tones.get()) return static_cast<long>(vm->viewModelsForReply.size());
    return static_cast<long>(vm->viewModelsForWrite.size());
  }
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
      UICollectionView& view, const NSIndexPath& indexPath) override {
    // The item is used straight as an index into the matching view model vector; the counts
    // returned above keep it in range.
    const auto row = static_cast<size_t>(indexPath.item());
    if (&view == bar.get()) {
      auto cell = std::dynamic_pointer_cast<AccessoryOptionsCollectionViewCell>(
          view.dequeueReusableCellWithReuseIdentifier("AccessoryOptionsCollectionViewCell",
                                                      indexPath));
      // The view model must be assigned before configure, since configure reads it.
      cell->viewModel = vm->viewModelsForAccessoryOptionCells[row];
      cell->configure();
      return cell;
    }
    if (&view == tones.get()) {
      auto cell = std::dynamic_pointer_cast<ReplyCollectionViewCell>(
          view.dequeueReusableCellWithReuseIdentifier("ReplyCollectionViewCell", indexPath));
      cell->viewModel = vm->viewModelsForReply[row];
      cell->configure();
      return cell;
    }
    auto cell = std::dynamic_pointer_cast<WriteSuggestionsCollectionViewCell>(
        view.dequeueReusableCellWithReuseIdentifier("WriteSuggestionsCollectionViewCell",
                                                    indexPath));
    cell->viewModel = vm->viewModelsForWrite[row];
    cell->configure();
    return cell;
  }
  void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath&) override {}
  CGSize collectionViewLayoutSizeForItemAtIndexPath(UICollectionView& view, UICollectionViewLayout&,
                                                    const NSIndexPath& indexPath) override {
    // Only the bar passes showCopyText, which the test sets to true; the tones always pass false.
    if (&view == bar.get()) return vm->sizeForItem(indexPath, 0, vm->showCopyText);
    if (&view == tones.get()) return vm->sizeForItem(indexPath, 2, false);
    // Suggestions take their width from the view model but their height from the strip, so a
    // 35-point strip gives 33-point cells.
    return {vm->sizeForItem(indexPath, 1, false).width, view.frame().height() - 2};
  }

  // Shared with every strip that uses this object as data source and delegate.
  std::shared_ptr<KeyboardViewModelImp> vm;
  std::shared_ptr<UICollectionView> bar, tones, suggestions;
};

// Each strip gets the same horizontal flow layout, with 8 points between items and 8-point insets
// on the left and right.
std::shared_ptr<UICollectionView> strip(const CGRect& frame, const std::string& cellName) {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setScrollDirection(UICollectionViewScrollDirection::horizontal);
  layout->setMinimumInteritemSpacing(8);
  layout->setMinimumLineSpacing(8);
  layout->setSectionInset({0, 8, 0, 8});
  auto view = std::make_shared<UICollectionView>(frame, layout);
  // The nib is registered under the cell's class name, the same string Lists dequeues with.
  view->registerNib(UINib::nibWithNibName(cellName), cellName);
  return view;
}
}  // namespace

// The accessory bar with the hint, the compact tone list and the write suggestions, drawn by
// the renderer and kept as an artefact to look at.
TEST(CellsPictureTest, BarTonesAndSuggestions) {
  auto vm = std::make_shared<KeyboardViewModelImp>(lettersKeys(), accessoryOptionTitles(),
                                                   accessoryOptionIcons(),
                                                   std::weak_ptr<KeyboardViewDelegate>(), true);
  // This is set before setupAccessoryOptionViewModels builds the bar's view models; the test later
  // requires a copyTextFirst cell among the visible ones.
  vm->showCopyText = true;
  vm->setupAccessoryOptionViewModels();
  vm->didSelectReplyOption(NSIndexPath(1, 0), "hi");

  auto lists = std::make_shared<Lists>(vm);
  auto sheet = std::make_shared<UIView>(CGRect{0, 0, 390, 150});
  sheet->setBackgroundColor(UIColor::colorNamed("main-bg-color"));
  // The strips sit at y 10, 60 and 110, each 35 high, so all three fit inside the 150-point sheet.
  lists->bar = strip({0, 10, 390, 35}, "AccessoryOptionsCollectionViewCell");
  lists->tones = strip({0, 60, 390, 35}, "ReplyCollectionViewCell");
  lists->suggestions = strip({0, 110, 390, 35}, "WriteSuggestionsCollectionViewCell");
  // The data source and delegate are attached before layoutIfNeeded, which is what asks them for
  // counts, sizes and cells.
  for (const auto& view : {lists->bar, lists->tones, lists->suggestions}) {
    view->setDataSource(lists);
    view->setDelegate(lists);
    sheet->addSubview(view);
  }
  sheet->layoutIfNeeded();
  // With cells sized by the view model, not every bar option fits in 390 points, so fewer than 8
  // cells are visible.
  EXPECT_LT(lists->bar->visibleCells().size(), 8u) << "the bar scrolls past what fits";
  EXPECT_GE(lists->tones->visibleCells().size(), 3u);

  // The hint's plate, where no text or icon is drawn.
  std::optional<CGPoint> plateSpot;
  for (const auto& cell : lists->bar->visibleCells()) {
    auto hint = std::dynamic_pointer_cast<AccessoryOptionsCollectionViewCell>(cell);
    if (!hint || !hint->viewModel ||
        hint->viewModel->getCellType() != AccessoryOptionsCellType::copyTextFirst)
      continue;
    auto plate = hint->mainView.lock();
    ASSERT_TRUE(plate);
    // The plate's bounds are converted to sheet coordinates because the rendered image is of the
    // sheet.
    const CGRect r = plate->convertRectToView(plate->bounds(), sheet.get());
    // The sample point is 3 points inside the plate's left edge, at its vertical middle.
    plateSpot = CGPoint{r.minX() + 3, r.midY()};
  }
  ASSERT_TRUE(plateSpot) << "the hint is on show";

  // In light the hint is a white plate; in dark it is no bright patch on the dark bar.
  struct Look {
    UIUserInterfaceStyle style;
    const char* file;
    bool bright;
  };
  for (const Look& look : {Look{UIUserInterfaceStyle::light, "keyboard-cells.png", true},
                           Look{UIUserInterfaceStyle::dark, "keyboard-cells-dark.png", false}}) {
    SCOPED_TRACE(look.file);
    // The trait collection is process-wide, so it is reset after the loop.
    UITraitCollection::setCurrentTraitCollection(
        UITraitCollection::traitCollectionWithUserInterfaceStyle(look.style));
    // Pushes the style change down the view tree so named colours resolve again before rendering.
    sheet->traitCollectionDidChangeRecursively();
    Renderer renderer;
    // At scale 2.0 each point is two pixels, so a spot at (13, 27.5) reads pixel (26, 55).
    RenderedImage image = renderer.renderLayer(*sheet->layer(), 2.0);
    EXPECT_TRUE(image.writePNG(std::string(KB_ARTIFACTS_DIR) + "/" + look.file));
    const RGBA c =
        image.pixelAt(static_cast<int>(plateSpot->x * 2), static_cast<int>(plateSpot->y * 2));
    // Lightness is the plain mean of the three channels; 240 demands near-white, 110 a dark tone.
    const int lightness = (c.r + c.g + c.b) / 3;
    if (look.bright) {
      EXPECT_GT(lightness, 240);
    } else {
      EXPECT_LT(lightness, 110);
    }
  }
  // Clears the override so later tests do not inherit the dark style.
  UITraitCollection::setCurrentTraitCollection(nullptr);
}
