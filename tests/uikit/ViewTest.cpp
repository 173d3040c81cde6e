/*
 * Tests a UIKit-style view layer in which every view owns a layer. The tree tests check that
 * adding, inserting, moving and removing subviews keep the layer tree in step, and that geometry,
 * tags and appearance are stored on the layer. They also check that tint and dark-mode trait
 * changes reach the subviews, and that labels, image views, animations and the activity indicator
 * publish what they show as layer state. The animation cases run on ManualClockTest, so time moves
 * only through runFor and runUntilIdle, which makes completion timing exact.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/quartz/CAShapeLayer.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "tests/support/ManualClockFixture.h"

namespace {
// Counts tintColorDidChange calls, so the tint test can check how many notifications reached the
// child and not only the colour it ends with.
class TintWatcher : public UIView {
 public:
  void tintColorDidChange() override { ++changes; }
  int changes = 0;
};
}  // namespace

TEST(ViewTreeTest, TheLayerTreeMirrorsTheViewTree) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 100, 100});
  auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(),
       c = std::make_shared<UIView>();
  root->addSubview(a);
  // A layer added by hand (a pop-up balloon) stays where it was put.
  auto balloon = std::make_shared<CAShapeLayer>();
  root->layer()->addSublayer(balloon);
  root->addSubview(c);
  // The index counts subviews, not sublayers. With subviews a, c, index 1 puts b before c, so the
  // sublayers a, balloon, c become a, balloon, b, c.
  root->insertSubviewAtIndex(b, 1);
  EXPECT_EQ(root->subviews(), (std::vector<UIViewPtr>{a, b, c}));
  const auto& layers = root->layer()->sublayers();
  // Three view layers plus the balloon, which belongs to no view and so never shows up in
  // subviews().
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers[0], a->layer());
  EXPECT_EQ(layers[1], balloon);
  EXPECT_EQ(layers[2], b->layer());  // right below the view it was put before
  EXPECT_EQ(layers[3], c->layer());
  EXPECT_EQ(b->superview(), root);

  // Removal detaches both trees at once: b loses its superview and its layer loses its superlayer,
  // and root keeps only a and c.
  b->removeFromSuperview();
  EXPECT_EQ(b->superview(), nullptr);
  EXPECT_EQ(b->layer()->superlayer(), nullptr);
  EXPECT_EQ(root->subviews().size(), 2u);

  // Moving a view to another superview takes it out of the first.
  a->addSubview(c);
  // c left root when it joined a, so root keeps a alone.
  EXPECT_EQ(root->subviews(), (std::vector<UIViewPtr>{a}));
  EXPECT_EQ(c->superview(), a);
  // A view cannot become its own descendant.
  c->addSubview(root);
  // The chain is already root → a → c, so making root a subview of c is refused and root stays
  // without a superview.
  EXPECT_EQ(root->superview(), nullptr);
}

TEST(ViewTreeTest, GeometryTagsAndAppearanceGoThroughTheLayer) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 100, 100});
  auto v = std::make_shared<UIView>(CGRect{10, 20, 30, 40});
  root->addSubview(v);
  // Frame {10, 20, 30, 40} has its centre at (10 + 30/2, 20 + 40/2) = (25, 40).
  EXPECT_TRUE(v->center().isEqual({25, 40}));
  // The new centre (50, 50) moves the origin to (50 − 15, 50 − 20) = (35, 30); the size, and so
  // the bounds, stay the same.
  v->setCenter({50, 50});
  EXPECT_TRUE(v->frame().isEqual({35, 30, 30, 40}));
  EXPECT_TRUE(v->bounds().isEqual({0, 0, 30, 40}));
  v->setTag(999);
  // The search starts at root and reaches its subviews; a tag that no view carries yields nullptr.
  EXPECT_EQ(root->viewWithTag(999), v);
  EXPECT_EQ(root->viewWithTag(5), nullptr);
  v->setBackgroundColor(UIColor::redColor());
  v->setAlpha(0.5);
  v->setHidden(true);
  v->setClipsToBounds(true);
  // Each view setter lands on the layer: red becomes rgba(1, 0, 0), alpha becomes opacity, and
  // hidden and clipsToBounds become isHidden and masksToBounds.
  EXPECT_TRUE(v->layer()->backgroundColor()->isEqual(CGColor::rgba(1, 0, 0)));
  EXPECT_FLOAT_EQ(v->layer()->opacity(), 0.5f);
  EXPECT_TRUE(v->layer()->isHidden());
  EXPECT_TRUE(v->layer()->masksToBounds());
  // A null colour leaves the layer with no background colour at all, an empty optional.
  v->setBackgroundColor(nullptr);
  EXPECT_FALSE(v->layer()->backgroundColor().has_value());
}

TEST(ViewTreeTest, TintIsInheritedUntilSet) {
  auto root = std::make_shared<UIView>();
  auto child = std::make_shared<TintWatcher>();
  root->addSubview(child);
  // With no tint set anywhere in the tree, the child resolves to systemBlueColor.
  EXPECT_TRUE(child->tintColor()->isEqual(*UIColor::systemBlueColor()));
  // The count is read after addSubview, so any notification caused by joining the tree is left out
  // of the comparisons below.
  int before = child->changes;
  root->setTintColor(UIColor::redColor());
  EXPECT_TRUE(UIColorEqual(child->tintColor(), UIColor::redColor()));
  // The root's new tint reaches the child, which inherits it, with exactly one notification.
  EXPECT_EQ(child->changes, before + 1);
  child->setTintColor(UIColor::greenColor());
  // The child now has a tint of its own, so the root's change to black neither alters it nor
  // notifies it; the total of before + 2 counts only the red change and the child's own green.
  root->setTintColor(UIColor::blackColor());
  EXPECT_TRUE(UIColorEqual(child->tintColor(), UIColor::greenColor()));
  EXPECT_EQ(child->changes, before + 2);
}

TEST(ViewTreeTest, DarkAppearanceResolvesColoursAgain) {
  auto root = std::make_shared<UIView>();
  auto label = std::make_shared<UILabel>();
  label->setText("a");
  root->addSubview(label);
  // systemBackgroundColor is a dynamic colour: it resolves to white under the default traits and
  // to black under dark.
  root->setBackgroundColor(UIColor::systemBackgroundColor());
  EXPECT_TRUE(root->layer()->backgroundColor()->isEqual(CGColor::white(1)));
  UITraitCollection::setCurrentTraitCollection(
      UITraitCollection::traitCollectionWithUserInterfaceStyle(UIUserInterfaceStyle::dark));
  // The colours are resolved again when this walk runs through the tree after the current trait
  // collection has changed; the walk reaches both the root's background and the label's text
  // colour.
  root->traitCollectionDidChangeRecursively();
  EXPECT_TRUE(root->layer()->backgroundColor()->isEqual(CGColor::black()));
  EXPECT_TRUE(label->layer()->textContent()->color.isEqual(CGColor::white(1)));
  // Clearing the current trait collection brings back the default resolution, so later tests do
  // not run in dark mode.
  UITraitCollection::setCurrentTraitCollection(nullptr);
  root->traitCollectionDidChangeRecursively();
  EXPECT_TRUE(root->layer()->backgroundColor()->isEqual(CGColor::white(1)));
}

TEST(ViewTreeTest, LabelsAndImageViewsShowThroughTheirLayers) {
  auto label = std::make_shared<UILabel>(CGRect{0, 0, 10, 10});
  // A label with no text publishes no text content on its layer.
  EXPECT_FALSE(label->layer()->textContent().has_value());
  label->setText("Hi");
  label->setTextAlignment(NSTextAlignment::center);
  label->setNumberOfLines(0);
  label->setTextColor(UIColor::redColor());
  auto content = label->layer()->textContent();
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->text, "Hi");
  EXPECT_EQ(content->alignment, NSTextAlignment::center);
  EXPECT_EQ(content->numberOfLines, 0);
  // No font was set, so the layer carries the label's default point size of 17.
  EXPECT_EQ(content->font.pointSize, 17);
  EXPECT_TRUE(content->color.isEqual(CGColor::rgba(1, 0, 0)));
  label->setNumberOfLines(1);
  label->sizeToFit();
  // sizeToFit sets the frame's size to the intrinsic content size worked out for the current text
  // and line count.
  EXPECT_TRUE(label->frame().size.isEqual(label->intrinsicContentSize()));

  auto symbol = UIImage::systemImageNamed("shift");
  ASSERT_TRUE(symbol);
  auto imageView = std::make_shared<UIImageView>(symbol);
  imageView->setContentMode(UIViewContentMode::scaleAspectFit);
  imageView->setTintColor(UIColor::blueColor());
  const auto& image = imageView->layer()->imageContent();
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->image, symbol->CGImage());
  EXPECT_EQ(image->contentMode, UIViewContentMode::scaleAspectFit);
  // The system symbol is a template image, so the layer carries isTemplate together with the
  // view's tint to draw it in.
  EXPECT_TRUE(image->isTemplate);
  EXPECT_TRUE(image->tintColor->isEqual(CGColor::rgba(0, 0, 1)));
  EXPECT_TRUE(imageView->intrinsicContentSize().isEqual(symbol->size()));
  // An alwaysOriginal copy turns templating off; setImage republishes the content with isTemplate
  // false.
  auto original = symbol->imageWithRenderingMode(UIImageRenderingMode::alwaysOriginal);
  imageView->setImage(original);
  EXPECT_FALSE(imageView->layer()->imageContent()->isTemplate);
}

class AnimationTest : public ManualClockTest {};

TEST_F(AnimationTest, TheBlockAppliesAtOnceAndTheCompletionRunsAfterTheDuration) {
  auto v = std::make_shared<UIView>();
  std::vector<bool> finished;
  UIView::animateWithDuration(
      1.5, [&] { v->setAlpha(0.25); }, [&](bool f) { finished.push_back(f); });
  // Inside the block the property takes its final value at once; the layer also records an
  // "opacity" animation from the old 1.0 to 0.25 over 1.5 s.
  EXPECT_FLOAT_EQ(v->layer()->opacity(), 0.25f);
  auto anim = v->layer()->animationForKey("opacity");
  ASSERT_TRUE(anim);
  EXPECT_DOUBLE_EQ(*anim->fromValue, 1.0);
  EXPECT_DOUBLE_EQ(*anim->toValue, 0.25);
  EXPECT_DOUBLE_EQ(anim->duration, 1.5);
  // 1.49 s is just short of the duration, so no completion has run yet; 0.02 s more passes 1.5 s
  // and the completion runs once with true.
  runFor(1.49);
  EXPECT_TRUE(finished.empty());
  runFor(0.02);
  EXPECT_EQ(finished, (std::vector<bool>{true}));

  // No duration: the completion still waits for the next turn of the main queue.
  UIView::animateWithDuration(
      0, [&] { v->setAlpha(1); }, [&](bool f) { finished.push_back(f); });
  // Even with no duration the completion is not called synchronously; runUntilIdle drains the main
  // queue and only then does it run.
  EXPECT_EQ(finished.size(), 1u);
  runUntilIdle();
  EXPECT_EQ(finished.size(), 2u);

  // Outside an animation nothing is recorded.
  v->layer()->removeAllAnimations();
  v->setAlpha(0.5);
  EXPECT_FALSE(v->layer()->animationForKey("opacity"));
}

TEST_F(AnimationTest, ActivityIndicatorTurnsWhileAnimating) {
  auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::medium);
  // A new indicator starts stopped and, since hidesWhenStopped is on by default here, hidden.
  EXPECT_TRUE(spinner->isHidden());
  EXPECT_FALSE(spinner->isAnimating());
  spinner->startAnimating();
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_FALSE(spinner->isHidden());
  // One sublayer, the wheel, holds kSpokeCount spokes; the wheel carries the rotation, which
  // repeats without end (an infinite repeatCount).
  ASSERT_EQ(spinner->layer()->sublayers().size(), 1u);
  auto wheel = spinner->layer()->sublayers()[0];
  EXPECT_EQ(wheel->sublayers().size(), static_cast<size_t>(UIActivityIndicatorView::kSpokeCount));
  auto spin = wheel->animationForKey(UIActivityIndicatorView::kRotationKey);
  ASSERT_TRUE(spin);
  EXPECT_EQ(spin->keyPath, "transform.rotation");
  EXPECT_TRUE(std::isinf(spin->repeatCount));
  // Stopping removes the rotation from the wheel and hides the view again.
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());
  EXPECT_FALSE(wheel->animationForKey(UIActivityIndicatorView::kRotationKey));
  // Turning hidesWhenStopped off shows the stopped indicator at once.
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->isHidden());
}
