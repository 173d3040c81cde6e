#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/UIView.h"

enum class UIStackViewDistribution {
  fill = 0,
  fillEqually = 1,
  fillProportionally = 2,
  equalSpacing = 3,
  equalCentering = 4,
};

enum class UIStackViewAlignment {
  fill = 0,
  leading = 1,
  top = 1,
  firstBaseline = 2,
  center = 3,
  trailing = 4,
  bottom = 4,
  lastBaseline = 5,
};

// Lines up its arranged subviews along its axis with `spacing` between neighbours. Sizes along
// the axis come from the views' required constraints (a width constant, or a length tied to
// another view); with the fill distribution the views without one share what is left (the
// lowest hugging priority stretches, the lowest compression resistance shrinks). Hidden arranged
// views take no room and no spacing. Across the axis the alignment decides. Arranged views
// leave the arrangement when they leave the stack view.
class UIStackView : public UIView {
  KB_DECLARE_CLASS(UIStackView)

 public:
  UIStackView() = default;
  explicit UIStackView(const CGRect& frame) : UIView(frame) {}
  explicit UIStackView(const std::vector<UIViewPtr>& arrangedSubviews);

  UILayoutConstraintAxis axis() const { return axis_; }
  void setAxis(UILayoutConstraintAxis axis);
  CGFloat spacing() const { return spacing_; }
  void setSpacing(CGFloat spacing);
  UIStackViewDistribution distribution() const { return distribution_; }
  void setDistribution(UIStackViewDistribution distribution);
  UIStackViewAlignment alignment() const { return alignment_; }
  void setAlignment(UIStackViewAlignment alignment);

  std::vector<UIViewPtr> arrangedSubviews() const;
  // Adds `view` as a subview if it is not one (and stops it translating its autoresizing mask).
  void addArrangedSubview(const UIViewPtr& view);
  void insertArrangedSubviewAtIndex(const UIViewPtr& view, std::size_t index);
  // Takes `view` out of the arrangement; it stays a subview.
  void removeArrangedSubview(const UIViewPtr& view);

  void layoutSubviews() override;
  CGSize intrinsicContentSize() const override;
  CGSize sizeThatFits(const CGSize& size) const override;
  bool placesSubviewItself(const UIView& subview) const override;
  void subviewDidChangeHidden(UIView& subview) override;
  void willRemoveSubview(UIView* subview) override;

 private:
  struct Item {
    UIView* view;
    std::optional<CGFloat> fixed;  // along the axis, from constraints
    CGFloat natural;               // intrinsic along the axis (0 when none)
    bool hasNatural;
  };
  std::vector<Item> visibleItems(CGSize size) const;
  CGFloat crossLength(const UIView& view, CGSize size) const;
  void arrange();
  void arrangementChanged();

  std::vector<std::weak_ptr<UIView>> arranged_;
  UILayoutConstraintAxis axis_ = UILayoutConstraintAxis::horizontal;
  CGFloat spacing_ = 0;
  UIStackViewDistribution distribution_ = UIStackViewDistribution::fill;
  UIStackViewAlignment alignment_ = UIStackViewAlignment::fill;
};
