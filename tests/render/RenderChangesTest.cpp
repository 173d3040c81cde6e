// Drawing only what changed: after each change to a small scene, the kept image must hold exactly
// the pixels a whole drawing gives, and only the rectangles around the change are drawn.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/quartz/CABasicAnimation.h"
#include "platform/quartz/CALayer.h"
#include "platform/quartz/CAShapeLayer.h"
#include "platform/render/Renderer.h"

namespace {

// Images are drawn at two pixels per point, so the 300 by 200 point root gives the 600 by 400
// pixel image the tests expect.
constexpr double kScale = 2;

// Makes a plain layer with the given frame and, only when one is passed, a background colour.
CALayerPtr layerAt(const CGRect& frame, std::optional<CGColor> background = std::nullopt) {
  auto l = CALayer::layer();
  l->setFrame(frame);
  l->setBackgroundColor(background);
  return l;
}

// The first differing pixel, or none.
std::string firstDifference(const RenderedImage& a, const RenderedImage& b) {
  // Rows are compared with memcmp over width times four bytes only, so any padding past a row in a
  // wider stride is ignored. Only a row that differs is walked pixel by pixel to name the first
  // differing pixel.
  if (a.width() != b.width() || a.height() != b.height()) return "the sizes differ";
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = a.data() + static_cast<std::ptrdiff_t>(y) * a.stride();
    const auto* rb = b.data() + static_cast<std::ptrdiff_t>(y) * b.stride();
    if (std::memcmp(ra, rb, static_cast<std::size_t>(a.width()) * 4) == 0) continue;
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixelAt(x, y) != b.pixelAt(x, y)) {
        std::ostringstream out;
        out << "pixel " << x << "," << y << ": " << a.pixelAt(x, y) << " against "
            << b.pixelAt(x, y);
        return out.str();
      }
    }
  }
  return "";
}

// Sums the areas of the drawn rectangles. Overlapping rectangles are each counted, so the total
// can exceed the area actually redrawn. long long keeps the sum from overflowing an int.
long long area(const std::vector<PixelRect>& rects) {
  long long sum = 0;
  for (const auto& r : rects) sum += r.area();
  return sum;
}

// A keyboard-like scene: keys with rounded corners and blurred shadows, titles, a stroked shape,
// a layer whose shadow follows its sublayers, and a clipping container with an overflowing child.
struct Scene {
  // Each member is a layer that the cases reach into and change; the constructor links them into
  // one tree under root.
  CALayerPtr root = layerAt({0, 0, 300, 200}, CGColor::white(0.9));
  std::vector<CALayerPtr> keys;
  CALayerPtr title;
  std::shared_ptr<CAShapeLayer> shape = CAShapeLayer::layer();
  // It has no background of its own, so its shadow can only come from what its sublayer draws.
  CALayerPtr shadowed = layerAt({200, 20, 60, 60});
  CALayerPtr shadowedChild = layerAt({10, 10, 30, 30}, CGColor::rgba(0.2, 0.6, 0.3));
  CALayerPtr clip = layerAt({20, 120, 80, 60}, CGColor::rgba(0.9, 0.9, 1));
  // At 50,30 and 60 by 60 inside the 80 by 60 clip, this child reaches past the clip's right and
  // bottom edges, so part of it stays cut until the clip stops masking.
  CALayerPtr overflow = layerAt({50, 30, 60, 60}, CGColor::rgba(0.8, 0.2, 0.2));

  Scene() {
    for (int i = 0; i < 4; ++i) {
      // Keys start at x 20, 60, 100 and 140 points and are each 32 wide, leaving 8 points between
      // neighbours.
      auto key = layerAt({20.0 + i * 40, 20, 32, 40}, CGColor::white(1));
      key->setCornerRadius(5);
      key->setShadowOpacity(0.4f);
      key->setShadowRadius(3);
      key->setShadowOffset({0, 1});
      root->addSublayer(key);
      keys.push_back(key);
    }
    // The title fills key 1, so its frame is in that key's coordinates.
    title = layerAt({0, 0, 32, 40});
    CALayerTextContent text;
    text.text = "a";
    text.font = FontDescription::system(18);
    text.alignment = NSTextAlignment::center;
    title->setTextContent(text);
    keys[1]->addSublayer(title);
    shape->setFrame({120, 100, 60, 60});
    shape->setPath(CGPath::withRoundedRect({5, 5, 50, 50}, 12, CALayerCornerCurve::circular));
    shape->setFillColor(std::nullopt);
    shape->setStrokeColor(CGColor::rgba(0.1, 0.2, 0.9));
    shape->setLineWidth(4);
    root->addSublayer(shape);
    shadowed->setShadowOpacity(0.6f);
    shadowed->setShadowRadius(4);
    shadowed->addSublayer(shadowedChild);
    root->addSublayer(shadowed);
    clip->setMasksToBounds(true);
    clip->setCornerRadius(8);
    clip->addSublayer(overflow);
    root->addSublayer(clip);
  }
};

// The cases run in order on one scene, and each starts from the state the one before left. So "a
// key shown again" relies on "a key hidden", and later cases see key 0 removed. After each change
// only the changed regions are drawn into kept, which must then match a fresh renderer's whole
// drawing pixel for pixel.
TEST(RenderChangesTest, EachChangeRedrawsAroundItAndGivesTheWholeDrawingsPixels) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> change;
    // At most this share of the image is drawn again.
    double maxShare;
  };
  // maxShare bounds the summed drawn area against the whole image: 0.1 allows 24000 of the 240000
  // pixels. Changes that can touch everything, such as the root's colour or a reordering, are
  // allowed the whole image.
  const std::vector<Case> cases = {
      {"nothing", [](Scene&) {}, 0},
      {"a key's colour", [](Scene& s) { s.keys[0]->setBackgroundColor(CGColor::white(0.7)); }, 0.1},
      {"a title's text",
       [](Scene& s) {
         auto text = *s.title->textContent();
         text.text = "A";
         s.title->setTextContent(text);
       },
       0.05},
      {"a key moved",
       [](Scene& s) {
         s.keys[2]->setPosition({140, 60});
       },
       0.2},
      {"a key hidden", [](Scene& s) { s.keys[3]->setHidden(true); }, 0.1},
      {"a key shown again", [](Scene& s) { s.keys[3]->setHidden(false); }, 0.1},
      {"a key removed", [](Scene& s) { s.keys[0]->removeFromSuperlayer(); }, 0.1},
      {"a pop-up added on top",
       [](Scene& s) {
         auto popUp = layerAt({50, 5, 50, 70}, CGColor::white(1));
         popUp->setShadowOpacity(0.5f);
         popUp->setShadowRadius(6);
         s.root->addSublayer(popUp);
       },
       0.2},
      {"a key raised above the others",
       [](Scene& s) { s.root->insertSublayerAtIndex(s.keys[1], 100); }, 1},
      {"a stroke shortened", [](Scene& s) { s.shape->setStrokeEnd(0.4); }, 0.15},
      {"a child under a shadow that follows it",
       [](Scene& s) {
         s.shadowedChild->setPosition({35, 30});
       },
       0.2},
      {"a clip's corners", [](Scene& s) { s.clip->setCornerRadius(20); }, 0.3},
      {"a clip let go", [](Scene& s) { s.clip->setMasksToBounds(false); }, 0.4},
      {"the root's colour", [](Scene& s) { s.root->setBackgroundColor(CGColor::white(0.8)); }, 1},
      {"a parent's opacity", [](Scene& s) { s.keys[1]->setOpacity(0.5f); }, 0.1},
  };
  Scene scene;
  Renderer renderer;
  RenderedImage kept;
  // The first call, with an empty kept image, draws everything as one rectangle of 600 by 400
  // pixels.
  std::vector<PixelRect> first = renderer.renderChanges(*scene.root, kScale, 0, kept);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], (PixelRect{0, 0, 600, 400}));
  const double whole = 600.0 * 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(scene);
    std::vector<PixelRect> drawn = renderer.renderChanges(*scene.root, kScale, 0, kept);
    EXPECT_LE(area(drawn), c.maxShare * whole);
    // With a share of zero, zero-sized rectangles would still pass the area check, so an unchanged
    // scene must also return no rectangles at all.
    if (c.maxShare == 0) {
      EXPECT_TRUE(drawn.empty());
    }
    // The reference comes from a separate renderer, so nothing kept from earlier frames takes part
    // in it.
    EXPECT_EQ(firstDifference(kept, Renderer().renderLayer(*scene.root, kScale, 0)), "");
  }
}

TEST(RenderChangesTest, ARunningAnimationIsRedrawnEachFrameUntilItEnds) {
  Scene scene;
  auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation");
  spin->byValue = 6.283185f;
  spin->duration = 1.2;
  spin->beginTime = 1;
  spin->repeatCount = 2;
  scene.keys[2]->addAnimation(spin, "spin");
  Renderer renderer;
  RenderedImage kept;
  // The first frame, at time 1, draws everything and is left unchecked.
  renderer.renderChanges(*scene.root, kScale, 1, kept);
  for (double t : {1.1, 1.35, 2.0, 3.3, 3.5, 3.6}) {
    SCOPED_TRACE(t);
    std::vector<PixelRect> drawn = renderer.renderChanges(*scene.root, kScale, t, kept);
    // Running, or ended since the last frame: redrawn; ended before it: left alone.
    EXPECT_EQ(drawn.empty(), t > 3.5);
    // The turning key sweeps a circle about its centre, which stays under a fifth of the image.
    EXPECT_LT(area(drawn), 0.2 * 600 * 400);
    EXPECT_EQ(firstDifference(kept, Renderer().renderLayer(*scene.root, kScale, t)), "");
  }
}

// Each of these resets what the renderer keeps: a new root size, a new scale, invalidate() and a
// different target image. Each brings back one rectangle covering the whole image at the current
// pixel size.
TEST(RenderChangesTest, ANewSizeScaleOrInvalidateDrawsEverything) {
  Scene scene;
  Renderer renderer;
  RenderedImage kept;
  renderer.renderChanges(*scene.root, kScale, 0, kept);
  scene.root->setBounds({0, 0, 320, 200});
  // 320 by 200 points at scale 2 become 640 by 400 pixels.
  EXPECT_EQ(renderer.renderChanges(*scene.root, kScale, 0, kept),
            (std::vector<PixelRect>{{0, 0, 640, 400}}));
  EXPECT_EQ(renderer.renderChanges(*scene.root, 1, 0, kept),
            (std::vector<PixelRect>{{0, 0, 320, 200}}));
  // With the same scale and no change since the full redraw, nothing is drawn.
  EXPECT_TRUE(renderer.renderChanges(*scene.root, 1, 0, kept).empty());
  renderer.invalidate();
  EXPECT_EQ(renderer.renderChanges(*scene.root, 1, 0, kept),
            (std::vector<PixelRect>{{0, 0, 320, 200}}));
  // Drawn into another image, the renderer starts again there.
  RenderedImage other;
  EXPECT_EQ(renderer.renderChanges(*scene.root, 1, 0, other),
            (std::vector<PixelRect>{{0, 0, 320, 200}}));
}

// Sixty 10 by 10 rectangles on a 10 by 6 grid 100 pixels apart, plus one overlapping the first,
// are merged into at most 24. Each given rectangle must lie wholly inside some merged one, which
// an intersection equal to the rectangle shows.
TEST(RenderChangesTest, MergedRectanglesCoverEveryOneGivenAndFewerWhenMany) {
  std::vector<PixelRect> rects;
  for (int i = 0; i < 60; ++i) rects.push_back({(i % 10) * 100, (i / 10) * 100, 10, 10});
  rects.push_back({5, 5, 10, 10});  // overlaps the first
  std::vector<PixelRect> merged = mergePixelRects(rects, 24);
  EXPECT_LE(merged.size(), 24u);
  // Returns a message only when the images differ: the sizes, or the first pixel that differs.
  for (const PixelRect& r : rects) {
    bool covered = false;
    for (const PixelRect& m : merged) covered = covered || m.intersection(r) == r;
    EXPECT_TRUE(covered) << r;
  }
  // Far apart rectangles stay apart.
  EXPECT_EQ(mergePixelRects({{0, 0, 10, 10}, {500, 500, 10, 10}}).size(), 2u);
  // The empty rectangle is dropped, and the two overlapping ones, spanning x 0 to 15, become their
  // union.
  EXPECT_EQ(mergePixelRects({{0, 0, 10, 10}, {}, {5, 0, 10, 10}}),
            (std::vector<PixelRect>{{0, 0, 15, 10}}));
}

}  // namespace
