/*
 * Forces the view system's class tables into existence and lets extensions reach those tables for
 * writing. registerUIKitClasses touches each class's staticClassInfo accessor, so its table, with
 * the nib properties its definition binds, is built before a nib asks for the class by name.
 * extendClass then lets code add bindings to a table that already exists.
 */
#include "platform/uikit/UIKitClasses.h"

#include "platform/uikit/NSAttributedString.h"
#include "platform/uikit/NSExtensionContext.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageSymbolConfiguration.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIImpactFeedbackGenerator.h"
#include "platform/uikit/UIInputViewController.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UITraitCollection.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIViewControllerTransitionCoordinator.h"
#include "platform/uikit/UIWindow.h"
// Lists and text input.
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"

// Each call only evaluates the accessor and discards the result, so running the function again
// repeats the same accessor calls. A class of the view system is reached by this function only
// once it is listed here.
void registerUIKitClasses() {
  (void)NSAttributedString::staticClassInfo();
  (void)NSLayoutConstraint::staticClassInfo();
  (void)UIActivityIndicatorView::staticClassInfo();
  (void)UIButton::staticClassInfo();
  (void)UIColor::staticClassInfo();
  (void)UIControl::staticClassInfo();
  (void)UIDevice::staticClassInfo();
  (void)UIEvent::staticClassInfo();
  (void)UIFont::staticClassInfo();
  (void)UIGestureRecognizer::staticClassInfo();
  (void)UIImage::staticClassInfo();
  (void)UIImageSymbolConfiguration::staticClassInfo();
  (void)UIImageView::staticClassInfo();
  (void)UIImpactFeedbackGenerator::staticClassInfo();
  (void)UILabel::staticClassInfo();
  (void)UILongPressGestureRecognizer::staticClassInfo();
  (void)UIPasteboard::staticClassInfo();
  (void)UIResponder::staticClassInfo();
  (void)UIScreen::staticClassInfo();
  (void)UIStackView::staticClassInfo();
  (void)UITapGestureRecognizer::staticClassInfo();
  (void)UITouch::staticClassInfo();
  (void)UITraitCollection::staticClassInfo();
  (void)UIView::staticClassInfo();
  (void)UIWindow::staticClassInfo();
  // Lists and text input.
  (void)UIScrollView::staticClassInfo();
  (void)UICollectionView::staticClassInfo();
  (void)UICollectionViewCell::staticClassInfo();
  (void)UICollectionViewLayout::staticClassInfo();
  (void)UICollectionViewFlowLayout::staticClassInfo();
  (void)UIPickerView::staticClassInfo();
  (void)UITableView::staticClassInfo();
  (void)UITableViewCell::staticClassInfo();
  (void)UITextField::staticClassInfo();
  (void)UITextView::staticClassInfo();
  // What an app extension runs in.
  (void)NSExtensionContext::staticClassInfo();
  (void)UIApplication::staticClassInfo();
  (void)UIViewController::staticClassInfo();
  (void)UIInputViewController::staticClassInfo();
  (void)UIViewControllerTransitionCoordinator::staticClassInfo();
}

// Casts away const and returns the very table the accessor handed out, so bindings added through
// it are seen by every later lookup of that class. For example, call
// extendClass(UIButton::staticClassInfo()), then call NibValues::bind on the result.
ClassInfo& extendClass(const ClassInfo& info) {
  // Class tables are defined as mutable statics; only the accessor hands them out as const.
  return const_cast<ClassInfo&>(info);
}
