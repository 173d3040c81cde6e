/*
 * Draws layer trees with Renderer and checks the colours at chosen points of the resulting images.
 * The checks cover corners, shadows, text, glyphs, gradients, shapes, opacity, clipping, rasters
 * and SVG. One scene built by makeScene is rendered once per suite at scale 3 into a static image,
 * and every RenderSceneTest reads it through at(), which takes points rather than pixels.
 * Animation tests advance a manual clock or pass explicit times. The remaining tests cover anchor
 * points, crisp shadows, shadow paths, text, frame-buffer reuse, how SVG files are opened and how
 * bad input is skipped; some images are written as PNG files for inspection.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "platform/quartz/CABasicAnimation.h"
#include "platform/quartz/CAGradientLayer.h"
#include "platform/quartz/CALayer.h"
#include "platform/quartz/CAShapeLayer.h"
#include "platform/render/Renderer.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr double kPi = std::numbers::pi;
// This background becomes byte 235 in the checks, and points far from any layer must match it
// exactly.
const CGColor kBackground = CGColor::white(0.92);
const CGColor kButton = CGColor::rgba(0.20, 0.45, 0.95);
const CGColor kTint = CGColor::rgba(0.90, 0.10, 0.20);
const CGColor kRed = CGColor::rgba(1, 0, 0);
const CGColor kGreen = CGColor::rgba(0.1, 0.7, 0.2);
const CGColor kBlue = CGColor::rgba(0, 0, 1);
const CGColor kPurple = CGColor::rgba(0.5, 0.1, 0.8);

// Turns a colour's 0 to 1 components into bytes, rounding to the nearest, so 0.5 becomes 128 and
// 0.46 becomes 117.
RGBA rgba(const CGColor& c) {
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  return {byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)};
}

// The largest difference over the four channels, so a tolerance of 2 lets each channel be off by
// at most 2.
int distance(const RGBA& a, const RGBA& b) {
  return std::max(
      {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// Integer mean of red, green and blue, ignoring alpha; white gives 255.
int brightness(const RGBA& c) {
  return (c.r + c.g + c.b) / 3;
}

// How far a pixel is from grey (0 for any shade of grey).
int colourfulness(const RGBA& c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

CALayerPtr layerAt(const CGRect& frame, std::optional<CGColor> background = std::nullopt) {
  auto l = CALayer::layer();
  l->setFrame(frame);
  l->setBackgroundColor(background);
  return l;
}

std::string artefact(const std::string& name) {
  // KB_ARTIFACTS_DIR must be defined by the build for this to compile.
  return std::string(KB_ARTIFACTS_DIR) + "/" + name;
}

// Sets only the image and leaves every other content field at its default.
CALayerImageContent imageContent(CGImageRef image) {
  CALayerImageContent c;
  c.image = std::move(image);
  return c;
}

// A 2x2 raster: red, green / blue, white.
CGImageRef quadrants() {
  std::vector<std::uint8_t> px(16);
  std::uint32_t words[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
  // The four 32-bit words are copied in native byte order into the 16 bytes the raster is built
  // from, two pixels per row.
  std::memcpy(px.data(), words, sizeof words);
  return CGImage::raster(2, 2, 8, px);
}

const char* kDiscSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
    "<circle cx='12' cy='12' r='10' fill='black'/></svg>";
const char* kOrangeSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
    "<rect width='10' height='10' fill='#ff8000'/></svg>";

// The scene: a shadowed button with a title, a tinted symbol, an emoji, a gradient, a half-drawn
// ring, a hidden layer, group opacity, a clipped bordered box and three kinds of image.
CALayerPtr makeScene() {
  // The root is 320 by 290 points. Each part sits in its own region, so the point checks can tell
  // the parts apart.
  auto root = layerAt({0, 0, 320, 290}, kBackground);
  root->setName("root");

  // The button ends at y 64, with a shadow offset 4 below and blurred by 4;
  // ShadowFallsBelowTheButton samples just under that edge.
  auto button = layerAt({20, 20, 120, 44}, kButton);
  button->setCornerRadius(12);
  button->setCornerCurve(CALayerCornerCurve::continuous);
  button->setShadowColor(CGColor::black());
  button->setShadowOpacity(0.5);
  button->setShadowRadius(4);
  button->setShadowOffset({0, 4});
  CALayerTextContent title;
  title.text = "Send";
  title.font = FontDescription::system(17, UIFontWeightSemibold);
  title.color = CGColor::white(1);
  title.alignment = NSTextAlignment::center;
  button->setTextContent(title);
  root->addSublayer(button);

  auto symbol = layerAt({160, 20, 44, 44});
  CALayerImageContent heart;
  heart.image = CGImage::glyph(FontDescription{"Material Icons", 40}, "\uE87D");  // favorite
  heart.contentMode = UIViewContentMode::center;
  // As a template only the glyph's shape is kept and it is filled with the tint, which is checked
  // at 182,40.
  heart.isTemplate = true;
  heart.tintColor = kTint;
  symbol->setImageContent(heart);
  root->addSublayer(symbol);

  auto emoji = layerAt({220, 20, 44, 44});
  CALayerTextContent smile;
  smile.text = "\U0001F600";
  smile.font = FontDescription::system(32);
  smile.alignment = NSTextAlignment::center;
  emoji->setTextContent(smile);
  root->addSublayer(emoji);

  // An emoji as a glyph image keeps its colours.
  auto emojiImage = layerAt({270, 20, 44, 44});
  emojiImage->setImageContent(
      imageContent(CGImage::glyph(FontDescription::system(30), "\U0001F680")));  // rocket
  root->addSublayer(emojiImage);

  auto gradient = CAGradientLayer::layer();
  gradient->setFrame({20, 100, 80, 100});
  gradient->setColors({kRed, kBlue});
  root->addSublayer(gradient);

  auto ring = CAShapeLayer::layer();
  ring->setFrame({120, 100, 80, 80});
  CGPath circle;
  // A full circle of radius 30 starting at the top; with strokeEnd 0.5 only its first half is
  // stroked, which the checks find on the right.
  circle.addArc({40, 40}, 30, -kPi / 2, 3 * kPi / 2, true);
  ring->setPath(circle);
  ring->setFillColor(std::nullopt);
  ring->setStrokeColor(kGreen);
  ring->setLineWidth(8);
  ring->setStrokeEnd(0.5);
  root->addSublayer(ring);

  auto hidden = layerAt({220, 100, 60, 40}, CGColor::rgba(1, 0, 1));
  // Hidden magenta must not show at 250,120.
  hidden->setHidden(true);
  root->addSublayer(hidden);

  // Half-transparent as a group: where the red child covers its black parent only the child
  // shows, at half strength.
  auto faded = layerAt({220, 160, 60, 40}, CGColor::black());
  // With the group at 0.5, black over the 0.92 background gives 0.46. The red child, blended with
  // its parent as one group, gives 0.96 red and 0.46 green and blue.
  faded->setOpacity(0.5);
  faded->addSublayer(layerAt({30, 0, 30, 40}, kRed));
  root->addSublayer(faded);

  auto box = layerAt({20, 215, 80, 30}, CGColor::white(1));
  box->setCornerRadius(8);
  // The green sublayer is far larger than the box, so masking to the rounded bounds decides where
  // it shows, and the 3-point red border is drawn above it.
  box->setMasksToBounds(true);
  box->setBorderColor(kRed);
  box->setBorderWidth(3);
  box->addSublayer(layerAt({-20, -20, 200, 200}, kGreen));
  root->addSublayer(box);

  auto raster = layerAt({120, 215, 32, 32});
  raster->setImageContent(imageContent(quadrants()));
  root->addSublayer(raster);

  auto disc = layerAt({170, 215, 32, 32});
  // The fields after the image are the content mode, the template flag and the tint, so the black
  // disc is fitted to the layer and drawn in purple.
  disc->setImageContent(CALayerImageContent{CGImage::svgData(kDiscSvg, {24, 24}),
                                            UIViewContentMode::scaleAspectFit, true, kPurple});
  root->addSublayer(disc);

  auto orange = layerAt({220, 215, 32, 32});
  // Not a template, so the SVG keeps its own orange.
  orange->setImageContent(imageContent(CGImage::svgData(kOrangeSvg, {10, 10})));
  root->addSublayer(orange);
  return root;
}

class RenderSceneTest : public ::testing::Test {
 protected:
  // Runs once before the suite's tests; the scene, drawn at scale 3, is kept for all of them and
  // written out as render_scene.png.
  static void SetUpTestSuite() {
    scene_ = new RenderedImage(Renderer().renderLayer(*makeScene(), 3));
    EXPECT_TRUE(scene_->writePNG(artefact("render_scene.png")));
  }
  static void TearDownTestSuite() {
    delete scene_;
    scene_ = nullptr;
  }
  // Reads by point, so at this scale one point spans three pixels.
  static RGBA at(CGFloat x, CGFloat y) { return scene_->pixelAtPoint({x, y}); }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite; every test in the suite reads the
  // same image.
  static RenderedImage* scene_;
};
RenderedImage* RenderSceneTest::scene_ = nullptr;

TEST_F(RenderSceneTest, ImageCoversTheRootAtTheScale) {
  // 320 by 290 points at scale 3 give 960 by 870 pixels, and the stride holds at least four bytes
  // per pixel of width.
  EXPECT_EQ(scene_->width(), 960);
  EXPECT_EQ(scene_->height(), 870);
  EXPECT_GE(scene_->stride(), 960 * 4);
  EXPECT_NE(scene_->data(), nullptr);
  EXPECT_TRUE(std::filesystem::file_size(artefact("render_scene.png")) > 1000);
}

TEST_F(RenderSceneTest, ColoursAtChosenPoints) {
  struct Case {
    const char* what;
    CGPoint at;
    CGColor expected;
    int tolerance;
  };
  // Tolerances are wider at points near antialiased edges and blends, and zero at points well away
  // from anything drawn. Half-point coordinates such as 100.5 and 21.5 sample just inside an edge.
  const Case cases[] = {
      {"button inside", {30, 30}, kButton, 2},
      {"button near its bottom", {80, 62}, kButton, 2},
      {"background outside the button's rounded corner", {21, 21}, kBackground, 8},
      {"background far from everything", {310, 10}, kBackground, 0},
      {"tint inside the symbol", {182, 40}, kTint, 4},
      {"gradient top", {60, 100.5}, kRed, 6},
      {"gradient bottom", {60, 199.5}, kBlue, 6},
      {"ring drawn on the right (first half, clockwise from the top)", {190, 140}, kGreen, 3},
      {"ring not drawn on the left", {130, 140}, kBackground, 0},
      {"hidden layer not drawn", {250, 120}, kBackground, 0},
      {"parent at half opacity", {230, 180}, CGColor::white(0.46), 2},
      {"child at half opacity, as a group", {270, 180}, CGColor::rgba(0.96, 0.46, 0.46), 2},
      {"clipped sublayer inside", {60, 230}, kGreen, 2},
      {"clipped sublayer cut at the bounds", {105, 230}, kBackground, 0},
      {"border over the sublayer", {21.5, 230}, kRed, 2},
      {"border follows the rounded corner", {20.5, 215.5}, kBackground, 8},
      {"raster top left", {128, 223}, CGColor::rgba(1, 0, 0), 6},
      {"raster top right", {144, 223}, CGColor::rgba(0, 1, 0), 6},
      {"raster bottom left", {128, 239}, CGColor::rgba(0, 0, 1), 6},
      {"raster bottom right", {144, 239}, CGColor::white(1), 6},
      {"template SVG in its tint", {186, 231}, kPurple, 2},
      {"template SVG outside its shape", {171, 216}, kBackground, 0},
      {"SVG in its own colours", {236, 231}, CGColor::rgba(1, 0.5, 0), 2},
  };
  // Each miss names the case, the point and both colours.
  for (const auto& c : cases) {
    RGBA got = at(c.at.x, c.at.y);
    EXPECT_LE(distance(got, rgba(c.expected)), c.tolerance)
        << c.what << " at " << c.at << ": got " << got << ", expected " << rgba(c.expected);
  }
}

TEST_F(RenderSceneTest, ShadowFallsBelowTheButton) {
  // 235 for the 0.92 background; 66 lies in the dark shadow, 72 is lighter and 90 is untouched.
  int background = brightness(rgba(kBackground));
  EXPECT_LT(brightness(at(80, 66)), background - 40);
  // It fades with the distance and is gone well away from the button.
  EXPECT_LT(brightness(at(80, 66)), brightness(at(80, 72)));
  EXPECT_LT(brightness(at(80, 72)), background);
  EXPECT_EQ(brightness(at(80, 90)), background);
}

TEST_F(RenderSceneTest, TitleAndEmojiAreDrawn) {
  // White strokes of the title in the middle of the button.
  int whitest = 0, colourful = 0;
  // Steps of a third of a point visit each pixel once at scale 3; the brightest pixel in the
  // button's middle can only come from the white title.
  for (CGFloat y = 30; y < 54; y += 1.0 / 3)
    for (CGFloat x = 50; x < 110; x += 1.0 / 3) whitest = std::max(whitest, brightness(at(x, y)));
  // The emoji is drawn in colour, not as a grey silhouette.
  for (CGFloat y = 26; y < 58; y += 1.0 / 3)
    for (CGFloat x = 226; x < 258; x += 1.0 / 3)
      colourful = std::max(colourful, colourfulness(at(x, y)));
  // The rocket glyph image must keep its colours too, unlike the tinted template symbol.
  int glyphColourful = 0;
  for (CGFloat y = 20; y < 64; y += 1.0 / 3)
    for (CGFloat x = 270; x < 314; x += 1.0 / 3)
      glyphColourful = std::max(glyphColourful, colourfulness(at(x, y)));
  EXPECT_GT(whitest, 240);
  EXPECT_GT(glyphColourful, 120);
  EXPECT_GT(colourful, 120);
  // The emoji's middle point on its own must not be grey.
  EXPECT_GT(colourfulness(at(242, 42)), 0) << "the emoji's middle is " << at(242, 42);
}

// Animations, on the manual clock.
class RenderAnimationTest : public ManualClockTest {
 protected:
  // A new renderer for each test; calls without a time draw at the manual clock's current time,
  // which only runFor moves.
  Renderer renderer_;
};

TEST_F(RenderAnimationTest, RotationTurnsTheLayerBetweenTwoTimes) {
  auto root = layerAt({0, 0, 100, 100}, CGColor::white(1));
  auto bar = layerAt({10, 45, 80, 10}, CGColor::black());
  root->addSublayer(bar);
  // One full turn every 1.2 seconds, repeated without end, so 0.3 seconds is 90 degrees and 0.45
  // is 135.
  auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation");
  spin->byValue = 6.283185f;
  spin->duration = 1.2;
  spin->repeatCount = std::numeric_limits<float>::infinity();
  bar->addAnimation(spin, "rotationAnimation");

  RenderedImage before = renderer_.renderLayer(*root, 2);
  runFor(0.3);  // a quarter turn, clockwise on screen
  RenderedImage quarter = renderer_.renderLayer(*root, 2);
  runFor(0.15);  // three eighths
  RenderedImage later = renderer_.renderLayer(*root, 2);
  EXPECT_TRUE(before.writePNG(artefact("render_rotation_0.png")));
  EXPECT_TRUE(quarter.writePNG(artefact("render_rotation_1.png")));

  const RGBA black{0, 0, 0, 255}, white{255, 255, 255, 255};
  // The flat bar spans x 10 to 90 at y 45 to 55, so 85,50 is on it and 50,85 is not. After a
  // quarter turn about its centre these swap, and 50,15 is covered too.
  EXPECT_EQ(before.pixelAtPoint({85, 50}), black);
  EXPECT_EQ(before.pixelAtPoint({50, 85}), white);
  EXPECT_EQ(quarter.pixelAtPoint({85, 50}), white);
  EXPECT_EQ(quarter.pixelAtPoint({50, 85}), black);
  EXPECT_EQ(quarter.pixelAtPoint({50, 15}), black);
  // At 135 degrees the bar runs from the top right to the bottom left.
  EXPECT_EQ(later.pixelAtPoint({75, 25}), black);
  EXPECT_EQ(later.pixelAtPoint({25, 75}), black);
  EXPECT_EQ(later.pixelAtPoint({75, 75}), white);
  // The model is untouched: without the animation the bar lies flat again.
  bar->removeAllAnimations();
  EXPECT_EQ(renderer_.renderLayer(*root, 2).pixelAtPoint({85, 50}), black);
}

// Each render passes an explicit time after start, so the order of the cases does not matter.
TEST_F(RenderAnimationTest, OpacityAndStrokeAnimationsApplyAtTheClocksTime) {
  auto root = layerAt({0, 0, 100, 50}, CGColor::white(1));
  auto square = layerAt({0, 0, 50, 50}, CGColor::black());
  auto fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->fromValue = 1;
  fade->toValue = 0;
  fade->duration = 1;
  square->addAnimation(fade, "fade");
  root->addSublayer(square);

  auto line = CAShapeLayer::layer();
  line->setFrame({50, 0, 50, 50});
  CGPath path;
  path.moveTo({0, 25});
  path.lineTo({50, 25});
  line->setPath(path);
  line->setStrokeColor(CGColor::black());
  line->setLineWidth(10);
  auto grow = CABasicAnimation::animationWithKeyPath("strokeEnd");
  grow->fromValue = 0;
  grow->toValue = 1;
  grow->duration = 1;
  line->addAnimation(grow, "grow");
  root->addSublayer(line);

  struct Case {
    CFTimeInterval after;
    int squareGrey;  // brightness of the fading square
    bool lineAt30;   // whether the growing line reaches 30 % of its length
  };
  // At 0.5 the square's opacity is 0.5, black over white giving brightness 128, and at 0.25 it is
  // 0.75, giving 64. At 2 both animations are over and the model values, opacity 1 and a full
  // stroke, show again. Point 65,25 lies 15 of the line's 50 points along, so it is reached once
  // strokeEnd passes 0.3.
  const Case cases[] = {{0, 0, false}, {0.5, 128, true}, {0.25, 64, false}, {2, 0, true}};
  CFTimeInterval start = CACurrentMediaTime();
  for (const auto& c : cases) {
    RenderedImage img = renderer_.renderLayer(*root, 1, start + c.after);
    EXPECT_NEAR(brightness(img.pixelAtPoint({25, 25})), c.squareGrey, 2) << "at " << c.after;
    EXPECT_EQ(img.pixelAtPoint({65, 25}) == (RGBA{0, 0, 0, 255}), c.lineAt30) << "at " << c.after;
  }
}

TEST(RenderTest, ARotatedLayerTurnsAboutItsAnchorPoint) {
  auto root = layerAt({0, 0, 100, 100}, CGColor::white(1));
  auto bar = layerAt({10, 45, 80, 10}, CGColor::black());
  // Turned a quarter about its centre 50,50, the bar becomes vertical: 50,85 is black and 85,50
  // white.
  bar->setTransform(CGAffineTransform::rotation(kPi / 2));
  root->addSublayer(bar);
  // Anchored at its left end instead of its centre, the bar hangs down from there.
  auto hanging = layerAt({0, 0, 40, 4}, CGColor::rgba(1, 0, 0));
  // Anchor 0,0.5 puts the position at the middle of the left end, so the 40-point bar hangs from
  // 10,10 down to y 50, leaving 30,10 white where it would lie unturned.
  hanging->setAnchorPoint({0, 0.5});
  hanging->setPosition({10, 10});
  hanging->setTransform(CGAffineTransform::rotation(kPi / 2));
  root->addSublayer(hanging);
  RenderedImage img = Renderer().renderLayer(*root, 2, 0);
  EXPECT_EQ(img.pixelAtPoint({50, 85}), (RGBA{0, 0, 0, 255}));
  EXPECT_EQ(img.pixelAtPoint({85, 50}), (RGBA{255, 255, 255, 255}));
  EXPECT_EQ(img.pixelAtPoint({10, 40}), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(img.pixelAtPoint({30, 10}), (RGBA{255, 255, 255, 255}));
}

TEST(RenderTest, CrispShadowIsAnOffsetCopyOfTheShape) {
  // The key style: a hard shadow one point below, no blur.
  auto root = layerAt({0, 0, 60, 40}, CGColor::white(1));
  auto key = layerAt({10, 10, 40, 20}, CGColor::white(1));
  key->setCornerRadius(4);
  key->setCornerCurve(CALayerCornerCurve::continuous);
  // Black at 0.25 alpha over white gives 191, 255 times 0.75 rounded. The key spans y 10 to 30 and
  // its shadow 11 to 31, so only the point row just below the key is grey.
  key->setShadowColor(CGColor::black().withAlpha(0.25));
  key->setShadowOpacity(1);
  key->setShadowRadius(0);
  key->setShadowOffset({0, 1});
  root->addSublayer(key);
  // Without a background the shadow follows what the layer draws, here a shape.
  auto mark = CAShapeLayer::layer();
  mark->setFrame({0, 0, 60, 40});
  // The path covers x and y 2 to 6 in black; its shadow, moved 2 to the right, covers x 4 to 8, so
  // x 7 is black and x 9 white.
  mark->setPath(CGPath::withRect({2, 2, 4, 4}));
  mark->setShadowOpacity(1);
  mark->setShadowRadius(0);
  mark->setShadowOffset({2, 0});
  root->addSublayer(mark);
  RenderedImage img = Renderer().renderLayer(*root, 2, 0);
  EXPECT_EQ(img.pixelAtPoint({30, 29.5}), (RGBA{255, 255, 255, 255}));
  EXPECT_EQ(img.pixelAtPoint({30, 30.5}), (RGBA{191, 191, 191, 255}));
  EXPECT_EQ(img.pixelAtPoint({30, 31.5}), (RGBA{255, 255, 255, 255}));
  EXPECT_EQ(img.pixelAtPoint({4, 4}), (RGBA{0, 0, 0, 255}));
  EXPECT_EQ(img.pixelAtPoint({7, 4}), (RGBA{0, 0, 0, 255}));
  EXPECT_EQ(img.pixelAtPoint({9, 4}), (RGBA{255, 255, 255, 255}));
}

TEST(RenderTest, ShadowPathShapesTheShadowAndMasksToBoundsClipsIt) {
  auto root = layerAt({0, 0, 100, 60}, CGColor::white(1));
  auto free = layerAt({10, 10, 30, 30}, CGColor::white(1));
  free->setShadowOpacity(1);
  free->setShadowRadius(0);
  free->setShadowOffset({0, 0});
  // The shadow path starts 5 points left of the layer, so without clipping the shadow shows black
  // at x 7, left of the layer's edge at 10.
  free->setShadowPath(CGPath::withRect({-5, 0, 40, 30}));  // wider than the layer
  root->addSublayer(free);
  auto clipped = layerAt({60, 10, 30, 30}, CGColor::white(1));
  clipped->setShadowOpacity(1);
  clipped->setShadowRadius(0);
  clipped->setShadowOffset({0, 0});
  clipped->setShadowPath(CGPath::withRect({-5, 0, 40, 30}));
  // Here masksToBounds also clips the shadow, so the part left of x 60 stays white.
  clipped->setMasksToBounds(true);
  root->addSublayer(clipped);
  RenderedImage img = Renderer().renderLayer(*root, 1, 0);
  EXPECT_EQ(img.pixelAtPoint({7, 20}), (RGBA{0, 0, 0, 255}));
  EXPECT_EQ(img.pixelAtPoint({57, 20}), (RGBA{255, 255, 255, 255}));
}

TEST(RenderTest, TextFollowsAlignmentAndTruncates) {
  auto root = layerAt({0, 0, 200, 30}, CGColor::white(1));
  CALayerTextContent text;
  text.text = "Hi";
  text.font = FontDescription::system(20, UIFontWeightBold);
  auto left = layerAt({0, 0, 200, 30});
  text.alignment = NSTextAlignment::left;
  left->setTextContent(text);
  auto right = layerAt({0, 0, 200, 30});
  text.alignment = NSTextAlignment::right;
  text.color = CGColor::rgba(1, 0, 0);
  right->setTextContent(text);
  root->addSublayer(left);
  root->addSublayer(right);
  RenderedImage img = Renderer().renderLayer(*root, 2, 0);
  // Minimum green channel over a strip: the black left title and the red right title both have
  // green near zero, while white stays at 255.
  auto darkest = [&](CGFloat x0, CGFloat x1) {
    int d = 255;
    for (CGFloat y = 0; y < 30; y += 0.5)
      for (CGFloat x = x0; x < x1; x += 0.5) d = std::min<int>(d, img.pixelAtPoint({x, y}).g);
    return d;
  };
  EXPECT_LT(darkest(0, 30), 50);
  EXPECT_LT(darkest(170, 200), 50);
  // Nothing is drawn between the two short titles.
  EXPECT_EQ(darkest(40, 160), 255);

  // A long line truncated at the tail stays inside its bounds.
  auto narrow = layerAt({0, 0, 60, 30}, CGColor::white(1));
  text.text = "A very long title that does not fit";
  text.alignment = NSTextAlignment::left;
  narrow->setTextContent(text);
  auto wide = layerAt({0, 0, 200, 30}, CGColor::white(1));
  wide->addSublayer(narrow);
  RenderedImage cut = Renderer().renderLayer(*wide, 2, 0);
  EXPECT_TRUE(cut.writePNG(artefact("render_truncated.png")));
  // The narrow layer is 60 points wide; every pixel to its right must stay white, and ASSERT stops
  // at the first stray one.
  for (CGFloat y = 0; y < 30; y += 0.5)
    for (CGFloat x = 60; x < 200; x += 0.5)
      ASSERT_EQ(cut.pixelAtPoint({x, y}), (RGBA{255, 255, 255, 255})) << x << "," << y;
}

TEST(RenderTest, ReusesTheFrameBufferForWindows) {
  Renderer renderer;
  auto root = layerAt({0, 0, 40, 30}, CGColor::rgba(0, 0, 1));
  RenderedImage frame;
  renderer.renderLayer(*root, 2, 0, frame);
  const std::uint8_t* pixels = frame.data();
  ASSERT_NE(pixels, nullptr);
  // 40 by 30 points at scale 2 give 80 by 60 pixels, so 79,59 is the last pixel.
  EXPECT_EQ(frame.pixelAt(79, 59), (RGBA{0, 0, 255, 255}));
  // The same size draws into the same pixels, cleared first.
  root->setBackgroundColor(CGColor::rgba(0, 1, 0, 0.5));
  // Same size, so the same buffer is used; it is cleared first, so the half-transparent green is
  // not blended over the old blue, and alpha 0.5 rounds to 128.
  renderer.renderLayer(*root, 2, 0, frame);
  EXPECT_EQ(frame.data(), pixels);
  EXPECT_EQ(frame.pixelAt(0, 0), (RGBA{0, 255, 0, 128}));
  // Cairo's ARGB32: one native-endian word per pixel, alpha in the top byte.
  std::uint32_t word;
  std::memcpy(&word, pixels, 4);
  EXPECT_EQ(word >> 24, 128u);
  // A new size gets a new buffer.
  root->setBounds({0, 0, 50, 30});
  renderer.renderLayer(*root, 2, 0, frame);
  EXPECT_EQ(frame.width(), 100);
  // 50 by 30 points at scale 2 give a 100-pixel width, and the new buffer gets the same
  // half-transparent green.
  EXPECT_EQ(frame.pixelAt(99, 0), (RGBA{0, 255, 0, 128}));
}

// An SVG file is read again when it is first drawn, as any resource is: opened without waiting,
// only when it is a regular file, and within the image bound. A FIFO put in its place (which
// would hold the drawing at its open), a folder or a file past the bound is told, naming the
// file, and not drawn; the rest is.
TEST(RenderTest, AnSvgFileIsReadWithoutWaitingOnlyFromARegularFileWithinABound) {
  // why is a part of the expected error message; a null why means the file must be drawn and
  // nothing printed.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* why;  // none: drawn
  };
  const Case cases[] = {
      {"plainFile", [](const std::filesystem::path& p) { std::ofstream(p) << kOrangeSvg; },
       nullptr},
      {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "it is not a regular file (a FIFO)"},
      {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
       "it is a directory"},
      {"pastTheBound",
       [](const std::filesystem::path& p) {
         std::string svg = kOrangeSvg;
         // A 16 MiB comment put before the rect pushes the file past the bound while it stays
         // well-formed SVG.
         svg.insert(svg.find("<rect"), "<!--" + std::string(16 << 20, ' ') + "-->");
         std::ofstream(p) << svg;
       },
       "it is larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir("kb-render-svg-");
    const auto path = dir.path() / "orange.svg";
    c.make(path);
    // An ASSERT failing inside make only returns from the lambda, so the fatal failure is checked
    // here before the case goes on.
    ASSERT_FALSE(HasFatalFailure());
    auto root = layerAt({0, 0, 20, 20}, CGColor::white(1));
    auto image = layerAt({0, 0, 10, 10});
    image->setImageContent(imageContent(CGImage::svgFile(path.string(), {10, 10})));
    root->addSublayer(image);
    // A red square at 15,15 that must be drawn in every case, whatever becomes of the SVG.
    root->addSublayer(layerAt({15, 15, 5, 5}, CGColor::rgba(1, 0, 0)));
    Renderer renderer;
    RenderedImage frame;
    ::testing::internal::CaptureStderr();
    // inTime is false when the drawing was held at the file's open.
    const bool inTime =
        endsWithoutWaitingOnFifo(path, [&] { frame = renderer.renderLayer(*root, 1, 0); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(inTime) << "held at the open of the file";
    EXPECT_EQ(frame.pixelAt(17, 17), (RGBA{255, 0, 0, 255})) << "the rest is drawn";
    if (!c.why) {
      // The SVG's #ff8000 reads back as 255,128,0.
      EXPECT_EQ(frame.pixelAt(5, 5), (RGBA{255, 128, 0, 255}));
      EXPECT_EQ(err, "");
      continue;
    }
    EXPECT_EQ(frame.pixelAt(5, 5), (RGBA{255, 255, 255, 255}));
    // The message must name the file's path and the reason given in the case.
    EXPECT_NE(err.find("cannot read " + path.string() + ": " + c.why), std::string::npos) << err;
  }
}

TEST(RenderTest, BadInputIsToldAndDrawsWhatItCan) {
  Renderer renderer;
  auto root = layerAt({0, 0, 20, 20}, CGColor::white(1));
  // Scale 0 or NaN gives an empty image instead of a drawing.
  EXPECT_TRUE(renderer.renderLayer(*root, 0, 0).isEmpty());
  EXPECT_TRUE(renderer.renderLayer(*root, std::nan(""), 0).isEmpty());
  // Writing an empty image fails, and so does writing into a folder that does not exist.
  EXPECT_FALSE(RenderedImage().writePNG(artefact("never.png")));
  EXPECT_FALSE(renderer.renderLayer(*root, 1, 0).writePNG("/nonexistent-dir/x/render.png"));

  // A broken layer, a broken SVG and a singular transform are skipped; the rest is drawn.
  auto broken = layerAt({0, 0, 10, 10}, CGColor::black());
  broken->setPosition({std::nan(""), 0});
  root->addSublayer(broken);
  auto badSvg = layerAt({0, 0, 20, 20});
  badSvg->setImageContent(imageContent(CGImage::svgData("<svg", {20, 20})));
  root->addSublayer(badSvg);
  auto missing = layerAt({0, 0, 20, 20});
  missing->setImageContent(imageContent(CGImage::svgFile("/nonexistent.svg", {20, 20})));
  root->addSublayer(missing);
  auto flat = layerAt({0, 0, 20, 20}, CGColor::black());
  flat->setTransform(CGAffineTransform::scale(0, 1));
  root->addSublayer(flat);
  auto nanShape = CAShapeLayer::layer();
  nanShape->setFrame({0, 0, 20, 20});
  CGPath nanPath;
  nanPath.moveTo({std::nan(""), 1});
  nanPath.lineTo({1e300, -1e300});
  nanPath.lineTo({5, std::numeric_limits<double>::infinity()});
  nanShape->setPath(nanPath);
  nanShape->setStrokeColor(CGColor::black());
  nanShape->setStrokeEnd(0.5);
  nanShape->setShadowOpacity(1);
  nanShape->setShadowPath(nanPath);
  root->addSublayer(nanShape);
  auto dot = layerAt({15, 15, 5, 5}, CGColor::rgba(1, 0, 0));
  root->addSublayer(dot);
  // Drawn twice, so the frame after the failing resources have been tried once must give the same
  // pixels.
  for (int i = 0; i < 2; ++i) {
    RenderedImage img = renderer.renderLayer(*root, 1, 0);
    EXPECT_EQ(img.pixelAt(5, 5), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(img.pixelAt(17, 17), (RGBA{255, 0, 0, 255}));
  }
  // An image asked for at this size comes back empty.
  EXPECT_EQ(RenderedImage(100000, 10, 1).isEmpty(), true);
}

}  // namespace
