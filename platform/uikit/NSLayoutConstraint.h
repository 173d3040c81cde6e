#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"

class UIView;
class NSLayoutConstraint;
using NSLayoutConstraintPtr = std::shared_ptr<NSLayoutConstraint>;

// Values as on the platform (leading and trailing are left and right: text runs left to right).
enum class NSLayoutAttribute {
  notAnAttribute = 0,
  left = 1,
  right = 2,
  top = 3,
  bottom = 4,
  leading = 5,
  trailing = 6,
  width = 7,
  height = 8,
  centerX = 9,
  centerY = 10,
  lastBaseline = 11,
  firstBaseline = 12,
};

enum class NSLayoutRelation { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

// firstItem.firstAttribute == secondItem.secondAttribute × multiplier + constant, or
// firstItem.firstAttribute == constant without a second item. Items are held weakly; an active
// constraint is kept by the view it is installed on. Only equality is solved (other relations are
// reported and ignored when activated).
class NSLayoutConstraint : public NSObject {
  KB_DECLARE_CLASS(NSLayoutConstraint)

 public:
  NSLayoutConstraint() = default;
  static NSLayoutConstraintPtr constraintWithItem(const std::shared_ptr<UIView>& item,
                                                  NSLayoutAttribute attribute,
                                                  NSLayoutRelation relation,
                                                  const std::shared_ptr<UIView>& toItem,
                                                  NSLayoutAttribute toAttribute, CGFloat multiplier,
                                                  CGFloat constant);

  std::shared_ptr<UIView> firstItem() const { return firstItem_.lock(); }
  NSLayoutAttribute firstAttribute() const { return firstAttribute_; }
  NSLayoutRelation relation() const { return relation_; }
  std::shared_ptr<UIView> secondItem() const { return secondItem_.lock(); }
  NSLayoutAttribute secondAttribute() const { return secondAttribute_; }
  bool hasSecondItem() const { return hasSecondItem_; }
  CGFloat multiplier() const { return multiplier_; }
  CGFloat constant() const { return constant_; }
  void setConstant(CGFloat constant);
  float priority() const { return priority_; }
  void setPriority(float priority);
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

  bool isActive() const { return active_; }
  void setActive(bool active);
  static void activateConstraints(const std::vector<NSLayoutConstraintPtr>& constraints);
  static void deactivateConstraints(const std::vector<NSLayoutConstraintPtr>& constraints);

  // For nibs, which make a constraint empty and then fill it in (before activating it).
  void setFirstItem(const std::shared_ptr<UIView>& item) { firstItem_ = item; }
  void setFirstAttribute(NSLayoutAttribute attribute) { firstAttribute_ = attribute; }
  void setSecondItem(const std::shared_ptr<UIView>& item);
  void setSecondAttribute(NSLayoutAttribute attribute) { secondAttribute_ = attribute; }
  void setRelation(NSLayoutRelation relation) { relation_ = relation; }
  void setMultiplier(CGFloat multiplier) { multiplier_ = multiplier; }

  // Readable description for diagnostics: "UIButton(tag 1001).width == 33.8".
  std::string debugDescription() const;
  static std::string attributeName(NSLayoutAttribute attribute);
  static std::optional<NSLayoutAttribute> attributeNamed(const std::string& name);
  static bool isHorizontal(NSLayoutAttribute attribute);
  static bool isDimension(NSLayoutAttribute attribute);

 private:
  void markItemsForLayout();
  // The view the constraint is installed on while active.
  std::weak_ptr<UIView> installedOn_;

  std::weak_ptr<UIView> firstItem_;
  std::weak_ptr<UIView> secondItem_;
  bool hasSecondItem_ = false;
  NSLayoutAttribute firstAttribute_ = NSLayoutAttribute::notAnAttribute;
  NSLayoutAttribute secondAttribute_ = NSLayoutAttribute::notAnAttribute;
  NSLayoutRelation relation_ = NSLayoutRelation::equal;
  CGFloat multiplier_ = 1;
  CGFloat constant_ = 0;
  float priority_ = 1000;
  std::string identifier_;
  bool active_ = false;

  friend class UIView;
};
