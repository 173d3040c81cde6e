#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

enum class UIButtonType { custom = 0, system = 1 };

class UIButton;
using UIButtonPtr = std::shared_ptr<UIButton>;

// A control with a title and/or an image per control state, centred in its bounds (image
// before title). The title is shown by `titleLabel`, the image by `imageView`, both subviews.
// A state without its own title, colour or image uses the normal state's. System buttons draw
// their title in the tint colour by default, tint their images, and dim their content while
// highlighted.
class UIButton : public UIControl {
  KB_DECLARE_CLASS(UIButton)

 public:
  // Replaces the hit test of every button (the way an extension of the class would); none
  // restores the default (inside the bounds).
  using PointInsideOverride =
      std::function<bool(const UIButton& button, const CGPoint& point, UIEvent* event)>;
  static void setPointInsideOverride(PointInsideOverride override);

  UIButton() = default;
  explicit UIButton(UIButtonType type) : type_(type) {}
  UIButton(UIButtonType type, const CGRect& frame) : UIControl(frame), type_(type) {}
  static UIButtonPtr buttonWithType(UIButtonType type);

  UIButtonType buttonType() const { return type_; }
  void setButtonType(UIButtonType type);

  // None removes the state's title: titleForState then falls back to the normal state's.
  // Absent and empty titles stay distinct.
  void setTitle(const std::optional<std::string>& title, UIControlState state);
  std::optional<std::string> titleForState(UIControlState state) const;
  std::optional<std::string> currentTitle() const { return titleForState(state()); }
  void setTitleColor(const UIColorPtr& color, UIControlState state);
  UIColorPtr titleColorForState(UIControlState state) const;
  // The colour the title is drawn in now (a default when none was set).
  UIColorPtr currentTitleColor() const;
  void setImage(const UIImagePtr& image, UIControlState state);
  UIImagePtr imageForState(UIControlState state) const;
  UIImagePtr currentImage() const { return imageForState(state()); }
  void setBackgroundImage(const UIImagePtr& image, UIControlState state);
  UIImagePtr backgroundImageForState(UIControlState state) const;

  // Made on first use; the button keeps them up to date with its state.
  std::shared_ptr<UILabel> titleLabel() const;
  std::shared_ptr<UIImageView> imageView() const;

  UIEdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(const UIEdgeInsets& insets);

  bool pointInside(const CGPoint& point, UIEvent* event) const override;
  void layoutSubviews() override;
  CGSize intrinsicContentSize() const override;
  CGSize sizeThatFits(const CGSize& size) const override;
  void tintColorDidChange() override;
  void traitCollectionDidChange() override;

 protected:
  void stateDidChange() override;

 private:
  template <class V>
  static const V* lookup(const std::map<UIControlState, V>& map, UIControlState state);
  void updateContent();
  CGSize titleSize() const;
  CGSize imageSize() const;

  UIButtonType type_ = UIButtonType::custom;
  std::map<UIControlState, std::string> titles_;
  std::map<UIControlState, UIColorPtr> titleColors_;
  std::map<UIControlState, UIImagePtr> images_;
  std::map<UIControlState, UIImagePtr> backgroundImages_;
  mutable std::shared_ptr<UILabel> titleLabel_;
  mutable std::shared_ptr<UIImageView> imageView_;
  mutable std::shared_ptr<UIImageView> backgroundView_;
  UIEdgeInsets contentEdgeInsets_;
  bool updating_ = false;
};
