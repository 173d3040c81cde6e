#include "views/WriteSuggestionsCollectionViewCell.h"

#include "views/RequiredOutlet.h"

KB_DEFINE_CLASS(WriteSuggestionsCollectionViewCell, UICollectionViewCell, [](ClassInfo& c) {
  c.weakOutlet("lblTitle", &WriteSuggestionsCollectionViewCell::lblTitle);
  c.weakOutlet("seperatorView", &WriteSuggestionsCollectionViewCell::seperatorView);
})

void WriteSuggestionsCollectionViewCell::configure() {
  constexpr const char* kName = "WriteSuggestionsCollectionViewCell";
  auto title = requiredOutlet(lblTitle, kName, "lblTitle");
  auto separator = requiredOutlet(seperatorView, kName, "seperatorView");
  title->setText(viewModel ? std::optional<std::string>(viewModel->getTitle()) : std::nullopt);
  separator->setHidden(viewModel && viewModel->getIsLast());
}
