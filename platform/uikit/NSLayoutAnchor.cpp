/*
 * Builds equality constraints from anchors through constraintWithItem, locking each anchor's
 * weakly held view at the moment of the call.
 */
#include "platform/uikit/NSLayoutAnchor.h"

#include "platform/uikit/UIView.h"

NSLayoutConstraintPtr NSLayoutAnchor::equalTo(const NSLayoutAnchor& other, CGFloat multiplier,
                                              CGFloat constant) const {
  return NSLayoutConstraint::constraintWithItem(item(), attribute_, NSLayoutRelation::equal,
                                                other.item(), other.attribute_, multiplier,
                                                constant);
}

// A constant constraint has no second item: notAnAttribute with multiplier 1.
NSLayoutConstraintPtr NSLayoutDimension::constraintEqualToConstant(CGFloat constant) const {
  return NSLayoutConstraint::constraintWithItem(item(), attribute_, NSLayoutRelation::equal,
                                                nullptr, NSLayoutAttribute::notAnAttribute, 1,
                                                constant);
}
