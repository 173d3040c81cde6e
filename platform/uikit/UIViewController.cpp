/*
 * Builds the root view on first use, from a nib or as a plain screen-sized view, then calls
 * viewDidLoad. setView points the view's next-responder override back at the controller, and
 * replacing the view or destroying the controller clears it. Each parent holds its children
 * strongly and each child holds its parent weakly, so removal must erase the child from the
 * parent's list.
 */
#include "platform/uikit/UIViewController.h"

#include <algorithm>

#include "platform/runtime/Outlet.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"

// "view" lets a nib whose File's Owner is the controller hand it its root view.
KB_DEFINE_CLASS(UIViewController, UIResponder, [](ClassInfo& c) {
  // The outlet reads through viewIfLoaded, so reading it never starts a load.
  accessorOutlet(c, "view", &UIViewController::setView, &UIViewController::viewIfLoaded);
})

UIViewController::~UIViewController() {
  // The view may outlive us in someone else's tree; it must not keep answering with us.
  if (view_) view_->setNextResponderOverride(nullptr);
}

void UIViewController::initWithNibName(const std::optional<std::string>& nibName,
                                       const Bundle* bundle) {
  nibName_ = nibName;
  nibBundle_ = bundle;
}

UIViewPtr UIViewController::view() {
  if (view_) return view_;
  // Re-entry here would recurse without end, since view_ stays null until loadView sets it.
  if (loadingView_)
    programmingError(className() + ": its view was asked for while loadView was making it");
  // keep holds the controller alive in case loadView or viewDidLoad drops its last outside owner.
  auto keep = shared_from_this();
  loadingView_ = true;
  loadView();
  loadingView_ = false;
  if (!view_) programmingError(className() + ": loadView made no view");
  // loadingView_ is already cleared, so viewDidLoad may call view() and gets view_ back.
  viewDidLoad();
  return view_;
}

void UIViewController::setView(const UIViewPtr& view) {
  if (view_ == view) return;
  if (view_) view_->setNextResponderOverride(nullptr);
  view_ = view;
  if (view_) view_->setNextResponderOverride(sharedAs<UIResponder>());
}

void UIViewController::loadView() {
  if (!nibName_) {
    setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds()));
    return;
  }
  auto objects =
      UINib::nibWithNibName(*nibName_, nibBundle_)->instantiateWithOwner(shared_from_this());
  // instantiateWithOwner may already have set view_ through the "view" outlet, and that view wins
  // over any top-level view.
  if (view_) return;  // the nib connected the owner's "view"
  for (const auto& object : objects) {
    if (auto view = std::dynamic_pointer_cast<UIView>(object)) {
      setView(view);
      return;
    }
  }
  programmingError(className() + ": the nib " + *nibName_ + " has no view");
}

void UIViewController::viewWillAppear(bool animated) {
  (void)animated;
}
void UIViewController::viewDidAppear(bool animated) {
  (void)animated;
}
void UIViewController::viewWillDisappear(bool animated) {
  (void)animated;
}
void UIViewController::viewDidDisappear(bool animated) {
  (void)animated;
}

void UIViewController::viewWillTransitionToSize(
    const CGSize& size, const std::shared_ptr<UIViewControllerTransitionCoordinator>& coordinator) {
  // Copied so a child that adds or removes children during the call does not break the loop.
  auto children = children_;
  for (const auto& child : children) child->viewWillTransitionToSize(size, coordinator);
}

void UIViewController::addChildViewController(const UIViewControllerPtr& child) {
  if (!child || child.get() == this) return;
  // Already a child here, so returning avoids a duplicate entry in children_.
  if (child->parentViewController().get() == this) return;
  // Detaching first means a child moved from one parent to another appears only in the new
  // parent's list.
  child->removeFromParentViewController();
  children_.push_back(child);
  child->parent_ = std::static_pointer_cast<UIViewController>(shared_from_this());
}

void UIViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  parent_.reset();
  if (!parent) return;
  // The parent's vector may hold the last strong reference to this controller, and keep stops the
  // erase from destroying it while the lambda still compares against this.
  auto keep = shared_from_this();
  auto& siblings = parent->children_;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [this](const UIViewControllerPtr& c) { return c.get() == this; }),
                 siblings.end());
}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
  if (view_) {
    if (auto superview = view_->superview()) return superview;
  }
  return parent_.lock();
}
