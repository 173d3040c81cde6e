/*
 * Fills the write panel's topic cell from its view model, showing the title and hiding the
 * separator only for the last item.
 */
#include "views/WriteSuggestionsCollectionViewCell.h"

KB_DEFINE_CLASS(WriteSuggestionsCollectionViewCell, UICollectionViewCell,
                [](ClassInfo& c) { registerOutlets(c); })

void WriteSuggestionsCollectionViewCell::configure() {
  auto title = lblTitle.get();
  auto separator = seperatorView.get();
  title->setText(viewModel ? std::optional<std::string>(viewModel->getTitle()) : std::nullopt);
  // With no view model, the title is cleared and the separator stays visible.
  separator->setHidden(viewModel && viewModel->getIsLast());
}
