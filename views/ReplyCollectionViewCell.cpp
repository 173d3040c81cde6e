/*
 * Fills a tone cell from its view model: the tone's title, white on the filled selection color
 * when the tone is selected, and otherwise the title color on a clear background.
 */
#include "views/ReplyCollectionViewCell.h"

#include "keyboard/RequiredColor.h"

KB_DEFINE_CLASS(ReplyCollectionViewCell, UICollectionViewCell,
                [](ClassInfo& c) { registerOutlets(c); })

void ReplyCollectionViewCell::configure() {
  auto title = lblTitle.get();
  title->setText(viewModel ? std::optional<std::string>(viewModel->getTitle()) : std::nullopt);
  // With no view model the title and both colors are reset, so a reused cell keeps nothing of its
  // last tone.
  if (!viewModel) {
    title->setTextColor(nullptr);
    setBackgroundColor(nullptr);
  } else if (viewModel->getIsSelected()) {
    title->setTextColor(UIColor::whiteColor());
    setBackgroundColor(requiredColorNamed("0DA070", "the selected tone"));
  } else {
    title->setTextColor(requiredColorNamed("reply-option-color", "the tones' titles"));
    setBackgroundColor(UIColor::clearColor());
  }
}
