#pragma once

// Groups layer changes. Changes here apply at once (nothing animates implicitly), so the
// calls only keep count of nesting and the disable-actions flag, per thread.
class CATransaction {
 public:
  static void begin();
  // An unmatched commit is ignored.
  static void commit();
  static void setDisableActions(bool disable);
  static bool disableActions();
  static int depth();
};
