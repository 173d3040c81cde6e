#include <gtest/gtest.h>

#include <memory>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

namespace {
// A view that answers touches up to `margin` points outside its bounds.
class WideView : public UIView {
 public:
  explicit WideView(const CGRect& frame, CGFloat margin) : UIView(frame), margin_(margin) {}
  bool pointInside(const CGPoint& p, UIEvent*) const override {
    return bounds().insetBy(-margin_, -margin_).contains(p);
  }

 private:
  CGFloat margin_;
};

struct Scene {
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect{0, 0, 390, 300});
  std::shared_ptr<UIView> panel = std::make_shared<UIView>(CGRect{10, 100, 370, 150});
  std::shared_ptr<UIView> row = std::make_shared<UIView>(CGRect{5, 20, 360, 60});
  std::shared_ptr<UIButton> button = UIButton::buttonWithType(UIButtonType::system);

  Scene() {
    window->addSubview(panel);
    panel->addSubview(row);
    button->setFrame({40, 10, 30, 40});
    button->setTitle("a", UIControlStateNormal);
    row->addSubview(button);
  }
};
}  // namespace

TEST(ConvertTest, RectsAndPointsAcrossNestedViews) {
  Scene s;
  // The button sits at 10 + 5 + 40, 100 + 20 + 10 in the window.
  EXPECT_TRUE(s.button->convertRectToView(s.button->bounds(), nullptr).isEqual({55, 130, 30, 40}));
  EXPECT_TRUE(s.button->convertRectToView(s.button->bounds(), s.window).isEqual({55, 130, 30, 40}));
  EXPECT_TRUE(s.row->convertRectToView(s.button->frame(), s.panel).isEqual({45, 30, 30, 40}));
  EXPECT_TRUE(s.panel->convertRectFromView(s.button->bounds(), s.button).isEqual({45, 30, 30, 40}));
  EXPECT_TRUE(s.button->convertPointFromView(CGPoint{55, 130}, nullptr).isEqual({0, 0}));

  // Scrolling the panel (its bounds origin) moves everything inside it.
  s.panel->setBounds({0, 15, 370, 150});
  EXPECT_TRUE(s.button->convertRectToView(s.button->bounds(), nullptr).isEqual({55, 115, 30, 40}));

  // Without a window, the root's coordinates stand for the window's.
  auto root = std::make_shared<UIView>(CGRect{100, 100, 50, 50});
  auto child = std::make_shared<UIView>(CGRect{3, 4, 5, 6});
  root->addSubview(child);
  EXPECT_TRUE(child->convertRectToView(child->bounds(), nullptr).isEqual({3, 4, 5, 6}));
  EXPECT_EQ(child->window(), nullptr);
  EXPECT_EQ(s.button->window(), s.window);
}

TEST(HitTestTest, FindsTheDeepestViewUnderThePoint) {
  Scene s;
  EXPECT_EQ(s.window->hitTest({60, 140}, nullptr), s.button);
  EXPECT_EQ(s.window->hitTest({54, 140}, nullptr), s.row);
  EXPECT_EQ(s.window->hitTest({12, 105}, nullptr), s.panel);
  EXPECT_EQ(s.window->hitTest({5, 5}, nullptr), s.window);
  EXPECT_EQ(s.window->hitTest({-1, 5}, nullptr), nullptr);
  // The title label does not take touches: the button does.
  ASSERT_TRUE(s.button->titleLabel());
  EXPECT_FALSE(s.button->titleLabel()->isUserInteractionEnabled());
}

TEST(HitTestTest, SkipsHiddenTransparentAndNonInteractiveViews) {
  struct Case {
    const char* what;
    void (*change)(UIView&);
  };
  const Case cases[] = {
      {"hidden", [](UIView& v) { v.setHidden(true); }},
      {"transparent", [](UIView& v) { v.setAlpha(0.005); }},
      {"not interactive", [](UIView& v) { v.setUserInteractionEnabled(false); }},
  };
  for (const auto& c : cases) {
    Scene s;
    c.change(*s.row);
    EXPECT_EQ(s.window->hitTest({60, 140}, nullptr), s.panel) << c.what;
  }
  Scene front;
  auto cover = std::make_shared<UIView>(CGRect{0, 0, 360, 60});
  front.row->addSubview(cover);
  EXPECT_EQ(front.window->hitTest({60, 140}, nullptr), cover) << "front-most first";
}

TEST(HitTestTest, WidenedHitAreas) {
  Scene s;
  // Every button answers 2.5 points around it (as an extension of the class would make it).
  UIButton::setPointInsideOverride([](const UIButton& b, const CGPoint& p, UIEvent*) {
    return b.bounds().insetBy(-2.5, -2.5).contains(p);
  });
  EXPECT_EQ(s.window->hitTest({53, 130}, nullptr), s.button);    // 2 left of the button
  EXPECT_EQ(s.window->hitTest({60, 171.5}, nullptr), s.button);  // 1.5 below
  EXPECT_EQ(s.window->hitTest({51, 130}, nullptr), s.row);       // 4 left: missed
  UIButton::setPointInsideOverride(nullptr);
  EXPECT_EQ(s.window->hitTest({53, 130}, nullptr), s.row);

  // A subclass widens its own area; the superview must still contain the point.
  auto wide = std::make_shared<WideView>(CGRect{100, 10, 20, 20}, 5);
  s.row->addSubview(wide);
  EXPECT_EQ(s.window->hitTest({10 + 5 + 97, 100 + 20 + 8}, nullptr), wide);
  EXPECT_EQ(s.window->hitTest({10 + 5 + 94, 100 + 20 + 8}, nullptr), s.row);
}
