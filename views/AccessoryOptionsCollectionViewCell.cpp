#include "views/AccessoryOptionsCollectionViewCell.h"

#include "keyboard/RequiredColor.h"
#include "platform/uikit/UIImage.h"

KB_DEFINE_CLASS(AccessoryOptionsCollectionViewCell, UICollectionViewCell,
                [](ClassInfo& c) { registerOutlets(c); })

void AccessoryOptionsCollectionViewCell::configure() {
  auto icon = imageView.get();
  auto title = lblOptionName.get();
  auto plate = mainView.get();

  icon->setHidden(false);
  title->setText(viewModel ? std::optional<std::string>(viewModel->getOptionTitle())
                           : std::nullopt);
  cellType =
      viewModel ? std::optional<AccessoryOptionsCellType>(viewModel->getCellType()) : std::nullopt;
  if (viewModel) {
    // A name the system has no symbol for shows an empty image, not the previous item's.
    auto symbol = UIImage::systemImageNamed(viewModel->getOptionIcon());
    icon->setImage(symbol ? symbol : std::make_shared<UIImage>());
  } else {
    icon->setImage(nullptr);
  }
  icon->setTintColor(UIColor::whiteColor());

  // Looks alike whether selected or not; only the hint cell differs.
  if (viewModel && viewModel->getCellType() == AccessoryOptionsCellType::copyTextFirst) {
    title->setTextColor(UIColor::colorNamed("indicator-color"));
    // White in light mode; a plain white plate would glare on the dark bar.
    auto hintPlate = UIColor::colorNamed("hint-bg-color");
    plate->setBackgroundColor(hintPlate ? hintPlate : UIColor::whiteColor());
    icon->setTintColor(requiredColorNamed("0DA070", "the hint cell's icon"));
  } else {
    title->setTextColor(UIColor::colorNamed("FFFFFF"));
    plate->setBackgroundColor(viewModel ? requiredColorNamed("0DA070", "the option cells' plate")
                                        : nullptr);
  }
}
