#pragma once

#include <memory>

#include "platform/uikit/NSIndexPath.h"

class UITableView;
class UITableViewCell;

// What a table view shows: how many rows, and a cell for each (made through
// dequeueReusableCellWithIdentifier). Held weakly by the table view.
class UITableViewDataSource {
 public:
  virtual ~UITableViewDataSource() = default;

  virtual long tableViewNumberOfRowsInSection(UITableView& tableView, long section) = 0;
  virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
      UITableView& tableView, const NSIndexPath& indexPath) = 0;
  // Optional: one section unless told otherwise.
  virtual long numberOfSectionsInTableView(UITableView& tableView) {
    (void)tableView;
    return 1;
  }
};
