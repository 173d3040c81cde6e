#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/quartz/CALayerContent.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/quartz/FontDescription.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

// The one place where text becomes a Pango layout, so that what uikit measures is exactly what
// the renderer draws. Layouts are built in a per-thread Pango context with hinting off and
// unrounded glyph positions: sizes scale linearly with the drawing scale and do not depend on
// the target. Measuring is thread-safe; a TextLayout object stays on the thread that made it.
//
// Units are points. Sizes are exact (not rounded); uikit rounds up where the platform does.
// An empty text measures 0 x 0.
class TextLayout {
 public:
  // `maxWidth`: the width to wrap or truncate at; none = no limit (each paragraph one line).
  TextLayout(const CALayerTextContent& content, std::optional<CGFloat> maxWidth);
  // The layout a layer's text content is drawn with inside `bounds` (its width minus insets).
  static TextLayout forBounds(const CALayerTextContent& content, const CGRect& bounds);
  ~TextLayout();
  TextLayout(TextLayout&& other) noexcept;
  TextLayout& operator=(TextLayout&& other) noexcept;
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // Size of the lines shown (at most numberOfLines of them).
  CGSize size() const { return size_; }
  int lineCount() const { return shownLines_; }
  PangoLayout* pangoLayout() const { return layout_; }
  // Top-left of the text inside `bounds`: insets, vertical alignment and content offset.
  CGPoint origin(const CGRect& bounds) const;
  // Draws into `cr` (user space = the layer's coordinates) clipped to `bounds`, in the content's
  // colour. Leaves the cairo state as it was.
  void draw(cairo_t* cr, const CGRect& bounds) const;

  // Size of `text` in `font`, as a label with these settings would show it.
  static CGSize measure(const std::string& text, const FontDescription& font,
                        std::optional<CGFloat> maxWidth = std::nullopt, int numberOfLines = 0,
                        NSLineBreakMode lineBreakMode = NSLineBreakMode::byWordWrapping);
  // Sizes are kept by text, font, width, lines and language: a text is laid out to be measured
  // once (per thread).
  static CGSize measure(const CALayerTextContent& content, std::optional<CGFloat> maxWidth);
  // Texts laid out by measure() (all threads): what it did not find kept.
  static std::uint64_t textsMeasured();
  // The kept sizes are dropped, on every thread: for when the fonts or the locale change.
  static void forgetMeasuredSizes();

  // The height of the layout's text as one paragraph of a longer text: the lines' height, and
  // for an empty text the height of the empty line it would be.
  static CGFloat paragraphHeight(const TextLayout& layout);
  // Where the last line starts: its byte index and its top; none for a single line.
  static std::optional<std::pair<std::size_t, CGFloat>> lastLineStart(const TextLayout& layout);

  // Pango layouts made in this process and the bytes of text they held (all threads).
  static std::uint64_t layoutsMade();
  static std::uint64_t bytesLaidOut();

  // Platform weight (-1...1) to a Pango/CSS weight (100...1000), piecewise linear between the
  // named weights (ultraLight 100 ... black 900).
  static int pangoWeight(CGFloat platformWeight);
  // The Pango family for a font: its family (the system family when empty). Emoji, which it
  // lacks, come from fontconfig's fallback (Noto Color Emoji).
  static std::string familyList(const FontDescription& font);

  // The language of text that has none of its own: the locale's (LC_ALL, else LC_CTYPE, else
  // LANG), else English. Never "C": Pango takes that for a language of every script, and then
  // no script run asks fontconfig for the fonts of its own languages (Tamil would come from a
  // Grantha font, with dotted circles on its vowel signs).
  static const std::string& defaultLanguage();
  // The same for given values of the three variables (null or empty: unset).
  static std::string defaultLanguageFor(const char* lcAll, const char* lcCtype, const char* lang);
  // A BCP 47 tag as Pango and fontconfig know it: lower case, "-" between the parts, Chinese
  // with its region ("zh" and "zh-Hans" are zh-cn, "zh-Hant" zh-tw); empty stays empty.
  static std::string pangoLanguageTag(const std::string& tag);
  // The language a layout of this content is in (its own, else the default), as Pango's tag.
  static std::string languageOf(const CALayerTextContent& content);

 private:
  CALayerTextContent content_;
  PangoLayout* layout_ = nullptr;
  bool hasWidth_ = false;
  CGFloat width_ = 0;
  CGSize size_;
  int shownLines_ = 0;
};
