// The lists behind the keyboard view's collection views: options, write suggestions, tones.

#include <algorithm>
#include <cstdio>

#include "keyboard/AccessoryOptionCVCellViewModelImp.h"
#include "keyboard/KeyboardViewModelImp.h"
#include "keyboard/ReplyCVCellViewModelImp.h"
#include "keyboard/TextCase.h"
#include "platform/uikit/NSAttributedString.h"
#include "platform/uikit/UIFont.h"

namespace {
// The height of every item from sizeForItem, including the zero-width results for rows out of
// range.
constexpr CGFloat kItemHeight = 35;
// Titles narrower than this get a fixed width instead of their own.
constexpr CGFloat kNarrowTitle = 20;
// An option's title keeps this much room on either side inside its chip.
constexpr CGFloat kOptionTitlePadding = 10;
// The compact tone list shows this many tones followed by one view-all item.
constexpr std::size_t kCompactToneCount = 6;

// Measured in the bold system font at the given size, which is the width the item sizes below are
// built from.
CGFloat measuredWidth(const std::string& title, CGFloat fontSize) {
  NSAttributedString text(
      title, {{NSFontAttributeName, UIFont::systemFontOfSize(fontSize, UIFontWeightBold)}});
  return text.size().width;
}

// The first case, in case order, whose word equals the title without regard to case.
ReplyCollectionType toneForTitle(const std::string& title) {
  const std::string folded = lowercased(title);
  for (ReplyCollectionType type : ReplyCollectionType::allCases())
    if (lowercased(type.rawValue()) == folded) return type;
  return ReplyCollectionType::default_;
}

// Whether the index path's row lies in a list of `count` items; reports it when not.
bool rowInside(const char* operation, const NSIndexPath& indexPath, std::size_t count) {
  // A negative row is rejected before the cast to size_t, which would otherwise turn it into a
  // huge index.
  const long row = indexPath.row();
  if (row >= 0 && static_cast<std::size_t>(row) < count) return true;
  std::fprintf(stderr, "%s: row %ld lies outside the list of %zu items; ignored\n", operation, row,
               count);
  return false;
}
}  // namespace

// The index i is both the option's position and its cell type, so options beyond the type count
// are dropped; skipping copy-text shifts later cells off the option indices, and a missing icon
// becomes an empty string.
void KeyboardViewModelImp::setupAccessoryOptionViewModels() {
  viewModelsForAccessoryOptionCells.clear();
  for (std::size_t i = 0; i < accessoryOptions.size(); ++i) {
    if (i >= kAccessoryOptionsCellTypeCount) break;
    const auto type = static_cast<AccessoryOptionsCellType>(i);
    if (type == AccessoryOptionsCellType::copyTextFirst && !showCopyText) continue;
    const std::string icon = i < accessoryOptionsIcons.size() ? accessoryOptionsIcons[i] : "";
    viewModelsForAccessoryOptionCells.push_back(std::make_shared<AccessoryOptionCVCellViewModelImp>(
        accessoryOptions[i], icon, type, selectedCellType == type));
  }
}

void KeyboardViewModelImp::didSelectAccessoryOption(const NSIndexPath& indexPath) {
  if (!rowInside("didSelectAccessoryOption", indexPath, viewModelsForAccessoryOptionCells.size()))
    return;
  // Keeps the object that was tapped; the rebuild below replaces the list with new objects and
  // moves the selected flag onto the one with the same type.
  selectedCellViewmodel =
      viewModelsForAccessoryOptionCells[static_cast<std::size_t>(indexPath.row())];
  selectedCellType = selectedCellViewmodel->getCellType();
  setupAccessoryOptionViewModels();
}

// sizeKind 0 sizes options, 1 sizes write suggestions, and any other value sizes tones; for
// example, an option title measuring 30 points gets 30 + 2 × 10 = 50, and one measuring 15 gets
// 40.
CGSize KeyboardViewModelImp::sizeForItem(const NSIndexPath& indexPath, int sizeKind,
                                         bool showCopyText) const {
  const auto row = static_cast<std::size_t>(indexPath.row());
  if (sizeKind == 0) {
    if (!rowInside("sizeForItem", indexPath, viewModelsForAccessoryOptionCells.size()))
      return {0, kItemHeight};
    const auto& item = viewModelsForAccessoryOptionCells[row];
    if (item->getCellType() == AccessoryOptionsCellType::copyTextFirst)
      return {showCopyText ? 125.0 : 0.0, kItemHeight};
    const CGFloat m = measuredWidth(item->getOptionTitle(), 12);
    return {m < kNarrowTitle ? 40 : m + 2 * kOptionTitlePadding, kItemHeight};
  }
  if (sizeKind == 1) {
    if (!rowInside("sizeForItem", indexPath, viewModelsForWrite.size())) return {0, kItemHeight};
    const CGFloat m = measuredWidth(viewModelsForWrite[row]->getTitle(), 14);
    // Write suggestions are measured at 14 points: under 20 gives 91, otherwise 11 is added.
    return {m < kNarrowTitle ? 91 : m + 11, kItemHeight};
  }
  if (!rowInside("sizeForItem", indexPath, viewModelsForReply.size())) return {0, kItemHeight};
  // The tone list's form decides, not the flag argument.
  const std::string title = viewModelsForReply[row]->getTitle();
  // Expanded tones are measured at 12 points with 30 added; compact ones at 10 points with 24
  // added, with fixed widths of 110 and 104 for narrow titles.
  if (showAllReplyOptions) {
    const CGFloat m = measuredWidth(title, 12);
    return {m < kNarrowTitle ? 110 : m + 30, kItemHeight};
  }
  const CGFloat m = measuredWidth(title, 10);
  return {m < kNarrowTitle ? 104 : m + 24, kItemHeight};
}

// The compact form stops at the seventh place with a view-all item, so it holds at most seven
// items; a list of six tones or fewer gets no view-all item.
void KeyboardViewModelImp::setupReplyViewModels() {
  viewModelsForReply.clear();
  auto makeItem = [this](const std::string& title) {
    const ReplyCollectionType type = toneForTitle(title);
    return std::make_shared<ReplyCVCellViewModelImp>(
        title, type, type.rawValue() == selectedReplyType.rawValue());
  };
  for (std::size_t p = 0; p < replyCollectionArray.size(); ++p) {
    if (!showAllReplyOptions && p == kCompactToneCount) {
      viewModelsForReply.push_back(
          makeItem(ReplyCollectionType(ReplyCollectionType::ViewAll).rawValue()));
      break;
    }
    viewModelsForReply.push_back(makeItem(replyCollectionArray[p]));
  }
}

void KeyboardViewModelImp::didSelectReplyOption(const NSIndexPath& indexPath,
                                                const std::string& text) {
  if (!rowInside("didSelectReplyOption", indexPath, viewModelsForReply.size())) return;
  const ReplyCollectionType type =
      viewModelsForReply[static_cast<std::size_t>(indexPath.row())]->getCellType();
  // Expanded is judged by the item count, not by the flag. For example, ten tones show as seven
  // items; tapping view-all shows all ten, and picking one collapses the list again.
  const bool expanded = viewModelsForReply.size() > kCompactToneCount + 1;
  if (!expanded &&
      type.rawValue() == ReplyCollectionType(ReplyCollectionType::ViewAll).rawValue()) {
    showAllReplyOptions = true;
    setupReplyViewModels();
    return;
  }
  selectedReplyType = type;
  if (expanded) showAllReplyOptions = false;
  moveSelectedToneToSecondPlace();
  setupReplyViewModels();
  // A reply is requested only when the delegate is still alive; otherwise the selection is kept
  // without a request.
  if (auto options = aiOptionsDelegate.lock()) options->requestReply(text, selectedReplyType);
}

void KeyboardViewModelImp::moveSelectedToneToSecondPlace() {
  // "Default" never equals its word "Normal", so choosing it moves nothing.
  auto found = std::find(replyCollectionArray.begin(), replyCollectionArray.end(),
                         selectedReplyType.rawValue());
  if (found == replyCollectionArray.end()) return;
  std::string title = *found;
  replyCollectionArray.erase(found);
  // With the array ["A", "B", "C", "D"], choosing "D" gives ["A", "D", "B", "C"]; a single-entry
  // array is left as it was, because the index falls to 0.
  const std::size_t at = std::min<std::size_t>(1, replyCollectionArray.size());
  replyCollectionArray.insert(replyCollectionArray.begin() + static_cast<std::ptrdiff_t>(at),
                              std::move(title));
}
