// The three collection views: the accessory bar of assistant options, the write panel's
// suggestion strip and the reply panel's tone list. Their items come from the view model; the
// view keeps no copy of them.

#include <optional>
#include <vector>

#include "platform/uikit/UIPasteboard.h"
#include "views/AccessoryOptionsCollectionViewCell.h"
#include "views/KeyboardView.h"
#include "views/ReplyCollectionViewCell.h"
#include "views/WriteSuggestionsCollectionViewCell.h"

namespace {

enum class List { accessory, writeSuggestions, reply, other };

constexpr const char* kAccessoryCell = "AccessoryOptionsCollectionViewCell";
constexpr const char* kWriteSuggestionCell = "WriteSuggestionsCollectionViewCell";
constexpr const char* kReplyCell = "ReplyCollectionViewCell";
constexpr long kWriteSuggestionCount = 3;

// Which of the view's lists asks; an outlet that is gone matches nothing.
List listOf(const KeyboardView& view, const UICollectionView& collectionView) {
  if (view.accessoryCollectionView.is(collectionView)) return List::accessory;
  if (view.writeSuggestionsCollectionView.is(collectionView)) return List::writeSuggestions;
  if (view.replyCollectionView.is(collectionView)) return List::reply;
  return List::other;
}

template <class Item>
bool holdsRow(const std::vector<Item>& items, const NSIndexPath& indexPath) {
  return indexPath.row() >= 0 && static_cast<std::size_t>(indexPath.row()) < items.size();
}

// Dequeues the list's cell and configures it from `item`; a cell of another class gives way to
// a plain one.
template <class Cell, class Item>
std::shared_ptr<UICollectionViewCell> configuredCell(UICollectionView& collectionView,
                                                     const char* identifier,
                                                     const NSIndexPath& indexPath,
                                                     const std::shared_ptr<Item>& item) {
  auto cell = std::dynamic_pointer_cast<Cell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(identifier, indexPath));
  if (!cell) return std::make_shared<UICollectionViewCell>();
  cell->viewModel = item;
  cell->configure();
  return cell;
}

// Marks the option as the one tapped last and shows the rebuilt list.
void markOption(KeyboardView& view, KeyboardViewModelImp& model, std::size_t row) {
  model.didSelectAccessoryOption(NSIndexPath(static_cast<long>(row), 0));
  view.accessoryCollectionView->reloadData();
}

// The row of `type` in the option list as it stands now.
std::optional<std::size_t> rowOfOption(const KeyboardViewModelImp& model,
                                       AccessoryOptionsCellType type) {
  const auto& items = model.viewModelsForAccessoryOptionCells;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i]->getCellType() == type) return i;
  }
  return std::nullopt;
}

// Reply needs a copied text: without one the bar only gains its hint, with one the reply panel
// opens on it.
void selectReply(KeyboardView& view, KeyboardViewModelImp& model) {
  const auto copied = UIPasteboard::generalPasteboard()->string();
  const bool hasCopiedText = copied && !copied->empty();
  model.showCopyText = !hasCopiedText;
  model.setupAccessoryOptionViewModels();
  if (hasCopiedText) {
    view.startReply();
  }
  view.accessoryCollectionView->reloadData();
  // The hint came or went, so reply's row moved: mark reply itself, not whatever took its row.
  if (auto row = rowOfOption(model, AccessoryOptionsCellType::reply)) markOption(view, model, *row);
}

void selectAccessoryOption(KeyboardView& view, const NSIndexPath& indexPath) {
  auto model = view.viewModel;
  if (!model || !holdsRow(model->viewModelsForAccessoryOptionCells, indexPath)) return;
  const auto row = static_cast<std::size_t>(indexPath.row());
  const AccessoryOptionsCellType type =
      model->viewModelsForAccessoryOptionCells[row]->getCellType();
  if (type != AccessoryOptionsCellType::copyTextFirst) {
    // Another option starts: an earlier option's no-text or failure panel would cover it.
    view.noTextView->setHidden(true);
  }
  switch (type) {
    case AccessoryOptionsCellType::improve:
      view.startImprove();
      return markOption(view, *model, row);
    case AccessoryOptionsCellType::write:
      // The panel waits for a suggestion or the user's own text.
      view.openAnswerPanel(AnswerOption::write);
      view.writeSuggestionsCollectionView->reloadData();
      return;
    case AccessoryOptionsCellType::copyTextFirst:
      return;
    case AccessoryOptionsCellType::reply:
      return selectReply(view, *model);
    case AccessoryOptionsCellType::continue_:
      view.startContinue();
      return;
    case AccessoryOptionsCellType::translate:
      // Nothing is asked for until the panel's translate button.
      view.openAnswerPanel(AnswerOption::translate);
      if (!view.answerPanel(AnswerOption::translate).isBusy()) {
        view.btnTranslateOrApply->setHidden(false);
        view.translateActivityIndicator->stopAnimating();
      }
      return markOption(view, *model, row);
    case AccessoryOptionsCellType::spellCheck:
      view.startSpellCheck();
      return markOption(view, *model, row);
    case AccessoryOptionsCellType::paraphrase:
      view.startParaphrase();
      return markOption(view, *model, row);
  }
}

// "View all" expands the tone list; any other tone asks for a new reply in that tone.
void selectTone(KeyboardView& view, const NSIndexPath& indexPath) {
  auto model = view.viewModel;
  if (!model) return view.updateReplyLayout();
  if (!holdsRow(model->viewModelsForReply, indexPath)) return;
  const std::string repliedTo = view.lblreplyText->text().value_or("");
  model->didSelectReplyOption(indexPath, repliedTo);
  view.updateReplyLayout();
}

}  // namespace

long KeyboardView::collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                                        long section) {
  (void)section;
  const List list = listOf(*this, collectionView);
  if (list == List::writeSuggestions) return kWriteSuggestionCount;
  if (!viewModel) return 0;
  switch (list) {
    case List::accessory:
      return static_cast<long>(viewModel->viewModelsForAccessoryOptionCells.size());
    case List::reply:
      return static_cast<long>(viewModel->viewModelsForReply.size());
    default:
      return 0;
  }
}

std::shared_ptr<UICollectionViewCell> KeyboardView::collectionViewCellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
  auto model = viewModel;
  if (!model) return std::make_shared<UICollectionViewCell>();
  switch (listOf(*this, collectionView)) {
    case List::accessory:
      if (!holdsRow(model->viewModelsForAccessoryOptionCells, indexPath)) break;
      return configuredCell<AccessoryOptionsCollectionViewCell>(
          collectionView, kAccessoryCell, indexPath,
          model->viewModelsForAccessoryOptionCells[indexPath.row()]);
    case List::writeSuggestions:
      if (!holdsRow(model->viewModelsForWrite, indexPath)) break;
      return configuredCell<WriteSuggestionsCollectionViewCell>(
          collectionView, kWriteSuggestionCell, indexPath,
          model->viewModelsForWrite[indexPath.row()]);
    case List::reply:
      if (!holdsRow(model->viewModelsForReply, indexPath)) break;
      return configuredCell<ReplyCollectionViewCell>(collectionView, kReplyCell, indexPath,
                                                     model->viewModelsForReply[indexPath.row()]);
    case List::other:
      break;
  }
  return std::make_shared<UICollectionViewCell>();
}

CGSize KeyboardView::collectionViewLayoutSizeForItemAtIndexPath(UICollectionView& collectionView,
                                                                UICollectionViewLayout& layout,
                                                                const NSIndexPath& indexPath) {
  (void)layout;
  // A layout pass between a change of a list and its reload still asks for the old rows; those
  // get the sizes used without a view model.
  auto model = viewModel;
  switch (listOf(*this, collectionView)) {
    case List::accessory:
      if (!model || !holdsRow(model->viewModelsForAccessoryOptionCells, indexPath)) return {75, 35};
      return model->sizeForItem(indexPath, 0, model->showCopyText);
    case List::writeSuggestions: {
      // The strip decides the height; only the width is the title's.
      const CGFloat height = collectionView.frame().height() - 2;
      if (!model || !holdsRow(model->viewModelsForWrite, indexPath)) return {75, height};
      return {model->sizeForItem(indexPath, 1, model->showCopyText).width, height};
    }
    case List::reply:
      if (!model || !holdsRow(model->viewModelsForReply, indexPath)) return {90, 35};
      return model->sizeForItem(indexPath, 2, false);
    case List::other:
      break;
  }
  return {0, 0};
}

void KeyboardView::collectionViewDidSelectItemAtIndexPath(UICollectionView& collectionView,
                                                          const NSIndexPath& indexPath) {
  switch (listOf(*this, collectionView)) {
    case List::accessory:
      return selectAccessoryOption(*this, indexPath);
    case List::writeSuggestions:
      return startWriteAbout(indexPath);
    case List::reply:
      return selectTone(*this, indexPath);
    case List::other:
      return;
  }
}
