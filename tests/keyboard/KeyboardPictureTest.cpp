#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/render/Renderer.h"
#include "tests/keyboard/KeyboardTestSupport.h"

namespace {
class KeyboardPictureTest : public KeyboardTest {};

RGBA rgbaOf(const UIColorPtr& color) {
  const CGColor c = color->cgColor();
  auto byte = [](double v) { return static_cast<std::uint8_t>(v * 255 + 0.5); };
  return {byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)};
}
bool near(const RGBA& a, const RGBA& b) {
  auto d = [](int x, int y) { return std::abs(x - y) <= 3; };
  return d(a.r, b.r) && d(a.g, b.g) && d(a.b, b.b) && d(a.a, b.a);
}
}  // namespace

// The three layouts' rows at a width of 390, with the balloon over "q" and over "g", drawn by
// the renderer and kept as an artefact to look at.
TEST_F(KeyboardPictureTest, LettersNumbersAndSymbolsWithPopUps) {
  struct Panel {
    KeyboardState layout;
    bool shift;
    std::string popUpOver;
  };
  const Panel panels[] = {{KeyboardState::letters, false, "q"},
                          {KeyboardState::letters, true, "G"},
                          {KeyboardState::numeric, false, ""},
                          {KeyboardState::symbols, false, ""}};
  constexpr CGFloat kGap = 6;
  auto sheet = std::make_shared<UIView>(
      CGRect{0, 0, TestKeyboard::kWidth, 4 * TestKeyboard::kHeight + 3 * kGap});
  sheet->setBackgroundColor(UIColor::whiteColor());

  std::vector<std::shared_ptr<TestKeyboard>> keyboards;
  std::vector<CGPoint> balloonProbes;
  for (size_t i = 0; i < 4; ++i) {
    const Panel& p = panels[i];
    auto k = TestKeyboard::make(/*showSelectKeyboardsButton=*/false);
    k->mainView->setBackgroundColor(UIColor::colorNamed("main-bg-color"));
    k->viewModel->isShiftKeyEnabled = p.shift;
    k->reloadKeys(p.layout);
    if (!p.popUpOver.empty()) {
      auto key = k->key(p.popUpOver);
      ASSERT_TRUE(key) << p.popUpOver;
      // Fresh view models hold the press back, so the balloon is still up when drawn.
      k->touchDown(key);
      loop().runOnce();
      ASSERT_EQ(popUpLabels(*k->mainView).size(), 1u);
      const CGRect f = key->convertRectToView(key->bounds(), k->mainView);
      // Inside the balloon, a little above the key.
      balloonProbes.push_back(
          {f.midX(),
           f.minY() - 0.7 * f.height() + static_cast<CGFloat>(i) * (TestKeyboard::kHeight + kGap)});
    }
    keyboards.push_back(k);
  }
  for (size_t i = 0; i < keyboards.size(); ++i) {
    auto main = keyboards[i]->mainView;
    main->removeFromSuperview();
    sheet->addSubview(main);
    main->setFrame({0, static_cast<CGFloat>(i) * (TestKeyboard::kHeight + kGap),
                    TestKeyboard::kWidth, TestKeyboard::kHeight});
  }
  sheet->layoutIfNeeded();

  Renderer renderer;
  RenderedImage image = renderer.renderLayer(*sheet->layer(), 2.0);
  ASSERT_FALSE(image.isEmpty());
  const std::string path = std::string(KB_ARTIFACTS_DIR) + "/keyboard-layouts.png";
  ASSERT_TRUE(image.writePNG(path));
  EXPECT_GT(std::filesystem::file_size(path), 10000u);

  const RGBA keyColor = rgbaOf(UIColor::colorNamed("key-bg-color"));
  const RGBA background = rgbaOf(UIColor::colorNamed("main-bg-color"));
  for (const CGPoint& probe : balloonProbes)
    EXPECT_TRUE(near(image.pixelAtPoint(probe), keyColor)) << "balloon at " << probe;
  // Between the top rows and the top edge there is only the background, away from balloons.
  EXPECT_TRUE(near(image.pixelAtPoint({300, 10}), background));
  // A key face in the numbers layout.
  auto five = keyboards[2]->key("5");
  const CGRect f = five->convertRectToView(five->bounds(), sheet);
  EXPECT_TRUE(near(image.pixelAtPoint({f.minX() + 3, f.minY() + 3}), keyColor));
}
