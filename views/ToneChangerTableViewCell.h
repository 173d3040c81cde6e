#pragma once

#include <memory>

#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableViewCell.h"

// A row of the tone changer's table. Registered on that table; no data source shows it.
class ToneChangerTableViewCell : public UITableViewCell {
  KB_DECLARE_CLASS(ToneChangerTableViewCell)

 public:
  ToneChangerTableViewCell() = default;

  std::weak_ptr<UIImageView> imgView;
  std::weak_ptr<UILabel> lblTitle;
};
