#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/runtime/NSObject.h"

// What a block run alongside a transition learns about it.
struct UIViewControllerTransitionCoordinatorContext {
  TimeInterval transitionDuration = 0;
  bool isAnimated = false;
  bool isCancelled = false;
};

// Handed to viewWillTransitionToSize:withTransitionCoordinator:. Controllers register blocks to
// run inside the transition's animation and once it has finished; whoever performs the
// transition runs them (runAlongsideAnimations inside its animation block, runCompletions when the
// animation ends). Each block runs once and is released after it ran, so whatever it holds is
// kept alive exactly until then.
class UIViewControllerTransitionCoordinator : public NSObject {
  KB_DECLARE_CLASS(UIViewControllerTransitionCoordinator)

 public:
  using Block = std::function<void(const UIViewControllerTransitionCoordinatorContext&)>;

  UIViewControllerTransitionCoordinator() = default;
  UIViewControllerTransitionCoordinator(TimeInterval duration, bool animated)
      : duration_(duration), animated_(animated) {}

  // Either block may be empty. A block registered once its phase is over runs at once (an
  // animation block after the animations ran, a completion after the transition completed),
  // so nothing registered late is silently dropped. Returns true.
  bool animateAlongsideTransition(Block animation, Block completion);

  TimeInterval transitionDuration() const { return duration_; }
  bool isAnimated() const { return animated_; }
  UIViewControllerTransitionCoordinatorContext context() const;

  // The performer's side. Blocks registered while these run are run too.
  void runAlongsideAnimations();
  void runCompletions();
  bool animationsRan() const { return animationsRan_; }
  bool completed() const { return completed_; }
  std::size_t pendingAnimations() const { return animations_.size(); }
  std::size_t pendingCompletions() const { return completions_.size(); }

 private:
  TimeInterval duration_ = 0;
  bool animated_ = false;
  bool animationsRan_ = false;
  bool completed_ = false;
  std::vector<Block> animations_;
  std::vector<Block> completions_;
};
