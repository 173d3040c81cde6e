// Every script of the translation languages is drawn with real glyphs: a sample sentence of
// each, laid out in the system font, has no unknown glyph (what fontconfig's fallback cannot
// find is drawn as a box). Right-to-left scripts are laid out right to left.

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "platform/quartz/TextLayout.h"

namespace {

// One sample per script: script and languages (space-separated codes) only label failure messages,
// text is UTF-8, and rightToLeft is the direction the layout must resolve.
struct Sample {
  const char* script;
  const char* languages;
  const char* text;
  bool rightToLeft = false;
};

const std::vector<Sample>& samples() {
  // Built once on the first call and kept for the rest of the process; callers get a reference to
  // it.
  static const std::vector<Sample> list = {
      {"Latin", "en fr de es pt it nl ...",
       "The quick brown fox jumps over the lazy dog; \u00e7a \u00e9t\u00e9 \u00fcber "
       "\u00f1and\u00fa"},
      {"Latin (Vietnamese)", "vi",
       "Ti\u1ebfng Vi\u1ec7t c\u00f3 nhi\u1ec1u d\u1ea5u \u0111\u1eb9p"},
      {"Latin (Yoruba, Igbo)", "yo ig",
       "\u1eb8 k\u00e1\u00e0\u00e1r\u1ecd\u0300 \u1ecd\u0300r\u1eb9\u0301 \u1ecb\u1ee5"},
      {"Latin (Maori, Samoan, Tahitian)", "mi sm ty",
       "T\u0113n\u0101 koe, T\u0101laofa \u02bb\u0101"},
      {"Latin (Turkish, Azerbaijani, Turkmen, Uzbek)", "tr az tk uz",
       "\u0130stanbul \u011f\u00fc\u015f \u0259 \u00fd\u0148 o\u02bbzbek"},
      {"Cyrillic", "ru uk bg mk sr ky mn",
       "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u0457\u0454 \u0453\u045c "
       "\u0452\u045b \u04af\u04e9"},
      {"Greek", "el",
       "\u039e\u03b5\u03c3\u03ba\u03b5\u03c0\u03ac\u03b6\u03c9 \u03c4\u03b7\u03bd "
       "\u03c8\u03c5\u03c7\u03bf\u03c6\u03b8\u03cc\u03c1\u03b1"},
      {"Armenian", "hy", "\u0532\u0561\u0580\u0565\u0582 \u0561\u0577\u056d\u0561\u0580\u0570"},
      {"Georgian", "ka",
       "\u10d2\u10d0\u10db\u10d0\u10e0\u10ef\u10dd\u10d1\u10d0 "
       "\u10db\u10e1\u10dd\u10e4\u10da\u10d8\u10dd"},
      {"Hebrew", "he", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", true},
      {"Arabic", "ar", "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
       true},
      {"Arabic (Persian)", "fa",
       "\u0633\u0644\u0627\u0645 \u062f\u0646\u06cc\u0627\u06cc \u06af\u0631\u0627\u0645\u06cc",
       true},
      {"Arabic (Urdu)", "ur",
       "\u06c1\u06cc\u0644\u0648 \u062f\u0646\u06cc\u0627 \u0679\u06be\u06cc\u06a9 \u06c1\u06d2",
       true},
      {"Arabic (Pashto)", "ps",
       "\u0633\u0644\u0627\u0645 \u067e\u069a\u062a\u0648 \u0685\u0646\u06ab\u0647", true},
      {"Arabic (Kurdish)", "ku", "\u0633\u06b5\u0627\u0648 \u06a9\u0648\u0631\u062f\u06cc \u06ce",
       true},
      {"Devanagari", "hi mr ne",
       "\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0928\u093f\u092f\u093e "
       "\u0915\u094d\u0937"},
      {"Bengali", "bn", "\u09b9\u09cd\u09af\u09be\u09b2\u09cb \u09ac\u09bf\u09b6\u09cd\u09ac"},
      {"Gurmukhi", "pa", "\u0a38\u0a24\u0a3f \u0a38\u0a4d\u0a30\u0a40 \u0a05\u0a15\u0a3e\u0a32"},
      {"Gujarati", "gu",
       "\u0aa8\u0aae\u0ab8\u0acd\u0aa4\u0ac7 \u0aa6\u0ac1\u0aa8\u0abf\u0aaf\u0abe"},
      {"Tamil", "ta", "\u0bb5\u0ba3\u0b95\u0bcd\u0b95\u0bae\u0bcd \u0b89\u0bb2\u0b95\u0bae\u0bcd"},
      {"Telugu", "te",
       "\u0c28\u0c2e\u0c38\u0c4d\u0c15\u0c3e\u0c30\u0c02 "
       "\u0c2a\u0c4d\u0c30\u0c2a\u0c02\u0c1a\u0c02"},
      {"Kannada", "kn",
       "\u0ca8\u0cae\u0cb8\u0ccd\u0c95\u0cbe\u0cb0 \u0caa\u0ccd\u0cb0\u0caa\u0c82\u0c9a"},
      {"Malayalam", "ml",
       "\u0d28\u0d2e\u0d38\u0d4d\u0d15\u0d3e\u0d30\u0d02 \u0d32\u0d4b\u0d15\u0d02"},
      {"Sinhala", "si",
       "\u0d86\u0dba\u0dd4\u0db6\u0ddd\u0dc0\u0db1\u0dca \u0dbd\u0ddd\u0d9a\u0dba"},
      {"Thai", "th", "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e0a\u0e32\u0e27\u0e42\u0e25\u0e01"},
      {"Lao", "lo", "\u0eaa\u0eb0\u0e9a\u0eb2\u0e8d\u0e94\u0eb5\u0ec2\u0ea5\u0e81"},
      {"Khmer", "km",
       "\u179f\u17bd\u179f\u17d2\u178f\u17b8\u1796\u17b7\u1797\u1796\u179b\u17c4\u1780"},
      {"Myanmar", "my",
       "\u1019\u1004\u103a\u1039\u1002\u101c\u102c\u1015\u102b \u1000\u1019\u1039\u1018\u102c"},
      {"Tibetan", "dz",
       "\u0f40\u0fb3\u0f0b\u0f58\u0f5b\u0f7a\u0f66\u0f0b\u0f56\u0f5f\u0f44\u0f0b\u0f54\u0f7c"
       "\u0f0d"},
      {"Ethiopic", "am ti", "\u1230\u120b\u121d \u12d3\u1208\u121d \u1295\u1213\u1295"},
      {"Canadian Syllabics", "iu", "\u140a\u1403\u14c4\u1483\u144e\u1450\u1466 \u14c2\u1405\u1472"},
      {"Han (Simplified)", "zh",
       "\u4f60\u597d\uff0c\u4e16\u754c\u3002\u6211\u4eec\u5b66\u4e60\u4e2d\u6587"},
      {"Japanese", "ja",
       "\u3053\u3093\u306b\u3061\u306f\u4e16\u754c\u3001\u30ab\u30bf\u30ab\u30ca\u3068\u6f22"
       "\u5b57"},
      {"Hangul", "ko", "\uc548\ub155\ud558\uc138\uc694 \uc138\uacc4, \ud55c\uad6d\uc5b4"},
  };
  return list;
}

// Each sample is laid out in the 17 point system font within a width of 300, and three things are
// checked on the Pango layout behind it.
TEST(ScriptCoverageTest, EveryScriptOfTheTranslationLanguagesHasGlyphs) {
  for (const auto& sample : samples()) {
    CALayerTextContent content;
    content.text = sample.text;
    content.font = FontDescription::system(17);
    TextLayout layout(content, 300.0);
    // ASSERT returns from the whole test, so a missing Pango layout leaves the remaining samples
    // unchecked.
    ASSERT_TRUE(layout.pangoLayout());
    // Pango counts glyphs it found in no font; any nonzero count means some character of the
    // sample would be drawn as a box. The message names the script, its languages and the text.
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout.pangoLayout()), 0)
        << sample.script << " (" << sample.languages << "): " << sample.text;
    // A positive width rules out text that laid out to nothing, which would also report zero
    // unknown glyphs.
    EXPECT_GT(layout.size().width, 0) << sample.script;
    PangoDirection direction = pango_layout_get_direction(layout.pangoLayout(), 0);
    // Comparing the boolean lets a left-to-right sample fail too if it came out right to left.
    EXPECT_EQ(direction == PANGO_DIRECTION_RTL, sample.rightToLeft) << sample.script;
  }
}

}  // namespace
