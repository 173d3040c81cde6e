#pragma once

#include <memory>

#include "platform/runtime/Outlet.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableViewCell.h"

#define TONE_CHANGER_TABLE_VIEW_CELL_OUTLETS(X) X(UIImageView, imgView) X(UILabel, lblTitle)

// A row of the tone changer's table. Registered on that table; no data source shows it.
class ToneChangerTableViewCell : public UITableViewCell {
  KB_DECLARE_CLASS(ToneChangerTableViewCell)

 public:
  ToneChangerTableViewCell() = default;

  KB_OUTLETS(ToneChangerTableViewCell, TONE_CHANGER_TABLE_VIEW_CELL_OUTLETS)
};
