/*
 * Tests the key pop-up balloon that the keyboard view model draws above a pressed key. They cover
 * the geometry fields it computes, the balloon path in its centre, left and right forms, the label
 * and layer it puts into the main view, which titles count as edge keys, and when touches show or
 * remove it. Most cases place a key with exampleKey or take a laid-out key, then call showKeyPopUp
 * and check the result. Looped cases then call removeKeyPopUp and remove the key, so the next case
 * starts with no balloon left behind. Pop-ups are counted through popUpLabels and popUpLayerCount
 * on the main view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/uikit/UIFont.h"
#include "tests/keyboard/KeyboardTestSupport.h"

namespace {
// Absolute tolerance for geometry values such as 8.112, which come out of floating-point products
// and would fail an exact comparison.
constexpr double kTolerance = 1e-9;

class KeyPopUpTest : public KeyboardTest {
 protected:
  // A key at (10, 60, 33.8, 46) of the main view.
  UIButtonPtr exampleKey(TestKeyboard& k, const std::string& title) {
    auto key = UIButton::buttonWithType(UIButtonType::system);
    key->setFrame({10, 60, 33.8, 46});
    key->setTitle(title, UIControlStateNormal);
    key->setTag(KeyType::character);
    k.mainView->addSubview(key);
    return key;
  }
  // Returns null unless exactly one pop-up label is present, so ASSERT_TRUE on the result also
  // proves that no stale balloon from an earlier case is still shown.
  std::shared_ptr<UILabel> shownLabel(const TestKeyboard& k) {
    auto labels = popUpLabels(*k.mainView);
    return labels.size() == 1 ? std::dynamic_pointer_cast<UILabel>(labels[0]) : nullptr;
  }
  // The message string names the point being checked, so a failure says which step or control
  // point is off.
  static void expectPoint(const CGPoint& p, double x, double y, const std::string& what) {
    EXPECT_NEAR(p.x, x, 1e-9) << what;
    EXPECT_NEAR(p.y, y, 1e-9) << what;
  }
};
}  // namespace

TEST_F(KeyPopUpTest, GeometryOfTheExampleKey) {
  struct Case {
    std::string title;
    double m;        // widthMultiplier
    double reachMW;  // m w
  };
  // reachMW is widthMultiplier times the key width: 0.24 × 33.8 = 8.112 for the middle key w, and
  // 0.48 × 33.8 = 16.224 for the edge keys q and p, which reach twice as far sideways.
  const Case cases[] = {{"w", 0.24, 8.112}, {"q", 0.48, 16.224}, {"p", 0.48, 16.224}};
  auto k = TestKeyboard::make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto key = exampleKey(*k, c.title);
    k->viewModel->showKeyPopUp(key, c.title);
    auto& vm = *k->viewModel;
    // horizStart is the key's left edge x = 10, and vertStart is its bottom, 60 + 46 = 106.
    EXPECT_NEAR(vm.horizStart, 10, kTolerance);
    EXPECT_NEAR(vm.vertStart, 106, kTolerance);
    EXPECT_NEAR(vm.maxHeight, 8.25, kTolerance);
    EXPECT_NEAR(vm.heightBeforeTopCurves, 23.2, kTolerance);
    EXPECT_NEAR(vm.maxHeightCurveControl, 14, kTolerance);
    EXPECT_NEAR(vm.minHeightCurveControl, 105.77, kTolerance);
    EXPECT_DOUBLE_EQ(vm.maxHeightMultiplier, 2.125);
    EXPECT_DOUBLE_EQ(vm.maxWidthCurveControl, 0);
    EXPECT_DOUBLE_EQ(vm.widthMultiplier, c.m);
    EXPECT_NEAR(vm.widthMultiplier * 33.8, c.reachMW, 1e-9);
    // The balloon is removed before the key so each case starts from an empty main view.
    vm.removeKeyPopUp();
    key->removeFromSuperview();
  }
}

TEST_F(KeyPopUpTest, TheThreeBalloons) {
  auto k = TestKeyboard::make();
  using E = CGPathElementType;
  struct Step {
    E type;
    CGPoint end;
  };
  // The centre form g bulges 8.112 each way: 10 − 8.112 = 1.888 and 43.8 + 8.112 = 51.912. q
  // bulges only right, to 43.8 + 16.224 = 60.024. p bulges only left, to 10 − 16.224 = −6.224,
  // past the view's left edge. The bottom corners start 2.535 inside the key edges, at 12.535 and
  // 41.265.
  struct Case {
    std::string title;
    std::vector<Step> steps;
  };
  // End points of each step for the key (10, 60, 33.8, 46): B = 106, T = 8.25, HB = 23.2.
  const Case cases[] = {
      {"g",
       {{E::moveToPoint, {12.535, 106}},
        {E::addCurveToPoint, {10, 102.55}},
        {E::addLineToPoint, {10, 66.9}},
        {E::addCurveToPoint, {1.888, 50.8}},
        {E::addLineToPoint, {1.888, 23.2}},
        {E::addCurveToPoint, {12.535, 8.25}},
        {E::addLineToPoint, {41.265, 8.25}},
        {E::addCurveToPoint, {51.912, 23.2}},
        {E::addLineToPoint, {51.912, 50.8}},
        {E::addCurveToPoint, {43.8, 66.9}},
        {E::addLineToPoint, {43.8, 102.55}},
        {E::addCurveToPoint, {41.265, 106}},
        {E::closeSubpath, {}}}},
      {"q",
       {{E::moveToPoint, {12.535, 106}},
        {E::addCurveToPoint, {10, 102.55}},
        {E::addLineToPoint, {10, 23.2}},
        {E::addCurveToPoint, {21.83, 8.25}},
        {E::addLineToPoint, {49.4784, 8.25}},
        {E::addCurveToPoint, {60.024, 26.68}},
        {E::addLineToPoint, {60.024, 46.2}},
        {E::addCurveToPoint, {43.8, 83}},
        {E::addLineToPoint, {43.8, 102.55}},
        {E::addCurveToPoint, {41.265, 106}},
        {E::closeSubpath, {}}}},
      {"p",
       {{E::moveToPoint, {12.535, 106}},
        {E::addCurveToPoint, {10, 102.55}},
        {E::addLineToPoint, {10, 83}},
        {E::addCurveToPoint, {-6.224, 46.2}},
        {E::addLineToPoint, {-6.224, 23.2}},
        {E::addCurveToPoint, {4.3216, 8.25}},
        {E::addLineToPoint, {26.9, 8.25}},
        {E::addCurveToPoint, {43.8, 23.2}},
        {E::addLineToPoint, {43.8, 102.55}},
        {E::addCurveToPoint, {41.265, 106}},
        {E::closeSubpath, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto key = exampleKey(*k, c.title);
    k->viewModel->showKeyPopUp(key, c.title);
    const auto& layer = k->viewModel->keyPopLayer;
    ASSERT_TRUE(layer->path());
    const auto& elements = layer->path()->elements();
    // The element count is asserted before indexing so a shorter path cannot read past the end of
    // steps.
    ASSERT_EQ(elements.size(), c.steps.size());
    for (size_t i = 0; i < elements.size(); ++i) {
      EXPECT_EQ(elements[i].type, c.steps[i].type) << "step " << i + 1;
      // closeSubpath has no end point, so endPoint() is empty and only its type is compared.
      if (auto end = elements[i].endPoint())
        expectPoint(*end, c.steps[i].end.x, c.steps[i].end.y, "step " + std::to_string(i + 1));
    }
    k->viewModel->removeKeyPopUp();
    key->removeFromSuperview();
  }
  // One control point pair, to pin their order: the center form's step 4 curves out of
  // (10, 64.6) towards (1.888, 57.7).
  auto key = exampleKey(*k, "g");
  k->viewModel->showKeyPopUp(key, "g");
  // Index 3 is the fourth element, and points[0] and points[1] are its first and second control
  // points.
  const auto& step4 = k->viewModel->keyPopLayer->path()->elements()[3];
  expectPoint(step4.points[0], 10, 64.6, "control 1");
  expectPoint(step4.points[1], 1.888, 57.7, "control 2");
}

TEST_F(KeyPopUpTest, BalloonAndLabel) {
  struct Case {
    CGFloat screenWidth;
    double centreY;
  };
  // The label centre is the key's middle, 60 + 23 = 83, lifted by 50 to 33 for screens up to 450
  // points wide; at 451 it is 83 − 34 = 49, so the lift changes between 450 and 451.
  const Case cases[] = {{390, 33}, {450, 33}, {451, 49}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenWidth);
    auto k = TestKeyboard::make(true, c.screenWidth);
    auto key = exampleKey(*k, "w");
    k->viewModel->showKeyPopUp(key, "w");
    auto layer = k->viewModel->keyPopLayer;
    EXPECT_EQ(layer->name(), "popupLayer");
    EXPECT_EQ(popUpLayerCount(*k->mainView), 1u) << "shown in the main view";
    const CGColor keyColor = UIColor::colorNamed("key-bg-color")->cgColor();
    EXPECT_EQ(layer->fillColor(), keyColor);
    EXPECT_EQ(layer->strokeColor(), keyColor);
    EXPECT_DOUBLE_EQ(layer->lineWidth(), 0);
    // The opacity animation runs from 1 to 1 over 0.5 s, so the balloon stays fully opaque while
    // it is attached.
    auto opacity = layer->animationForKey("opacity");
    ASSERT_TRUE(opacity);
    EXPECT_EQ(opacity->fromValue, 1.0);
    EXPECT_EQ(opacity->toValue, 1.0);
    EXPECT_DOUBLE_EQ(opacity->duration, 0.5);

    auto label = shownLabel(*k);
    ASSERT_TRUE(label);
    EXPECT_EQ(label, k->viewModel->keyPopChar);
    EXPECT_EQ(label->text(), "w");
    EXPECT_EQ(label->tag(), 999);
    EXPECT_TRUE(UIColorEqual(label->textColor(), UIColor::colorNamed("key-title-color")));
    EXPECT_DOUBLE_EQ(label->font()->pointSize(), 26);
    EXPECT_DOUBLE_EQ(label->font()->weight(), UIFontWeightMedium);
    EXPECT_EQ(label->textAlignment(), NSTextAlignment::center);
    EXPECT_NEAR(label->bounds().size.width, 33.8, kTolerance);
    EXPECT_NEAR(label->bounds().size.height, 46, kTolerance);
    // 26.9 is the key's middle, 10 + 33.8 / 2.
    EXPECT_NEAR(label->center().x, 26.9, kTolerance);
    EXPECT_NEAR(label->center().y, c.centreY, kTolerance);
    // The label lies above the balloon, and both above everything else in the main view.
    auto holder = layer->superlayer();
    ASSERT_TRUE(holder);
    EXPECT_EQ(label->layer()->superlayer(), holder);
    const auto& inHolder = holder->sublayers();
    // std::find gives each layer's position among its siblings; an earlier position is drawn
    // below, so the balloon must come before the label.
    EXPECT_LT(std::find(inHolder.begin(), inHolder.end(), layer),
              std::find(inHolder.begin(), inHolder.end(), label->layer()));
    EXPECT_EQ(holder->superlayer(), k->mainView->layer());
    // The shared holder must be the main view layer's last sublayer, which puts the pop-up in
    // front of every key.
    EXPECT_EQ(k->mainView->layer()->sublayers().back(), holder);
  }
}

TEST_F(KeyPopUpTest, EdgeKeys) {
  struct Case {
    std::string title;
    KeyboardViewModelImp::PopUpPosition position;
  };
  using P = KeyboardViewModelImp::PopUpPosition;
  // The first and last keys of the top rows are edge keys: q, 1, -, [ and _ are left, and p, 0, ",
  // = and · are right. Uppercase Q and P, the row-1 ends a and l, the middle key g and the empty
  // title are all centre, so only these exact titles count.
  const Case cases[] = {{"q", P::left},   {"1", P::left},       {"-", P::left},   {"[", P::left},
                        {"_", P::left},   {"p", P::right},      {"0", P::right},  {"\"", P::right},
                        {"=", P::right},  {"\u00B7", P::right}, {"Q", P::center}, {"P", P::center},
                        {"a", P::center}, {"l", P::center},     {"g", P::center}, {"", P::center}};
  for (const Case& c : cases)
    EXPECT_EQ(KeyboardViewModelImp::popUpPosition(c.title), c.position) << c.title;
}

TEST_F(KeyPopUpTest, ShownAtTouchDownAndKeptUntilTheFingerLifts) {
  auto k = TestKeyboard::make();
  runFor(1.0);
  auto g = k->key("g");
  k->touchDown(g);
  auto label = shownLabel(*k);
  ASSERT_TRUE(label) << "shown at once, so the next frame drawn shows it";
  EXPECT_EQ(label->text(), "g");
  EXPECT_EQ(popUpLayerCount(*k->mainView), 1u);
  // Over the key as laid out: centred on it, lifted by 50 points.
  const CGRect frame = g->convertRectToView(g->bounds(), k->mainView);
  EXPECT_NEAR(label->center().x, frame.midX(), 1e-9);
  EXPECT_NEAR(label->center().y, frame.midY() - 50, 1e-9);
  // The key is handled while the finger stays down; the balloon stays with the finger.
  runFor(0.6);
  EXPECT_EQ(k->document->whats(), std::vector<std::string>{"insert g"});
  EXPECT_TRUE(shownLabel(*k));
  EXPECT_EQ(popUpLayerCount(*k->mainView), 1u);
  // Only lifting the finger takes the balloon down: both label and layer are gone at once, without
  // running the loop.
  k->touchUp(g);
  EXPECT_TRUE(popUpLabels(*k->mainView).empty());
  EXPECT_EQ(popUpLayerCount(*k->mainView), 0u);
}

TEST_F(KeyPopUpTest, ASecondCharacterTouchReplacesTheFirstBalloonAtOnce) {
  auto k = TestKeyboard::make();
  // The second argument is the touch id, so q and w are pressed by two separate fingers.
  k->touchDown(k->key("q"), 0);
  ASSERT_TRUE(shownLabel(*k));
  EXPECT_EQ(shownLabel(*k)->text(), "q");
  runFor(0.01);
  k->touchDown(k->key("w"), 1);
  ASSERT_TRUE(shownLabel(*k)) << "only the second balloon is up";
  EXPECT_EQ(shownLabel(*k)->text(), "w");
  EXPECT_EQ(popUpLayerCount(*k->mainView), 1u);
  // The first finger lifts: the second key's balloon stays.
  k->touchUp(k->key("q"), 0);
  ASSERT_TRUE(shownLabel(*k));
  EXPECT_EQ(shownLabel(*k)->text(), "w");
  k->touchUp(k->key("w"), 1);
  EXPECT_TRUE(popUpLabels(*k->mainView).empty());
  // Both keys were inserted in the order they were touched, even though the second balloon
  // replaced the first.
  runFor(0.2);
  EXPECT_EQ(k->document->whats(), (std::vector<std::string>{"insert q", "insert w"}));
}

TEST_F(KeyPopUpTest, ACancelledTouchTakesItsBalloonDown) {
  auto k = TestKeyboard::make();
  auto key = k->key("q");
  k->touchDown(key);
  ASSERT_TRUE(shownLabel(*k));
  // Cancelling touch 0 on the window must remove the balloon exactly as a lift would.
  k->window->touchCancelled(0);
  EXPECT_TRUE(popUpLabels(*k->mainView).empty());
  EXPECT_EQ(popUpLayerCount(*k->mainView), 0u);
}

TEST_F(KeyPopUpTest, TheLetterSitsInTheWidePartOfAnEdgeBalloon) {
  auto k = TestKeyboard::make();
  struct Case {
    std::string title;
    double centreX;  // of the key (10, 60, 33.8, 46)
  };
  // The label sits at the middle of the widened side. For q that is (10 + 60.024) / 2 = 35.012 =
  // 10 + 1.48 × 16.9; for p it is (−6.224 + 43.8) / 2 = 18.788; for the middle key g it is the key
  // centre, 26.9.
  const Case cases[] = {{"q", 10 + 1.48 * 33.8 / 2}, {"p", 10 + 0.52 * 33.8 / 2}, {"g", 26.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto key = exampleKey(*k, c.title);
    k->viewModel->showKeyPopUp(key, c.title);
    auto label = shownLabel(*k);
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->center().x, c.centreX, 1e-9);
    k->viewModel->removeKeyPopUp();
    key->removeFromSuperview();
  }
}

TEST_F(KeyPopUpTest, ABalloonNearTheTopIsMadeLowerToStayInside) {
  auto k = TestKeyboard::make();
  // A key 46 high whose bottom lies 92 below the top: a full balloon would rise to -5.75.
  auto key = UIButton::buttonWithType(UIButtonType::system);
  key->setFrame({10, 46, 33.8, 46});
  key->setTitle("t", UIControlStateNormal);
  key->setTag(KeyType::character);
  k->mainView->addSubview(key);
  k->viewModel->showKeyPopUp(key, "t");
  // The path's bounding box must start at or below y = 0 while its bottom stays on the key's
  // bottom edge at 92; a full-height balloon would start at 92 − 97.75 = −5.75.
  const CGRect box = k->viewModel->keyPopLayer->path()->boundingBox();
  EXPECT_GE(box.minY(), 0);
  EXPECT_NEAR(box.maxY(), 92, 1e-6) << "the key's bottom stays";
  auto label = shownLabel(*k);
  ASSERT_TRUE(label);
  // The label may stick out above the view by at most a quarter of its own height.
  EXPECT_GE(label->frame().minY(), -label->frame().height() / 4);
  // The label must stay in the upper half of the shortened balloon.
  EXPECT_LT(label->center().y, box.minY() + 0.5 * (92 - box.minY()));
}

TEST_F(KeyPopUpTest, NonCharacterKeysShowNone) {
  auto k = TestKeyboard::make(/*showSelectKeyboardsButton=*/false);
  runFor(1.0);
  for (long tag : {KeyType::shift, KeyType::delete_, KeyType::space, KeyType::return_,
                   KeyType::numeric, KeyType::emoji, KeyType::selectKeyboard}) {
    SCOPED_TRACE(tag);
    auto key = k->keyWithTag(tag);
    ASSERT_TRUE(key);
    k->touchDown(key);
    // One loop pass gives any deferred show a chance to happen before checking that nothing was
    // shown.
    loop().runOnce();
    EXPECT_TRUE(popUpLabels(*k->mainView).empty());
    EXPECT_EQ(popUpLayerCount(*k->mainView), 0u);
    k->touchUp(key);
    runFor(0.1);
    // The numeric key switches the layout, so letters are reloaded to keep the remaining keys
    // findable.
    if (tag == KeyType::numeric) k->reloadKeys(KeyboardState::letters);
  }
}

TEST_F(KeyPopUpTest, WithoutAMainViewNothingIsShownButTheViewsAreSet) {
  auto k = TestKeyboard::make();
  // With the main view reference dropped, showKeyPopUp still builds and fills both views but
  // attaches neither; removeKeyPopUp must then cope with views that have no parent.
  k->viewModel->mainViewRef.reset();
  auto key = k->key("g");
  k->viewModel->showKeyPopUp(key, "g");
  ASSERT_TRUE(k->viewModel->keyPopChar);
  ASSERT_TRUE(k->viewModel->keyPopLayer);
  EXPECT_EQ(k->viewModel->keyPopLayer->name(), "popupLayer");
  EXPECT_EQ(k->viewModel->keyPopChar->text(), "g");
  EXPECT_FALSE(k->viewModel->keyPopChar->superview());
  EXPECT_FALSE(k->viewModel->keyPopLayer->superlayer());
  EXPECT_TRUE(popUpLabels(*k->mainView).empty());
  k->viewModel->removeKeyPopUp();  // nothing to remove from
}

TEST_F(KeyPopUpTest, ANewBalloonReplacesTheLastAndRemovalTakesThePopUpOnly) {
  auto k = TestKeyboard::make();
  k->viewModel->showKeyPopUp(k->key("a"), "a");
  // Put on top of the first balloon: the next balloon still rises above it.
  auto other = std::make_shared<UILabel>();
  k->mainView->addSubview(other);
  auto otherLayer = CALayer::layer();
  otherLayer->setName("another");
  k->mainView->layer()->addSublayer(otherLayer);
  // The unrelated label and layer were added after the first balloon and now lie above it; the
  // second show must still end with its own holder as the main layer's last sublayer.
  k->viewModel->showKeyPopUp(k->key("s"), "s");
  ASSERT_EQ(popUpLabels(*k->mainView).size(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(popUpLabels(*k->mainView)[0])->text(), "s");
  EXPECT_EQ(popUpLayerCount(*k->mainView), 1u);
  EXPECT_EQ(k->mainView->layer()->sublayers().back(), k->viewModel->keyPopLayer->superlayer());
  k->viewModel->removeKeyPopUp();
  EXPECT_TRUE(popUpLabels(*k->mainView).empty());
  EXPECT_EQ(popUpLayerCount(*k->mainView), 0u);
  // Removal takes down only the pop-up: the unrelated views keep their parent and stay visible.
  EXPECT_EQ(other->superview(), k->mainView);
  EXPECT_FALSE(other->isHidden());
  EXPECT_EQ(otherLayer->superlayer(), k->mainView->layer());
  EXPECT_FALSE(otherLayer->isHidden());
}
