/*
 * Checks text measurement and drawing through TextLayout: sizes grow with text and font, repeat
 * exactly on another thread, wrap, truncate and honour line limits, and are cached by every input
 * that affects them, counted through layoutsMade and cleared by forgetMeasuredSizes. It also
 * checks font weights against Pango weights, vertical placement for labels and text views, emoji
 * measurement against glyph images, and that centred bold text drawn into a cairo surface stays
 * clear of its margins. Most tests share one 17 point system font.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/quartz/CGImage.h"
#include "platform/quartz/TextLayout.h"

namespace {

const FontDescription kBody = FontDescription::system(17);

TEST(TextLayoutTest, WidthGrowsWithTextAndFontSize) {
  CGSize a = TextLayout::measure("Hello", kBody);
  CGSize b = TextLayout::measure("Hello, world", kBody);
  CGSize big = TextLayout::measure("Hello", FontDescription::system(34));
  EXPECT_GT(a.width, 20);
  EXPECT_GT(a.height, 17);
  EXPECT_GT(b.width, a.width);
  // More words on one line add width, not height.
  EXPECT_EQ(b.height, a.height);
  // Doubling the point size roughly doubles both dimensions; 1.8 leaves slack for metrics that do
  // not scale exactly.
  EXPECT_GT(big.width, a.width * 1.8);
  EXPECT_GT(big.height, a.height * 1.8);
}

TEST(TextLayoutTest, MeasuringIsExactlyRepeatableAcrossThreads) {
  // A width of 120 with 0 lines lets the text wrap to as many lines as it needs.
  CGSize first = TextLayout::measure("The quick brown fox", kBody, 120, 0);
  CGSize again = TextLayout::measure("The quick brown fox", kBody, 120, 0);
  CGSize other;
  std::thread t([&] { other = TextLayout::measure("The quick brown fox", kBody, 120, 0); });
  t.join();
  // EXPECT_EQ demands identical sizes, so a measurement on another thread must come out exactly
  // the same.
  EXPECT_EQ(first, again);
  EXPECT_EQ(first, other);
}

// A size is kept by all it depends on: the same text again is not laid out, and a change of
// any of them is measured anew, to the size it has when laid out afresh.
TEST(TextLayoutTest, EachTextIsLaidOutOnceToBeMeasured) {
  // Clearing first keeps sizes cached by earlier tests from turning the first measure into a
  // lookup.
  TextLayout::forgetMeasuredSizes();
  const std::string text = "A text measured once, then only looked up";
  auto content = [&] {
    CALayerTextContent c;
    c.text = text;
    c.font = kBody;
    c.numberOfLines = 0;
    c.lineBreakMode = NSLineBreakMode::byWordWrapping;
    return c;
  };
  const CGSize first = TextLayout::measure(content(), 120.0);
  // layoutsMade is a running count, so only differences between readings are compared.
  auto layouts = TextLayout::layoutsMade();
  EXPECT_EQ(TextLayout::measure(content(), 120.0), first);
  EXPECT_EQ(TextLayout::layoutsMade(), layouts) << "the same text again";

  struct Change {
    const char* what;
    std::function<void(CALayerTextContent&)> apply;
    // Most changes keep width 120; the two width cases override it, nullopt for no width.
    std::optional<CGFloat> width = 120.0;
  };
  const std::vector<Change> changes = {
      {"the text", [](CALayerTextContent& c) { c.text += "!"; }},
      {"the font's size", [](CALayerTextContent& c) { c.font.pointSize = 18; }},
      {"the font's weight", [](CALayerTextContent& c) { c.font.weight = UIFontWeightBold; }},
      {"the font's family", [](CALayerTextContent& c) { c.font.family = kEmojiFontFamily; }},
      {"italic", [](CALayerTextContent& c) { c.font.italic = true; }},
      {"the width", [](CALayerTextContent&) {}, 80.0},
      {"no width", [](CALayerTextContent&) {}, std::nullopt},
      {"the lines", [](CALayerTextContent& c) { c.numberOfLines = 1; }},
      {"the line breaks",
       [](CALayerTextContent& c) { c.lineBreakMode = NSLineBreakMode::byCharWrapping; }},
      {"justified", [](CALayerTextContent& c) { c.alignment = NSTextAlignment::justified; }},
      {"the language", [](CALayerTextContent& c) { c.language = "ta"; }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    // Each change starts from the unchanged content, so exactly one input differs from the cached
    // entry.
    CALayerTextContent changed = content();
    change.apply(changed);
    layouts = TextLayout::layoutsMade();
    const CGSize measured = TextLayout::measure(changed, change.width);
    // Exactly one new layout shows the cached size was not reused.
    EXPECT_EQ(TextLayout::layoutsMade() - layouts, 1u);
    // The cached size must equal that of a layout built directly, which happens after the count is
    // read.
    EXPECT_EQ(measured, TextLayout(changed, change.width).size());
  }
  // A width that a single unwrapped line does not use is no change.
  CALayerTextContent line = content();
  line.numberOfLines = 1;
  line.lineBreakMode = NSLineBreakMode::byClipping;
  // This first measure fills the entry that the lookup at 70 has to reuse.
  TextLayout::measure(line, 50.0);
  layouts = TextLayout::layoutsMade();
  TextLayout::measure(line, 70.0);
  EXPECT_EQ(TextLayout::layoutsMade(), layouts);

  // Forgotten (the fonts or the locale changed), every size is measured again.
  TextLayout::forgetMeasuredSizes();
  layouts = TextLayout::layoutsMade();
  // The size rebuilt after forgetting equals the one measured before.
  EXPECT_EQ(TextLayout::measure(content(), 120.0), first);
  EXPECT_EQ(TextLayout::layoutsMade() - layouts, 1u);
}

TEST(TextLayoutTest, WeightsMapToPangoWeights) {
  struct Case {
    CGFloat weight;
    int pango;
  };
  // Out-of-range weights clamp to 100 and 900, and an in-between weight such as 0.115 lands
  // between steps, at 450.
  const Case cases[] = {
      {UIFontWeightUltraLight, 100},
      {UIFontWeightThin, 200},
      {UIFontWeightLight, 300},
      {UIFontWeightRegular, 400},
      {UIFontWeightMedium, 500},
      {UIFontWeightSemibold, 600},
      {UIFontWeightBold, 700},
      {UIFontWeightHeavy, 800},
      {UIFontWeightBlack, 900},
      {-1, 100},
      {1, 900},
      {0.115, 450},
  };
  for (const auto& c : cases) EXPECT_EQ(TextLayout::pangoWeight(c.weight), c.pango) << c.weight;
  // A bolder weight really selects a wider face.
  EXPECT_GT(TextLayout::measure("Wide words", FontDescription::system(17, UIFontWeightBlack)).width,
            TextLayout::measure("Wide words", FontDescription::system(17, UIFontWeightThin)).width);
}

TEST(TextLayoutTest, WrapsAtTheWidthAndHonoursTheLineLimit) {
  const std::string text = "one two three four five six seven eight nine ten";
  // Without a width this is one line, whose height is the single-line height used below.
  CGSize single = TextLayout::measure(text, kBody);
  CGSize wrapped = TextLayout::measure(text, kBody, 100, 0);
  CGSize twoLines = TextLayout::measure(text, kBody, 100, 2);
  EXPECT_LE(wrapped.width, 100);
  // At width 100 the ten words need at least three lines.
  EXPECT_GT(wrapped.height, 2.5 * single.height);
  // A limit of two lines caps the height at two single lines, within a point.
  EXPECT_NEAR(twoLines.height, 2 * single.height, 1.0);
  // A one-line label truncates instead of wrapping.
  CGSize truncated = TextLayout::measure(text, kBody, 100, 1, NSLineBreakMode::byTruncatingTail);
  EXPECT_LE(truncated.width, 100);
  EXPECT_DOUBLE_EQ(truncated.height, single.height);
}

TEST(TextLayoutTest, EmptyTextHasNoSizeAndEmojiHaveSome) {
  // Empty text measures as a zero size, not as one empty line.
  EXPECT_EQ(TextLayout::measure("", kBody), CGSize{});
  CGSize emoji = TextLayout::measure("\xF0\x9F\x98\x80", kBody);  // grinning face
  EXPECT_GT(emoji.width, 10);
  auto glyph = CGImage::glyph(kBody, "\xF0\x9F\x98\x80");
  ASSERT_TRUE(glyph);
  // The emoji glyph image must be exactly as large as the measured emoji.
  EXPECT_EQ(glyph->size(), emoji);
}

TEST(TextLayoutTest, LabelCentresVerticallyAndTextViewStartsAtTop) {
  CALayerTextContent label;
  label.text = "Hi";
  label.font = kBody;
  label.alignment = NSTextAlignment::center;
  CGRect bounds{0, 0, 200, 100};
  TextLayout centred = TextLayout::forBounds(label, bounds);
  CGPoint o = centred.origin(bounds);
  // Default vertical alignment centres the text: the gap above is half the unused height.
  EXPECT_NEAR(o.y, (100 - centred.size().height) / 2, 1e-9);

  CALayerTextContent textView = label;
  textView.verticalAlignment = CALayerTextVerticalAlignment::top;
  textView.insets = {8, 5, 8, 5};
  textView.contentOffset = {0, 30};
  textView.numberOfLines = 0;
  // Top alignment places the text at the insets, 5 across and 8 down, and the content offset of 30
  // then moves it up to y = -22.
  EXPECT_EQ(TextLayout::forBounds(textView, bounds).origin(bounds), (CGPoint{5, 8 - 30}));
}

TEST(TextLayoutTest, DrawsInkInsideTheBounds) {
  // A new cairo image surface starts fully transparent, so alpha above 128 can only come from the
  // drawn text.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 40);
  cairo_t* cr = cairo_create(surface);
  CALayerTextContent content;
  content.text = "MMMM";
  content.font = FontDescription::system(20, UIFontWeightBold);
  content.alignment = NSTextAlignment::center;
  CGRect bounds{0, 0, 100, 40};
  TextLayout::forBounds(content, bounds).draw(cr, bounds);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  int inked = 0, inkedOutside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 100; ++x) {
      bool ink = data[y * stride + x * 4 + 3] > 128;  // alpha, native-endian ARGB
      inked += ink;
      // Ink within 10 pixels of either side would mean the four Ms were off centre or too wide.
      if (ink && (x < 10 || x > 90)) ++inkedOutside;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // More than 100 inked pixels shows the text was drawn at all.
  EXPECT_GT(inked, 100);
  EXPECT_EQ(inkedOutside, 0);  // centred: the margins stay clear
}
}  // namespace
