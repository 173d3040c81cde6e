/*
 * Checks text measurement and fonts. measureText sizes must grow with the text, the point size and
 * the weight. NSAttributedString and UILabel must derive their sizes from that same measurement,
 * and UIFont must resolve system fonts, named weights and resized copies. Labels, text fields and
 * text views must pass their language into CALayerTextContent. familiesOf lays that content out
 * with TextLayout and walks Pango's runs, so the test sees which font families the text was really
 * drawn in.
 */
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/quartz/TextLayout.h"
#include "platform/uikit/NSAttributedString.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"

TEST(TextMeasureTest, WidthsGrowWithTheTextAndTheFontSize) {
  auto font = UIFont::systemFontOfSize(17);
  double previous = 0;
  // Each string extends the one before it, so each width must strictly exceed the previous one:
  // "Im" must be wider than "I".
  for (const char* text : {"I", "Im", "Imp", "Improve", "Improve text"}) {
    CGSize s = measureText(text, *font);
    EXPECT_GT(s.width, previous) << text;
    EXPECT_GT(s.height, 0) << text;
    previous = s.width;
  }
  previous = 0;
  double previousHeight = 0;
  // The sizes ascend, so both the width and the height of the same word must strictly grow with
  // the point size.
  for (double size : {10.0, 12.0, 17.0, 24.0, 40.0}) {
    CGSize s = measureText("Paraphrase", *UIFont::systemFontOfSize(size));
    EXPECT_GT(s.width, previous) << size;
    EXPECT_GT(s.height, previousHeight) << size;
    previous = s.width;
    previousHeight = s.height;
  }
  // Same text and size; only the weight differs, and the bold glyphs must come out wider than the
  // thin ones.
  EXPECT_GT(measureText("Reply", *UIFont::systemFontOfSize(17, UIFontWeightBold)).width,
            measureText("Reply", *UIFont::systemFontOfSize(17, UIFontWeightThin)).width);
  // Empty text measures to exactly zero by zero, not to the height of one empty line.
  EXPECT_TRUE(measureText("", *font).isEqual({0, 0}));
  // Digits are drawn with the text font, also where they lead (the numeric keys).
  for (const char* digits : {"123", "1", "12a", "#+="}) {
    CGSize s = measureText(digits, *font);
    EXPECT_NEAR(s.height, measureText("abc", *font).height, 0.01) << digits;
    // A loose bound of 12 points per byte at size 17: "#+=" must stay under 36 points wide.
    EXPECT_LT(s.width, 12.0 * std::string(digits).size()) << digits;
  }
  EXPECT_GT(measureText("\xF0\x9F\x98\x80", *font).width, 0);  // an emoji
}

TEST(TextMeasureTest, AttributedStringSizeUsesItsFont) {
  auto bold = UIFont::systemFontOfSize(14, UIFontWeightBold);
  NSAttributedString title("Spell check", {{NSFontAttributeName, bold}});
  // The font attribute decides the size, which must equal a direct measure with the same bold
  // font.
  EXPECT_TRUE(title.size().isEqual(measureText("Spell check", *bold)));
  NSAttributedString plain("Spell check");
  // With no font attribute the string falls back to a 12-point font, so it must measure narrower
  // than the 14-point bold title.
  EXPECT_EQ(plain.font()->pointSize(), 12);
  EXPECT_LT(plain.size().width, title.size().width);
  // At 40 points wide "Spell check" cannot fit on one line, so the wrapped rect is taller than the
  // one-line size.
  CGRect wrapped = title.boundingRectWithSize({40, 1000});
  EXPECT_GT(wrapped.size.height, title.size().height);
}

TEST(TextMeasureTest, LabelIntrinsicSizeIsTheRoundedUpMeasurement) {
  auto label = std::make_shared<UILabel>();
  // A label with no text has no intrinsic size at all.
  EXPECT_TRUE(label->intrinsicContentSize().isEqual({0, 0}));
  label->setText("Translate");
  label->setFont(UIFont::systemFontOfSize(16));
  CGSize measured = measureText("Translate", *UIFont::systemFontOfSize(16));
  CGSize intrinsic = label->intrinsicContentSize();
  EXPECT_GE(intrinsic.width, measured.width);
  // The intrinsic width is the measured width rounded up, so it lies within one point above it and
  // carries no extra padding.
  EXPECT_LT(intrinsic.width, measured.width + 1);
  EXPECT_GE(intrinsic.height, measured.height);

  label->setText("one two three four five six seven eight");
  label->setNumberOfLines(0);
  // At 10000 points the whole sentence fits on one line, which gives the single-line height.
  CGFloat oneLine = label->intrinsicHeightForWidth(10000);
  // At 80 points the eight words wrap onto more than two lines while the line count is unlimited
  // (0).
  EXPECT_GT(label->intrinsicHeightForWidth(80), 2 * oneLine);
  label->setNumberOfLines(2);
  // A cap of two lines keeps the height below two and a half single lines, even though the text
  // would need more.
  EXPECT_LT(label->intrinsicHeightForWidth(80), 2.5 * oneLine);
}

TEST(FontTest, SystemFontsAndWeights) {
  EXPECT_EQ(UIFont::systemFontSize(), 17);
  auto thin = UIFont::systemFontOfSize(24, UIFontWeightThin);
  EXPECT_EQ(thin->pointSize(), 24);
  EXPECT_EQ(thin->weight(), UIFontWeightThin);
  EXPECT_EQ(thin->familyName(), "Inter");
  EXPECT_EQ(UIFont::boldSystemFontOfSize(12)->weight(), UIFontWeightBold);
  // The part of the name after the hyphen selects the weight, and the part before it selects the
  // family.
  EXPECT_EQ(UIFont::fontWithName("Inter-Medium", 15)->weight(), UIFontWeightMedium);
  EXPECT_EQ(UIFont::fontWithName("Inter-Medium", 15)->familyName(), "Inter");
  EXPECT_EQ(thin->fontWithSize(30)->pointSize(), 30);
  EXPECT_EQ(UIFont::weightNamed("semibold"), UIFontWeightSemibold);
  // An unknown weight name gives an empty optional rather than a default weight.
  EXPECT_FALSE(UIFont::weightNamed("enormous").has_value());
  EXPECT_GT(UIFont::systemFontOfSize(17)->lineHeight(), 17);
}

namespace {
// The families a layer's text is drawn in.
std::set<std::string> familiesOf(const CALayerTextContent& content) {
  std::set<std::string> families;
  // The text is laid out 300 points wide, and each run then carries the font Pango chose for that
  // stretch of text.
  TextLayout layout(content, 300.0);
  PangoLayoutIter* iter = pango_layout_get_iter(layout.pangoLayout());
  do {
    // Pango yields a null run at the end of each line, so those positions are skipped.
    if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter)) {
      // pango_font_describe returns a new description that the caller owns, so it is freed once
      // its family has been copied into the set.
      PangoFontDescription* desc = pango_font_describe(run->item->analysis.font);
      families.insert(pango_font_description_get_family(desc));
      pango_font_description_free(desc);
    }
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
  return families;
}
}  // namespace

// A label, a text field and a text view hand their text's language to what draws it, so that
// Chinese takes Chinese glyph forms (and the traditional ones for zh-Hant).
TEST(TextLanguageTest, LabelsFieldsAndTextViewsDrawInTheirTextsLanguage) {
  const std::string text = "\u6211\u80FD\u541E\u4E0B\u73BB\u7483\u800C\u4E0D\u50B7\u8EAB\u9AD4";
  auto label = std::make_shared<UILabel>(CGRect{0, 0, 300, 40});
  auto field = std::make_shared<UITextField>(CGRect{0, 0, 300, 40});
  auto textView = std::make_shared<UITextView>(CGRect{0, 0, 300, 100});
  // There is one getter per kind of view. The field draws through an inner label that exists only
  // after layout, so that getter lays the field out first.
  const std::function<CALayerTextContent()> drawn[] = {
      [&] { return label->textContent(); },
      [&] {
        field->layoutIfNeeded();
        return field->textLabel()->textContent();
      },
      [&] { return textView->textContent(); },
  };
  label->setText(text);
  field->setText(text);
  textView->setText(text);
  struct Case {
    const char* language;
    const char* family;
  };
  // The same characters in three languages must each map to their own family.
  for (const Case& c : {Case{"zh-Hant", "Noto Sans CJK TC"}, Case{"zh", "Noto Sans CJK SC"},
                        Case{"ja", "Noto Sans CJK JP"}}) {
    label->setTextLanguage(c.language);
    field->setTextLanguage(c.language);
    textView->setTextLanguage(c.language);
    for (std::size_t i = 0; i < std::size(drawn); ++i) {
      const CALayerTextContent content = drawn[i]();
      EXPECT_EQ(content.language, c.language) << i;
      // The set must hold exactly one family, because any character drawn in a fallback font would
      // add a second.
      EXPECT_EQ(familiesOf(content), std::set<std::string>{c.family}) << c.language << " " << i;
    }
  }
  // Back to none: the default language.
  label->setTextLanguage("");
  EXPECT_EQ(label->textContent().language, "");
}
