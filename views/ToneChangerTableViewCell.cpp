#include "views/ToneChangerTableViewCell.h"

KB_DEFINE_CLASS(ToneChangerTableViewCell, UITableViewCell, [](ClassInfo& c) {
  c.weakOutlet("imgView", &ToneChangerTableViewCell::imgView);
  c.weakOutlet("lblTitle", &ToneChangerTableViewCell::lblTitle);
})
