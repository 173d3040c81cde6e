/*
 * Loads the ViewExtensionsProbe nib from the test resources and checks what its properties set on
 * a card view, its button and its spinner. The card's layer gets corner, border, shadow and two
 * gradient sublayers. The button gets its own corner and shadow. The spinner's public fields are
 * set from the nib while it stays hidden until it animates.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/quartz/CAGradientLayer.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UINib.h"
#include "views/SpinnerCircleActivityIndicator.h"

// The Interface-Builder properties and the spinner's fields, set by a real nib.
TEST(NibExtensionsTest, ANibSetsTheExtensionPropertiesAndTheSpinnersFields) {
  Bundle bundle(std::string(KB_TEST_SOURCE_DIR) + "/resources");
  auto objects =
      UINib::nibWithNibName("ViewExtensionsProbe", bundle)->instantiateWithOwner(nullptr);
  // The nib must hold exactly one top-level object, the card.
  ASSERT_EQ(objects.size(), 1u);
  auto card = std::dynamic_pointer_cast<UIView>(objects[0]);
  ASSERT_TRUE(card);

  const auto& layer = *card->layer();
  EXPECT_DOUBLE_EQ(layer.cornerRadius(), 8);
  EXPECT_TRUE(layer.masksToBounds());
  EXPECT_DOUBLE_EQ(layer.borderWidth(), 1);
  EXPECT_TRUE(
      layer.borderColor()->isEqual(CGColor::rgba(0x0D / 255.0, 0xA0 / 255.0, 0x70 / 255.0)));
  // The drop shadow was set after the offset, which it resets.
  EXPECT_EQ(layer.shadowOffset(), (CGSize{0, 0}));
  EXPECT_FLOAT_EQ(layer.shadowOpacity(), 0.5f);
  ASSERT_TRUE(layer.shadowPath());
  int gradients = 0;
  for (const auto& l : layer.sublayers())
    gradients += std::dynamic_pointer_cast<CAGradientLayer>(l) != nullptr;
  EXPECT_EQ(gradients, 2);

  // Subview order is fixed by the nib: the button at index 0, the spinner at index 1.
  auto apply = std::dynamic_pointer_cast<UIButton>(card->subviews().at(0));
  ASSERT_TRUE(apply);
  EXPECT_DOUBLE_EQ(apply->layer()->cornerRadius(), 20);
  EXPECT_FLOAT_EQ(apply->layer()->shadowOpacity(), 1);
  EXPECT_DOUBLE_EQ(apply->layer()->shadowRadius(), 2);

  auto spinner = std::dynamic_pointer_cast<SpinnerCircleActivityIndicator>(card->subviews().at(1));
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->isHidden()) << "the spinner keeps its own hidden state";
  EXPECT_TRUE(UIColorEqual(spinner->backgroundColor(), UIColor::clearColor()));
  EXPECT_FLOAT_EQ(spinner->bgColorAlpha, 0.2f);
  EXPECT_DOUBLE_EQ(spinner->AnimationSpeed, 0.8);
  EXPECT_DOUBLE_EQ(spinner->circleWidth, 3);
  // Starting the animation is what unhides the spinner, and it leaves exactly two sublayers on its
  // layer.
  spinner->startAnimating();
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_EQ(spinner->layer()->sublayers().size(), 2u);
}
