#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/CGGeometry.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewControllerTransitionCoordinator.h"

class Bundle;
class UIViewController;
using UIViewControllerPtr = std::shared_ptr<UIViewController>;

// Owns a view tree and hears about its life: loading (loadView, then viewDidLoad), appearing,
// layout and size transitions. The system (the host, or a parent controller) sends the
// appearance, layout and transition calls; overrides call the base first.
//
// Objects made by name through the class registry start with the default constructor; the
// system then calls initWithNibName:bundle: before anything else, so subclasses put their
// initialisation there and call the base.
//
// The controller holds its view; the view holds the controller weakly as its next responder.
// A controller's next responder is its view's superview, else its parent controller.
class UIViewController : public UIResponder {
  KB_DECLARE_CLASS(UIViewController)

 public:
  UIViewController() = default;
  ~UIViewController() override;

  virtual void initWithNibName(const std::optional<std::string>& nibName, const Bundle* bundle);
  const std::optional<std::string>& nibName() const { return nibName_; }
  // Null: the main bundle.
  const Bundle* nibBundle() const { return nibBundle_; }

  // The root view, loaded on first use: loadView, then viewDidLoad. A loadView that leaves no
  // view is a programming error.
  UIViewPtr view();
  UIViewPtr viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded() { (void)view(); }
  // Replaces the root view (none unloads it; the next `view` loads it again).
  void setView(const UIViewPtr& view);

  // Makes the root view: from the nib named at initialisation (the view its owner's "view"
  // outlet names, else its first top-level view), else a plain view the size of the main screen.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated);
  virtual void viewDidAppear(bool animated);
  virtual void viewWillDisappear(bool animated);
  virtual void viewDidDisappear(bool animated);
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void updateViewConstraints() {}
  // The view is about to take `size`. The base passes the call on to the children.
  virtual void viewWillTransitionToSize(
      const CGSize& size,
      const std::shared_ptr<UIViewControllerTransitionCoordinator>& coordinator);

  // Containment.
  UIViewControllerPtr parentViewController() const { return parent_.lock(); }
  const std::vector<UIViewControllerPtr>& childViewControllers() const { return children_; }
  // Takes `child` away from any earlier parent. The child's view is the caller's to place.
  void addChildViewController(const UIViewControllerPtr& child);
  void removeFromParentViewController();

  std::shared_ptr<UIResponder> nextResponder() const override;

 private:
  std::optional<std::string> nibName_;
  const Bundle* nibBundle_ = nullptr;
  UIViewPtr view_;
  bool loadingView_ = false;
  std::weak_ptr<UIViewController> parent_;
  std::vector<UIViewControllerPtr> children_;
};
