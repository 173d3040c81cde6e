#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UIView.h"

// Resolves the active equality constraints of a view's subviews, top down: a view's pass places
// its constrained subviews (those that do not translate their autoresizing mask) in its own
// coordinates, from constraints to itself, to siblings and to views already placed elsewhere.
// Required constraints come first, then optional ones by priority, then intrinsic content sizes,
// then (for what is still free) the frame the view already has. A constraint that cannot hold is
// skipped and its views keep their frames. Problems are reported on stderr once per layout pass.
class LayoutEngine {
 public:
  // A layout pass is one top-level layoutIfNeeded; passes nest.
  static void beginPass();
  static void endPass();
  static void report(const std::string& message);
  // What the current (or the last finished) pass reported.
  static std::vector<std::string> diagnostics();

  // The default layoutSubviews: places `parent`'s constrained subviews.
  static void layoutConstrainedSubviews(UIView& parent);
  // How many times in this process a view's constrained subviews were checked against their
  // last solve (solved again or not); a view without constrained subviews counts nothing.
  static std::uint64_t constraintChecks();

  // The length of `view` on `axis` fixed by its required constraints (a constant, or another
  // view's length); none when its constraints leave it free. `container` (a stack view) and its
  // size stand for the container's own length.
  static std::optional<CGFloat> constrainedLength(const UIView& view, UILayoutConstraintAxis axis,
                                                  const UIView* container, CGSize containerSize);

 private:
  // What a solve of `parent`'s subviews depends on, and the subviews' frames.
  static void appendLayoutInputs(const UIView& parent, std::vector<double>& out);
  static void solveConstrainedSubviews(UIView& parent);
  static std::optional<CGFloat> constrainedLength(const UIView& view, UILayoutConstraintAxis axis,
                                                  const UIView* container, CGSize containerSize,
                                                  int depth);
};
