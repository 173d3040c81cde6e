// Every translation language is drawn in fonts made for it. Laid out in its language, the
// language's own text (Pango's sample sentence, or where Pango has none the letters of
// fontconfig's orthography of it) has no unknown glyph, no dotted circle that the shaper put in
// for a mark it could not attach, and no change of font inside a word. Text of no language of
// its own is laid out in a real default language, never in "C".

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <hb.h>
#include <pango/pango.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "keyboard/LanguageModel.h"
#include "platform/foundation/TextUtils.h"
#include "platform/quartz/TextLayout.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"

namespace {

struct Findings {
  int unknownGlyphs = 0;
  int dottedCircles = 0;
  // The words drawn in more than one font, with the fonts.
  std::vector<std::string> splitWords;
  std::set<std::string> families;
};

bool isWordCharacter(gunichar c) {
  return g_unichar_isalnum(c) || g_unichar_ismark(c) || c == 0x200C || c == 0x200D;
}

std::string familyOf(PangoFont* font) {
  if (!font) return "(none)";
  PangoFontDescription* desc = pango_font_describe(font);
  const char* family = pango_font_description_get_family(desc);
  std::string name = family ? family : "(unnamed)";
  pango_font_description_free(desc);
  return name;
}

Findings examine(const std::string& text, const std::string& language) {
  CALayerTextContent content;
  content.text = text;
  content.font = FontDescription::system(17);
  content.language = language;
  content.numberOfLines = 0;
  TextLayout layout(content, std::nullopt);
  Findings out;
  out.unknownGlyphs = pango_layout_get_unknown_glyphs_count(layout.pangoLayout());
  const bool textHasCircle = text.find("\u25CC") != std::string::npos;

  std::vector<std::string> fontAt(text.size());
  PangoLayoutIter* iter = pango_layout_get_iter(layout.pangoLayout());
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    if (!run) continue;
    PangoFont* font = run->item->analysis.font;
    const std::string family = familyOf(font);
    out.families.insert(family);
    for (int i = run->item->offset; i < run->item->offset + run->item->length; ++i)
      fontAt[static_cast<std::size_t>(i)] = family;
    hb_codepoint_t circle = 0;
    if (font && !textHasCircle &&
        hb_font_get_nominal_glyph(pango_font_get_hb_font(font), 0x25CC, &circle)) {
      for (int g = 0; g < run->glyphs->num_glyphs; ++g)
        if (run->glyphs->glyphs[g].glyph == circle) ++out.dottedCircles;
    }
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);

  // A font change between two characters of one word.
  std::set<std::string> reported;
  const char* start = text.c_str();
  for (const char* p = start; *p;) {
    const char* next = g_utf8_next_char(p);
    if (!*next) break;
    const gunichar a = g_utf8_get_char(p), b = g_utf8_get_char(next);
    const auto i = static_cast<std::size_t>(p - start), j = static_cast<std::size_t>(next - start);
    if (isWordCharacter(a) && isWordCharacter(b) && fontAt[i] != fontAt[j]) {
      const char* from = p;
      while (from > start) {
        const char* before = g_utf8_prev_char(from);
        if (!isWordCharacter(g_utf8_get_char(before))) break;
        from = before;
      }
      const char* to = next;
      while (*to && isWordCharacter(g_utf8_get_char(to))) to = g_utf8_next_char(to);
      std::string word(from, to);
      if (reported.insert(word).second)
        out.splitWords.push_back(word + " (" + fontAt[i] + " | " + fontAt[j] + ")");
    }
    p = next;
  }
  return out;
}

// The letters of a language as fontconfig knows it: its base letters in words of eight, then
// each combining mark on a letter it can sit on.
std::string orthographyText(const std::string& tag) {
  const FcCharSet* set = FcLangGetCharSet(reinterpret_cast<const FcChar8*>(tag.c_str()));
  if (!set) return {};
  std::vector<gunichar> bases, marks;
  FcChar32 map[FC_CHARSET_MAP_SIZE];
  FcChar32 next = 0;
  for (FcChar32 page = FcCharSetFirstPage(set, map, &next); page != FC_CHARSET_DONE;
       page = FcCharSetNextPage(set, map, &next)) {
    for (unsigned word = 0; word < FC_CHARSET_MAP_SIZE; ++word) {
      for (unsigned bit = 0; bit < 32; ++bit) {
        if (!(map[word] & (1u << bit))) continue;
        const gunichar c = page + word * 32 + bit;
        (g_unichar_ismark(c) ? marks : bases).push_back(c);
      }
    }
  }
  // Vowel signs and subjoined letters go on a consonant, not on an independent vowel.
  static const std::map<GUnicodeScript, gunichar> kConsonants = {
      {G_UNICODE_SCRIPT_DEVANAGARI, 0x0915},
      {G_UNICODE_SCRIPT_TIBETAN, 0x0F40},
      {G_UNICODE_SCRIPT_ARABIC, 0x0628},
      {G_UNICODE_SCRIPT_ETHIOPIC, 0x1200},
  };
  std::string text;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    if (i > 0) text += i % 8 == 0 ? " " : "";
    appendUtf8(text, bases[i]);
  }
  for (gunichar mark : marks) {
    GUnicodeScript script = g_unichar_get_script(mark);
    gunichar base = bases.empty() ? 'a' : bases.front();
    if (auto it = kConsonants.find(script); it != kConsonants.end()) {
      base = it->second;
    } else {
      for (gunichar b : bases) {
        if (g_unichar_get_script(b) == script) {
          base = b;
          break;
        }
      }
    }
    text += " ";
    appendUtf8(text, base);
    appendUtf8(text, mark);
  }
  return text;
}

// Pango's sample sentence of the language; empty when it has none of its own.
std::string pangoSample(const std::string& tag) {
  const char* fallback = pango_language_get_sample_string(pango_language_from_string("xx"));
  const char* sample = pango_language_get_sample_string(pango_language_from_string(tag.c_str()));
  if (tag != "en" && std::strcmp(sample, fallback) == 0) return {};
  return sample;
}

std::string describe(const Findings& f) {
  std::string out = "fonts:";
  for (const auto& family : f.families) out += " [" + family + "]";
  for (const auto& word : f.splitWords) out += "\n  split word: " + word;
  return out;
}

TEST(LanguageFontsTest, EveryTranslationLanguageIsDrawnInItsOwnFonts) {
  const auto& languages = LanguageModel::shared().languages;
  ASSERT_EQ(languages.size(), 94u);
  std::size_t fromPango = 0, fromFontconfig = 0;
  for (const auto& language : languages) {
    const std::string code = language.code.rawValue();
    std::vector<std::pair<std::string, std::string>> samples;  // (where from, text)
    // Chinese is tried in both of its scripts, each with the sample of its region.
    if (code == "zh") {
      samples = {{"Pango zh-cn", pangoSample("zh-cn")}, {"Pango zh-tw", pangoSample("zh-tw")}};
      fromPango += 1;
    } else if (std::string sample = pangoSample(code); !sample.empty()) {
      samples = {{"Pango", sample}};
      ++fromPango;
    } else if (code == "ku") {
      // Kurdish is written in Latin letters (Kurmanji) and in Arabic ones (Sorani); fontconfig's
      // "ku" is the Cyrillic alphabet of Soviet Armenia.
      samples = {{"fontconfig ku-tr", orthographyText("ku-tr")},
                 {"fontconfig ku-iq", orthographyText("ku-iq")}};
      ++fromFontconfig;
    } else {
      samples = {{"fontconfig", orthographyText(code)}};
      ++fromFontconfig;
    }
    for (const auto& [source, text] : samples) {
      SCOPED_TRACE(language.name + " (" + code + ", " + source + "): " + text);
      ASSERT_FALSE(text.empty());
      const std::string tag = source == "Pango zh-tw" ? "zh-Hant" : code;
      const Findings f = examine(text, tag);
      EXPECT_EQ(f.unknownGlyphs, 0) << describe(f);
      EXPECT_EQ(f.dottedCircles, 0) << describe(f);
      EXPECT_TRUE(f.splitWords.empty()) << describe(f);
    }
  }
  // Both sources are in use, so neither check is empty.
  EXPECT_GT(fromPango, 50u);
  EXPECT_GT(fromFontconfig, 20u);
}

TEST(LanguageFontsTest, ChineseTakesItsOwnGlyphFormsNotJapaneseOnes) {
  struct Case {
    const char* language;
    const char* sampleOf;
    const char* family;
  };
  const Case cases[] = {
      {"zh", "zh-cn", "Noto Sans CJK SC"},      {"zh-Hans", "zh-cn", "Noto Sans CJK SC"},
      {"zh-Hant", "zh-tw", "Noto Sans CJK TC"}, {"zh-TW", "zh-tw", "Noto Sans CJK TC"},
      {"ja", "ja", "Noto Sans CJK JP"},         {"ko", "ko", "Noto Sans CJK KR"},
  };
  for (const auto& c : cases) {
    const Findings f = examine(pangoSample(c.sampleOf), c.language);
    EXPECT_TRUE(f.families.count(c.family)) << c.language << ": " << describe(f);
  }
}

TEST(LanguageFontsTest, TextOfNoLanguageIsInTheDefaultOneAndTamilKeepsItsVowelSigns) {
  // The locale's language, never "C", which Pango takes for one of every script.
  EXPECT_NE(TextLayout::defaultLanguage(), "c");
  EXPECT_NE(TextLayout::defaultLanguage(), "posix");
  CALayerTextContent plain;
  EXPECT_EQ(TextLayout::languageOf(plain), TextLayout::defaultLanguage());

  // Without a language of its own, each script still picks the fonts of its languages.
  const std::string tamil = pangoSample("ta");
  const Findings f = examine(tamil, "");
  EXPECT_EQ(f.dottedCircles, 0) << describe(f);
  EXPECT_TRUE(f.splitWords.empty()) << describe(f);
  // In "C", Tamil letters come from a Grantha font and the vowel signs are left on circles.
  const Findings c = examine(tamil, "C");
  EXPECT_GT(c.dottedCircles + static_cast<int>(c.splitWords.size()), 0) << describe(c);
}

TEST(LanguageFontsTest, TheDefaultLanguageComesFromTheLocaleElseEnglish) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, "C", "en"},
      {nullptr, nullptr, "POSIX", "en"},
      {"C.UTF-8", nullptr, "ta_IN.UTF-8", "en"},
      {nullptr, nullptr, "ta_IN.UTF-8", "ta-in"},
      {"", "", "de_DE.UTF-8@euro", "de-de"},
      {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", "ja-jp"},
      {"fr_CA", "ja_JP.UTF-8", "de_DE.UTF-8", "fr-ca"},
      {nullptr, nullptr, "zh_TW.UTF-8", "zh-tw"},
      {nullptr, nullptr, "zh_CN", "zh-cn"},
      {nullptr, nullptr, "ast_ES", "ast-es"},
      {nullptr, nullptr, "x", "en"},
      {nullptr, nullptr, "12_34", "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextLayout::defaultLanguageFor(c.lcAll, c.lcCtype, c.lang), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(LanguageFontsTest, LanguageTagsAreWrittenAsPangoAndFontconfigKnowThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"ta", "ta"},
      {"TA", "ta"},
      {"pt_BR", "pt-br"},
      {"zh", "zh-cn"},
      {"zh-Hans", "zh-cn"},
      {"zh-Hant", "zh-tw"},
      {"zh_HK", "zh-hk"},
      {"zh-Hant-HK", "zh-hk"},
      {"zh-Hans-SG", "zh-sg"},
      {"sr-Latn", "sr-latn"},
  };
  for (const auto& [tag, expected] : cases)
    EXPECT_EQ(TextLayout::pangoLanguageTag(tag), expected) << tag;
}

}  // namespace

namespace {

// The four translations whose fonts went wrong, drawn as the keyboard's text is, each in its
// language, with Tamil also in "C" for comparison. Kept as a picture to look at.
TEST(LanguageFontsTest, PictureOfTamilUrduChineseAndJapanese) {
  struct Line {
    const char* language;
    std::string text;
  };
  const Line lines[] = {
      {"ta", pangoSample("ta")},    {"C", pangoSample("ta")},          {"ur", pangoSample("ur")},
      {"zh", pangoSample("zh-cn")}, {"zh-Hant", pangoSample("zh-tw")}, {"ja", pangoSample("ja")},
  };
  auto window = std::make_shared<UIWindow>(CGRect{0, 0, 390, 60.0 * std::size(lines) + 20});
  window->setBackgroundColor(UIColor::whiteColor());
  CGFloat y = 10;
  for (const auto& line : lines) {
    auto tag = std::make_shared<UILabel>(CGRect{8, y, 60, 50});
    tag->setText(line.language);
    tag->setFont(UIFont::systemFontOfSize(12, UIFontWeightBold));
    window->addSubview(tag);
    auto label = std::make_shared<UILabel>(CGRect{70, y, 312, 50});
    label->setText(line.text);
    label->setNumberOfLines(2);
    label->setFont(UIFont::systemFontOfSize(16));
    label->setTextLanguage(line.language);
    EXPECT_EQ(label->textContent().language, line.language);
    window->addSubview(label);
    y += 60;
  }
  window->layoutIfNeeded();
  Renderer renderer;
  RenderedImage image = renderer.renderLayer(*window->layer(), 2);
  EXPECT_TRUE(image.writePNG(std::string(KB_ARTIFACTS_DIR) + "/language-fonts.png"));
}

}  // namespace
