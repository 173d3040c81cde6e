#pragma once

#include "platform/uikit/NSIndexPath.h"

class UITableView;

// Hears what the user does with a table view's rows. Held weakly by the table view.
class UITableViewDelegate {
 public:
  virtual ~UITableViewDelegate() = default;

  // A tap on the row (a finger down and up on it without dragging); the row is selected first.
  virtual void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                const NSIndexPath& indexPath) = 0;
};
