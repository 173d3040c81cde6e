#include "platform/quartz/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

PangoContext* makeContext(PangoFontMap* fontMap) {
  PangoContext* context = pango_font_map_create_context(fontMap);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  pango_context_set_language(context,
                             pango_language_from_string(TextLayout::defaultLanguage().c_str()));
  return context;
}

PangoContext* threadContext() {
  // One context per thread: Pango's cairo font map is per thread, contexts are not shareable.
  struct Holder {
    PangoContext* context = makeContext(pango_cairo_font_map_get_default());
    ~Holder() { g_object_unref(context); }
  };
  thread_local Holder holder;
  return holder.context;
}

// Whether `text` is only characters of the private use areas, whose glyphs mean something only
// in the font that defines them.
bool onlyPrivateUse(const std::string& text) {
  if (text.empty()) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    int extra = 0;
    if (bytes[i] < 0x80) return false;
    if ((bytes[i] & 0xe0) == 0xc0) return false;  // two bytes reach no private use area
    if ((bytes[i] & 0xf0) == 0xe0) {
      c = bytes[i] & 0x0f;
      extra = 2;
    } else if ((bytes[i] & 0xf8) == 0xf0) {
      c = bytes[i] & 0x07;
      extra = 3;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((bytes[i + k] & 0xc0) != 0x80) return false;
      c = (c << 6) | (bytes[i + k] & 0x3f);
    }
    i += static_cast<std::size_t>(extra) + 1;
    const bool privateUse = (c >= 0xe000 && c <= 0xf8ff) || (c >= 0xf0000 && c <= 0x10fffd);
    if (!privateUse) return false;
  }
  return true;
}

// A fontconfig configuration holding only the font that `family` names at the regular weight
// and style, or none when no such font is installed. Made once a process for each family.
FcConfig* ownConfiguration(const std::string& family) {
  static std::mutex mutex;
  static std::unordered_map<std::string, FcConfig*> configurations;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = configurations.find(family); it != configurations.end()) return it->second;
  FcConfig*& own = configurations[family];
  // The system's configuration as Pango loaded it (waiting for it), so it is not loaded twice.
  FcConfig* system =
      pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(pango_cairo_font_map_get_default()));
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(system, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(system, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  FcChar8* found = nullptr;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
    own = FcConfigCreate();
    if (own && !FcConfigAppFontAddFile(own, file)) {
      FcConfigDestroy(own);
      own = nullptr;
    }
  }
  FcPatternDestroy(match);
  return own;
}

// The context that lays out `text` in `font`. Text of private use characters only, asked of one
// family at the regular weight and style, is laid out with that family's font alone: no other
// font can stand in for it, and a font map of its own spares fontconfig sorting every installed
// font for each size it comes in (a symbol font comes in many).
PangoContext* contextFor(const std::string& text, const FontDescription& font,
                         const std::string& family) {
  if (font.italic || TextLayout::pangoWeight(font.weight) != PANGO_WEIGHT_NORMAL ||
      family.find(',') != std::string::npos || !onlyPrivateUse(text)) {
    return nullptr;
  }
  struct Own {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    ~Own() {
      if (context) g_object_unref(context);
      if (fontMap) g_object_unref(fontMap);
    }
  };
  thread_local std::unordered_map<std::string, Own> own;
  auto [it, made] = own.try_emplace(family);
  if (made) {
    if (FcConfig* config = ownConfiguration(family)) {
      it->second.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(it->second.fontMap), config);
      it->second.context = makeContext(it->second.fontMap);
    }
  }
  return it->second.context;
}

PangoAlignment pangoAlignment(NSTextAlignment a) {
  switch (a) {
    case NSTextAlignment::center:
      return PANGO_ALIGN_CENTER;
    case NSTextAlignment::right:
      return PANGO_ALIGN_RIGHT;
    default:
      return PANGO_ALIGN_LEFT;
  }
}

PangoEllipsizeMode pangoEllipsize(NSLineBreakMode m) {
  switch (m) {
    case NSLineBreakMode::byTruncatingHead:
      return PANGO_ELLIPSIZE_START;
    case NSLineBreakMode::byTruncatingMiddle:
      return PANGO_ELLIPSIZE_MIDDLE;
    case NSLineBreakMode::byTruncatingTail:
      return PANGO_ELLIPSIZE_END;
    default:
      return PANGO_ELLIPSIZE_NONE;
  }
}

// Tells once per process, for each family asked for, when fontconfig has no font of it: else
// the keys would draw as empty boxes, or in some other font, with nothing said. The font looked
// at is the one of the text's own description, which Pango matches for the text anyway: another
// size would cost a font set (a sort of every installed font) of its own.
void reportMissingFamily(PangoContext* context, const std::string& family,
                         const PangoFontDescription* desc) {
  thread_local std::set<std::string> checked;
  if (!checked.insert(family).second) return;
  static std::mutex mutex;
  static std::set<std::string> reported;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!reported.insert(family).second) return;
  }
  PangoFont* font = pango_font_map_load_font(pango_context_get_font_map(context), context, desc);
  std::string found;
  if (font) {
    PangoFontDescription* described = pango_font_describe(font);
    if (const char* name = pango_font_description_get_family(described)) found = name;
    pango_font_description_free(described);
    g_object_unref(font);
  }
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  if (!found.empty() && lower(found) == lower(family)) return;
  if (found.empty()) {
    std::fprintf(stderr,
                 "fonts: the font \"%s\" is not installed, nor any other font: its text draws as "
                 "empty boxes\n",
                 family.c_str());
  } else {
    std::fprintf(stderr, "fonts: the font \"%s\" is not installed: its text is drawn in \"%s\"\n",
                 family.c_str(), found.c_str());
  }
}

std::atomic<std::uint64_t> layoutCount{0};
std::atomic<std::uint64_t> layoutBytes{0};

CGFloat fromPango(int v) {
  return static_cast<CGFloat>(v) / PANGO_SCALE;
}
int toPango(CGFloat v) {
  return static_cast<int>(v * PANGO_SCALE + 0.5);
}

}  // namespace

int TextLayout::pangoWeight(CGFloat w) {
  static constexpr std::array<std::pair<CGFloat, int>, 9> kAnchors{{
      {UIFontWeightUltraLight, 100},
      {UIFontWeightThin, 200},
      {UIFontWeightLight, 300},
      {UIFontWeightRegular, 400},
      {UIFontWeightMedium, 500},
      {UIFontWeightSemibold, 600},
      {UIFontWeightBold, 700},
      {UIFontWeightHeavy, 800},
      {UIFontWeightBlack, 900},
  }};
  if (!(w > kAnchors.front().first)) return kAnchors.front().second;
  if (w >= kAnchors.back().first) return kAnchors.back().second;
  for (std::size_t i = 1; i < kAnchors.size(); ++i) {
    auto [w1, p1] = kAnchors[i];
    if (w <= w1) {
      auto [w0, p0] = kAnchors[i - 1];
      return static_cast<int>(p0 + (w - w0) / (w1 - w0) * (p1 - p0) + 0.5);
    }
  }
  return 400;
}

std::string TextLayout::familyList(const FontDescription& font) {
  // Naming the emoji family here makes Pango draw leading digits, '#' and '*' with it; the
  // fallback that fontconfig gives for characters the family lacks finds the emoji font anyway.
  return font.family.empty() ? kSystemFontFamily : font.family;
}

std::string TextLayout::pangoLanguageTag(const std::string& tag) {
  std::vector<std::string> parts(1);
  for (char c : tag) {
    if (c == '-' || c == '_') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  if (parts.empty()) return {};
  if (parts[0] == "zh") {
    // Fontconfig tells the Chinese faces apart by region only; without one, Chinese is the
    // simplified script of the mainland, and the traditional script without one is Taiwan's.
    std::string script, region;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].size() == 4 && script.empty()) script = parts[i];
      if (parts[i].size() == 2 && region.empty()) region = parts[i];
    }
    if (!region.empty()) return "zh-" + region;
    return script == "hant" ? "zh-tw" : "zh-cn";
  }
  std::string out = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) out += "-" + parts[i];
  return out;
}

std::string TextLayout::defaultLanguageFor(const char* lcAll, const char* lcCtype,
                                           const char* lang) {
  const char* value = nullptr;
  for (const char* v : {lcAll, lcCtype, lang}) {
    if (v && *v) {
      value = v;
      break;
    }
  }
  // "ta_IN.UTF-8@euro": the language and region, without the character set and the modifier.
  std::string locale = value ? value : "";
  locale = locale.substr(0, locale.find_first_of(".@"));
  const std::string tag = pangoLanguageTag(locale);
  const std::string language = tag.substr(0, tag.find('-'));
  const bool letters =
      std::all_of(language.begin(), language.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  // "C" and "POSIX" name no language.
  if (language.size() < 2 || language.size() > 3 || !letters) return "en";
  return tag;
}

const std::string& TextLayout::defaultLanguage() {
  static const std::string language =
      defaultLanguageFor(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  return language;
}

std::string TextLayout::languageOf(const CALayerTextContent& content) {
  return content.language.empty() ? defaultLanguage() : pangoLanguageTag(content.language);
}

TextLayout::TextLayout(const CALayerTextContent& content, std::optional<CGFloat> maxWidth)
    : content_(content) {
  layoutCount.fetch_add(1, std::memory_order_relaxed);
  layoutBytes.fetch_add(content.text.size(), std::memory_order_relaxed);
  const std::string family = familyList(content.font);
  PangoContext* own = contextFor(content.text, content.font, family);
  PangoContext* context = own ? own : threadContext();
  layout_ = pango_layout_new(context);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, family.c_str());
  // Absolute size: one point is one user-space unit, whatever the font map's resolution.
  pango_font_description_set_absolute_size(desc,
                                           std::max(content.font.pointSize, 0.0) * PANGO_SCALE);
  pango_font_description_set_weight(desc,
                                    static_cast<PangoWeight>(pangoWeight(content.font.weight)));
  pango_font_description_set_style(desc,
                                   content.font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  if (!own) reportMissingFamily(context, family, desc);
  pango_layout_set_font_description(layout_, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout_, content.text.c_str(), static_cast<int>(content.text.size()));
  if (!content.language.empty()) {
    // The context is in the default language already.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_language_new(pango_language_from_string(
                                           pangoLanguageTag(content.language).c_str())));
    pango_layout_set_attributes(layout_, attributes);
    pango_attr_list_unref(attributes);
  }
  pango_layout_set_auto_dir(layout_, TRUE);
  pango_layout_set_alignment(layout_, pangoAlignment(content.alignment));
  pango_layout_set_justify(layout_, content.alignment == NSTextAlignment::justified);

  int lines = std::max(content.numberOfLines, 0);
  PangoEllipsizeMode ellipsize = pangoEllipsize(content.lineBreakMode);
  // One line without truncation is never wrapped: it is clipped by the bounds.
  bool wraps = !(lines == 1 && ellipsize == PANGO_ELLIPSIZE_NONE);
  if (maxWidth && *maxWidth >= 0 && wraps) {
    hasWidth_ = true;
    width_ = *maxWidth;
    pango_layout_set_width(layout_, toPango(width_));
    pango_layout_set_wrap(layout_, content.lineBreakMode == NSLineBreakMode::byCharWrapping
                                       ? PANGO_WRAP_CHAR
                                       : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout_, ellipsize);
    if (ellipsize != PANGO_ELLIPSIZE_NONE && lines > 0) pango_layout_set_height(layout_, -lines);
  }

  if (content.text.empty()) return;
  // Only the first `lines` lines are shown, whatever paragraphs the text has.
  PangoLayoutIter* iter = pango_layout_get_iter(layout_);
  int shown = 0;
  CGFloat width = 0, bottom = 0;
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    width = std::max(width, fromPango(logical.width));
    bottom = fromPango(logical.y + logical.height);
    ++shown;
  } while ((lines == 0 || shown < lines) && pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  shownLines_ = shown;
  size_ = {width, bottom};
}

CGFloat TextLayout::paragraphHeight(const TextLayout& layout) {
  if (!layout.content_.text.empty() || !layout.layout_) return layout.size_.height;
  PangoRectangle logical;
  pango_layout_get_extents(layout.layout_, nullptr, &logical);
  return fromPango(logical.y + logical.height);
}

std::optional<std::pair<std::size_t, CGFloat>> TextLayout::lastLineStart(const TextLayout& layout) {
  if (!layout.layout_ || layout.content_.text.empty()) return std::nullopt;
  PangoLayoutIter* iter = pango_layout_get_iter(layout.layout_);
  std::optional<std::pair<std::size_t, CGFloat>> last;
  bool first = true;
  do {
    if (!first) {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      last = {static_cast<std::size_t>(pango_layout_iter_get_index(iter)), fromPango(logical.y)};
    }
    first = false;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return last;
}

std::uint64_t TextLayout::layoutsMade() {
  return layoutCount.load(std::memory_order_relaxed);
}

std::uint64_t TextLayout::bytesLaidOut() {
  return layoutBytes.load(std::memory_order_relaxed);
}

TextLayout TextLayout::forBounds(const CALayerTextContent& content, const CGRect& bounds) {
  CGRect inner = bounds.standardized().inset(content.insets);
  return TextLayout(content, std::max(inner.size.width, 0.0));
}

TextLayout::~TextLayout() {
  if (layout_) g_object_unref(layout_);
}

TextLayout::TextLayout(TextLayout&& o) noexcept
    : content_(std::move(o.content_)),
      layout_(std::exchange(o.layout_, nullptr)),
      hasWidth_(o.hasWidth_),
      width_(o.width_),
      size_(o.size_),
      shownLines_(o.shownLines_) {}

TextLayout& TextLayout::operator=(TextLayout&& o) noexcept {
  if (this != &o) {
    if (layout_) g_object_unref(layout_);
    content_ = std::move(o.content_);
    layout_ = std::exchange(o.layout_, nullptr);
    hasWidth_ = o.hasWidth_;
    width_ = o.width_;
    size_ = o.size_;
    shownLines_ = o.shownLines_;
  }
  return *this;
}

CGPoint TextLayout::origin(const CGRect& bounds) const {
  CGRect inner = bounds.standardized().inset(content_.insets);
  CGFloat x = inner.minX();
  if (!hasWidth_) {
    // Unwrapped text is placed by hand; Pango aligns only within a set width.
    CGFloat room = inner.size.width - size_.width;
    bool rtl = pango_layout_get_direction(layout_, 0) == PANGO_DIRECTION_RTL;
    switch (content_.alignment) {
      case NSTextAlignment::center:
        x += room / 2;
        break;
      case NSTextAlignment::right:
        x += room;
        break;
      case NSTextAlignment::natural:
        if (rtl) x += room;
        break;
      default:
        break;
    }
  }
  CGFloat y = inner.minY();
  if (content_.verticalAlignment == CALayerTextVerticalAlignment::center) {
    y += (inner.size.height - size_.height) / 2;
  }
  return {x - content_.contentOffset.x, y - content_.contentOffset.y};
}

void TextLayout::draw(cairo_t* cr, const CGRect& bounds) const {
  if (!layout_ || content_.text.empty() || content_.color.isClear()) return;
  CGRect b = bounds.standardized();
  CGPoint o = origin(b);
  cairo_save(cr);
  cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
  cairo_clip(cr);
  // Lines past numberOfLines are not shown.
  cairo_rectangle(cr, b.minX() - 1e6, o.y, 2e6, size_.height);
  cairo_clip(cr);
  const CGColor& c = content_.color;
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  cairo_move_to(cr, o.x, o.y);
  pango_cairo_show_layout(cr, layout_);
  cairo_restore(cr);
}

CGSize TextLayout::measure(const std::string& text, const FontDescription& font,
                           std::optional<CGFloat> maxWidth, int numberOfLines,
                           NSLineBreakMode lineBreakMode) {
  CALayerTextContent content;
  content.text = text;
  content.font = font;
  content.numberOfLines = numberOfLines;
  content.lineBreakMode = lineBreakMode;
  return measure(content, maxWidth);
}

namespace {

// What a measured size depends on: the text, its font, the width it wraps at (only when it
// wraps), its lines and how they break, justification and its language.
struct MeasureKey {
  std::string text;
  FontDescription font;
  CGFloat width;  // -1: no limit
  int numberOfLines;
  NSLineBreakMode lineBreakMode;
  bool justified;
  std::string language;
  bool operator==(const MeasureKey&) const = default;
};

struct MeasureKeyHash {
  std::size_t operator()(const MeasureKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(k.font.family));
    mix(std::hash<CGFloat>{}(k.font.pointSize));
    mix(std::hash<CGFloat>{}(k.font.weight));
    mix(std::hash<CGFloat>{}(k.width));
    mix(static_cast<std::size_t>(k.numberOfLines) * 31 + static_cast<std::size_t>(k.lineBreakMode) +
        (k.font.italic ? 1000 : 0) + (k.justified ? 2000 : 0));
    mix(std::hash<std::string>{}(k.language));
    return h;
  }
};

// Bumped when what sizes depend on changes: every thread's sizes are dropped.
std::atomic<std::uint64_t> measuredGeneration{0};
std::atomic<std::uint64_t> measureCount{0};

// Sizes are kept per thread, like the Pango contexts they come from.
struct MeasuredSizes {
  static constexpr std::size_t kMaxEntries = 4096;
  std::uint64_t generation = 0;
  std::unordered_map<MeasureKey, CGSize, MeasureKeyHash> sizes;
};

}  // namespace

CGSize TextLayout::measure(const CALayerTextContent& content, std::optional<CGFloat> maxWidth) {
  if (content.text.empty()) return {};
  thread_local MeasuredSizes measured;
  const std::uint64_t generation = measuredGeneration.load(std::memory_order_acquire);
  if (measured.generation != generation) {
    measured.sizes.clear();
    measured.generation = generation;
  }
  // As the layout takes them: a width only limits text that wraps.
  const bool wraps = !(content.numberOfLines == 1 &&
                       pangoEllipsize(content.lineBreakMode) == PANGO_ELLIPSIZE_NONE);
  const CGFloat width = maxWidth && *maxWidth >= 0 && wraps ? *maxWidth : -1;
  MeasureKey key{content.text,
                 content.font,
                 width,
                 std::max(content.numberOfLines, 0),
                 content.lineBreakMode,
                 content.alignment == NSTextAlignment::justified,
                 content.language};
  if (auto it = measured.sizes.find(key); it != measured.sizes.end()) return it->second;
  measureCount.fetch_add(1, std::memory_order_relaxed);
  const CGSize size = TextLayout(content, maxWidth).size();
  if (measured.sizes.size() >= MeasuredSizes::kMaxEntries) measured.sizes.clear();
  measured.sizes.emplace(std::move(key), size);
  return size;
}

std::uint64_t TextLayout::textsMeasured() {
  return measureCount.load(std::memory_order_relaxed);
}

void TextLayout::forgetMeasuredSizes() {
  measuredGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Fontconfig keeps its configuration and font patterns for the life of the process; leak checkers
// of sanitizer builds would report them in every program that lays out text.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
