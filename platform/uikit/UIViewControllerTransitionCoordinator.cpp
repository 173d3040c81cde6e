/*
 * Queues animation and completion blocks until the performer runs each phase, and runs blocks that
 * arrive after their phase at once. Each entry point holds a strong self, so a block that releases
 * the coordinator cannot end it mid-drain.
 */
#include "platform/uikit/UIViewControllerTransitionCoordinator.h"

KB_DEFINE_CLASS(UIViewControllerTransitionCoordinator, NSObject, [](ClassInfo&) {})

namespace {
// Runs and releases the blocks one at a time; blocks added meanwhile join the queue.
void drain(std::vector<UIViewControllerTransitionCoordinator::Block>& blocks,
           const UIViewControllerTransitionCoordinatorContext& context) {
  while (!blocks.empty()) {
    auto block = std::move(blocks.front());
    // The block leaves the queue before it runs, so a block it registers is appended and run by
    // this same loop.
    blocks.erase(blocks.begin());
    block(context);
  }
}
}  // namespace

bool UIViewControllerTransitionCoordinator::animateAlongsideTransition(Block animation,
                                                                       Block completion) {
  auto keep = shared_from_this();
  if (animation) {
    if (animationsRan_ || completed_) {
      animation(context());
    } else {
      animations_.push_back(std::move(animation));
    }
  }
  if (completion) {
    if (completed_) {
      completion(context());
    } else {
      completions_.push_back(std::move(completion));
    }
  }
  return true;
}

UIViewControllerTransitionCoordinatorContext UIViewControllerTransitionCoordinator::context()
    const {
  // isCancelled is false in every context built here.
  return {duration_, animated_, false};
}

void UIViewControllerTransitionCoordinator::runAlongsideAnimations() {
  auto keep = shared_from_this();
  drain(animations_, context());
  // Set only after the drain, so an animation block registered by a running one is queued and
  // drained here rather than run at once.
  animationsRan_ = true;
}

void UIViewControllerTransitionCoordinator::runCompletions() {
  auto keep = shared_from_this();
  // A transition that ends without having animated still runs its animation blocks first.
  if (!animationsRan_) runAlongsideAnimations();
  drain(completions_, context());
  completed_ = true;
}
