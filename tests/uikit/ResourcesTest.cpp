/*
 * Checks how colours, images and symbols come out of a bundle's resource files, and how each
 * resource file is guarded when it is read. Each test builds a bundle over a TempDir, writes
 * Assets.json, Symbols.json, PNG or SVG files into it, and then looks names up through UIColor and
 * UIImage. kAssets puts good entries next to a malformed colour and an image entry whose file is
 * never written, so failure paths run alongside successful ones. The last test crosses every
 * resource file with several kinds of broken file and expects the process to stop with a message
 * naming the file and the reason.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINib.h"
#include "tests/uikit/UIKitTestSupport.h"

namespace {
// Writes a w by h PNG painted solid red, creating its folders first; the context is destroyed
// before the surface it draws on.
void writePng(const std::filesystem::path& path, int w, int h) {
  std::filesystem::create_directories(path.parent_path());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// key-bg-color has light and dark variants, shift-enabled has only a light one that carries alpha,
// broken holds a value that is no colour, and missing-file points at a path no test writes.
const char* kAssets = R"({
  "colors": {
    "key-bg-color": {"light": "#FFFFFF", "dark": "#6B6B6B"},
    "shift-enabled": {"light": "#0DA07080"},
    "broken": {"light": "not a colour"}
  },
  "images": {"emoji-icon": "images/smile.png", "missing-file": "images/none.png"}
})";
}  // namespace

TEST(NamedColorTest, ColoursComeFromTheAssetCatalogue) {
  TempDir dir;
  dir.write("Assets.json", kAssets);
  Bundle bundle(dir.path());
  auto key = UIColor::colorNamed("key-bg-color", bundle);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->cgColor().isEqual(CGColor::white(1)));
  // The plain cgColor is the light variant; resolving against a dark trait collection gives the
  // dark hex value.
  EXPECT_TRUE(key->resolvedCGColor(UITraitCollection(UIUserInterfaceStyle::dark))
                  .isEqual(CGColor::rgba(0x6B / 255.0, 0x6B / 255.0, 0x6B / 255.0)));
  auto shift = UIColor::colorNamed("shift-enabled", bundle);
  ASSERT_TRUE(shift);
  EXPECT_TRUE(shift->cgColor().isEqual(
      CGColor::rgba(0x0D / 255.0, 0xA0 / 255.0, 0x70 / 255.0, 0x80 / 255.0)));
  EXPECT_FALSE(shift->hasDarkVariant());
  // An unknown name and an entry whose value does not parse both yield nullptr, not a default
  // colour.
  EXPECT_EQ(UIColor::colorNamed("no-such-colour", bundle), nullptr);
  EXPECT_EQ(UIColor::colorNamed("broken", bundle), nullptr);
}

TEST(NamedColorTest, AMissingOrDamagedCatalogueHasNoColours) {
  TempDir empty;
  // A bundle with no catalogue and one whose JSON is cut short both yield nullptr for every name.
  EXPECT_EQ(UIColor::colorNamed("key-bg-color", Bundle(empty.path())), nullptr);
  TempDir damaged;
  damaged.write("Assets.json", "{\"colors\": [1, 2");
  EXPECT_EQ(UIColor::colorNamed("key-bg-color", Bundle(damaged.path())), nullptr);
}

TEST(NamedColorTest, HexAndSystemColours) {
  EXPECT_TRUE(UIColor::colorWithHexString("#0DA070")->cgColor().isEqual(
      CGColor::rgba(13 / 255.0, 160 / 255.0, 112 / 255.0)));
  // The leading # is optional and eight digits carry alpha, so FFFFFF00 is white with zero alpha.
  // Empty, five-digit, non-hex and seven-digit strings are refused.
  EXPECT_TRUE(UIColor::colorWithHexString("FFFFFF00")->cgColor().isEqual(CGColor::white(1, 0)));
  for (const char* bad : {"", "#12345", "#GGGGGG", "#1234567"})
    EXPECT_EQ(UIColor::colorWithHexString(bad), nullptr) << bad;
  EXPECT_TRUE(UIColor::clearColor()->cgColor().isClear());
  // labelColor is black in light style and white when resolved for dark.
  EXPECT_TRUE(UIColor::labelColor()->cgColor().isEqual(CGColor::black()));
  EXPECT_TRUE(UIColor::labelColor()
                  ->resolvedCGColor(UITraitCollection(UIUserInterfaceStyle::dark))
                  .isEqual(CGColor::white(1)));
  EXPECT_TRUE(UIColor::blackColor()->colorWithAlphaComponent(0.25)->cgColor().isEqual(
      CGColor::rgba(0, 0, 0, 0.25)));
  // The comparison is between pointers, so systemColorNamed must hand back the very object that
  // labelColor returns.
  EXPECT_EQ(UIColor::systemColorNamed("labelColor"), UIColor::labelColor());
  EXPECT_EQ(UIColor::systemColorNamed("mauveColor"), nullptr);
}

TEST(ImageTest, NamedImagesArePngOrSvgFiles) {
  TempDir dir;
  dir.write("Assets.json", kAssets);
  writePng(dir.path() / "images" / "smile.png", 24, 12);
  writePng(dir.path() / "images" / "retina@2x.png", 40, 40);
  dir.write("images/logo.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'><rect width='30' "
            "height='20' fill='blue'/></svg>");
  dir.write("images/box.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 8'><rect width='16' "
            "height='8'/></svg>");
  dir.write("images/bad.png", "not a png");
  Bundle bundle(dir.path());

  // The catalogue maps emoji-icon to its file. A raster image is not drawn as a template unless
  // the caller asks for one, as a system button does, or the image is given the alwaysTemplate
  // rendering mode.
  auto emoji = UIImage::imageNamed("emoji-icon", bundle);
  ASSERT_TRUE(emoji);
  EXPECT_TRUE(emoji->size().isEqual({24, 12}));
  EXPECT_EQ(emoji->CGImage()->kind(), CGImage::Kind::raster);
  EXPECT_FALSE(emoji->drawsAsTemplate());
  EXPECT_TRUE(emoji->drawsAsTemplate(true));  // as a system button shows it
  EXPECT_TRUE(
      emoji->imageWithRenderingMode(UIImageRenderingMode::alwaysTemplate)->drawsAsTemplate());

  // The @2x suffix halves the point size, so 40 pixels give 20 points.
  auto retina = UIImage::imageNamed("retina@2x", bundle);
  ASSERT_TRUE(retina);
  EXPECT_TRUE(retina->size().isEqual({20, 20}));
  // SVG size comes from the width and height attributes, or from the viewBox when those are
  // absent, and a name may be given with or without its extension.
  auto logo = UIImage::imageNamed("logo", bundle);
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->CGImage()->kind(), CGImage::Kind::svg);
  EXPECT_TRUE(logo->size().isEqual({30, 20}));
  auto box = UIImage::imageNamed("box.svg", bundle);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->size().isEqual({16, 8}));

  // An unknown name, an entry whose file is absent, a file that is not a PNG, and a name that
  // climbs out with .. all give nullptr.
  for (const char* missing : {"no-such-image", "missing-file", "bad", "../Assets.json"})
    EXPECT_EQ(UIImage::imageNamed(missing, bundle), nullptr) << missing;
}

TEST(SymbolTest, KnownSymbolsAreGlyphsOfTheIconFontAndUnknownOnesAreNone) {
  // Every symbol name the keyboard draws.
  for (const char* name :
       {"shift", "shift.fill", "delete.left", "delete.left.fill", "globe", "wand.and.stars",
        "pencil", "info.circle.fill", "arrowshape.turn.up.left.fill", "ellipsis", "kashida.arabic",
        "textformat.abc.dottedunderline", "text.badge.minus"}) {
    // Each name the keyboard draws must map to a template glyph image in the Material Icons font
    // with a positive width.
    auto image = UIImage::systemImageNamed(name);
    ASSERT_TRUE(image) << name;
    EXPECT_TRUE(image->isSymbolImage()) << name;
    EXPECT_TRUE(image->drawsAsTemplate()) << name;
    EXPECT_EQ(image->CGImage()->kind(), CGImage::Kind::glyph) << name;
    EXPECT_EQ(image->CGImage()->font().family, "Material Icons") << name;
    EXPECT_GT(image->size().width, 0) << name;
  }
  EXPECT_EQ(UIImage::systemImageNamed("no.such.symbol"), nullptr);
  EXPECT_EQ(UIImage::systemImageNamed(""), nullptr);

  // Size grows with the configured point size, the configuration is kept on the image, and
  // imageWithConfiguration resizes an existing symbol.
  auto small = UIImage::systemImageNamed(
      "globe", UIImageSymbolConfiguration::configurationWithPointSize(
                   12, UIImageSymbolWeight::light, UIImageSymbolScale::medium));
  auto large = UIImage::systemImageNamed(
      "globe", UIImageSymbolConfiguration::configurationWithPointSize(
                   20, UIImageSymbolWeight::light, UIImageSymbolScale::medium));
  ASSERT_TRUE(small && large);
  EXPECT_GT(large->size().width, small->size().width);
  EXPECT_EQ(large->symbolConfiguration()->weight(), UIImageSymbolWeight::light);
  EXPECT_GT(
      large->imageWithConfiguration(UIImageSymbolConfiguration::configurationWithPointSize(30))
          ->size()
          .width,
      large->size().width);
}

TEST(SymbolTest, ASymbolMapMayUseCodepointsOrLigatureNames) {
  TempDir dir;
  dir.write("Symbols.json", R"({"a": "\ue894", "b": "\\ue14a", "c": "backspace", "d": 5})");
  Bundle bundle(dir.path());
  // Symbols.json in the bundle supplies these names. For a, the JSON parser decodes the escape
  // itself. b keeps a literal backslash escape that the loader must turn into a character. c is a
  // ligature name kept as plain text, and d is not a string, so it gives no image.
  auto a = UIImage::systemImageNamed("a", nullptr, bundle);
  auto b = UIImage::systemImageNamed("b", nullptr, bundle);
  auto c = UIImage::systemImageNamed("c", nullptr, bundle);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->CGImage()->text(), "\xee\xa2\x94");
  EXPECT_EQ(b->CGImage()->text(), "\xee\x85\x8a");
  EXPECT_EQ(c->CGImage()->text(), "backspace");
  EXPECT_EQ(UIImage::systemImageNamed("d", nullptr, bundle), nullptr);
}

// A glyph is text: a surrogate half written out as an escape, or a string that is no UTF-8, is
// no glyph; the entry is skipped with a diagnostic naming it and the others stay.
TEST(SymbolTest, EntriesThatAreNotUnicodeCharactersAreSkipped) {
  struct Case {
    const char* name;
    std::string value;  // as written in the file
  };
  // Each bad value is written with a doubled backslash, so the JSON parser leaves the escape as
  // text and the loader's own escape handling meets it.
  const Case cases[] = {
      {"loneHighSurrogate", R"("\\uD800")"},
      {"loneLowSurrogate", R"("\\udfff")"},
      {"nul", R"("\\u0000")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The good entry sits beside the bad one in every file, so the check after the diagnostic
    // shows that one bad entry does not discard the rest of the map.
    dir.write("Symbols.json", R"({"ok": "\\ue894", "bad": )" + c.value + "}");
    Bundle bundle(dir.path());
    ::testing::internal::CaptureStderr();
    auto bad = UIImage::systemImageNamed("bad", nullptr, bundle);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bad, nullptr);
    EXPECT_NE(err.find("symbol \"bad\" is not a Unicode character; skipped"), std::string::npos)
        << err;
    auto ok = UIImage::systemImageNamed("ok", nullptr, bundle);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->CGImage()->text(), "\xee\xa2\x94");
  }
}

// The catalogue files are read with a bound and a clear message; nothing is read without end.
TEST(NamedColorTest, CatalogueFilesAreReadWithABound) {
  TempDir dir;
  // Two hundred nested arrays go far past the 64-level limit, so the load yields no image and
  // reports the depth on stderr.
  dir.write("Symbols.json", std::string(200, '[') + std::string(200, ']'));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(UIImage::systemImageNamed("keyboard", nullptr, Bundle(dir.path())), nullptr);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Symbols.json is nested deeper than 64 levels"), std::string::npos) << err;
}

// Every resource is a regular file read within a bound. A device that reads without end, a FIFO
// (which would hold the process at open) or a folder in a resource's place is a broken bundle:
// the program stops at once with a message that names the file.
TEST(ResourcesDeathTest, EveryResourceIsARegularFileReadWithABound) {
  struct Resource {
    const char* file;
    std::size_t bound;
    std::function<void(const Bundle&)> load;
  };
  // The bounds are 1 MiB for Info.json and Localizable.strings and 4 MiB for the other files; each
  // lambda performs the lookup that reads its file.
  const Resource resources[] = {
      {"Info.json", std::size_t(1) << 20, [](const Bundle& b) { b.infoDictionary(); }},
      {"Localizable.strings", std::size_t(1) << 20,
       [](const Bundle& b) { b.localizedStringForKey("Reply"); }},
      {"Assets.json", std::size_t(4) << 20,
       [](const Bundle& b) { UIColor::colorNamed("key-bg-color", b); }},
      {"Symbols.json", std::size_t(4) << 20,
       [](const Bundle& b) { UIImage::systemImageNamed("keyboard", nullptr, b); }},
      {"KeyboardView.nib.json", std::size_t(4) << 20,
       [](const Bundle& b) {
         UINib::nibWithNibName("KeyboardView", &b)->instantiateWithOwner(nullptr);
       }},
  };
  struct Kind {
    const char* name;
    std::function<void(const std::filesystem::path&, std::size_t bound)> make;
    const char* why;
  };
  // The why strings are regular expressions for EXPECT_DEATH, so the parentheses are escaped and
  // the size in MiB matches any number.
  const Kind kinds[] = {
      {"devZero",
       [](const std::filesystem::path& p, std::size_t) {
         std::filesystem::create_symlink("/dev/zero", p);
       },
       "it is not a regular file \\(a character device\\)"},
      {"fifo",
       [](const std::filesystem::path& p, std::size_t) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "it is not a regular file \\(a FIFO\\)"},
      {"directory",
       [](const std::filesystem::path& p, std::size_t) { std::filesystem::create_directory(p); },
       "it is a directory"},
      {"oneByteTooLarge",
       [](const std::filesystem::path& p, std::size_t bound) {
         // The file is one byte over the bound, made of spaces.
         std::ofstream(p) << std::string(bound + 1, ' ');
       },
       "it is larger than [0-9]+ MiB"},
  };
  for (const auto& resource : resources) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(resource.file) + " " + kind.name);
      TempDir dir;
      // Info.json is written first so that the bundle has a valid info file; when Info.json is
      // itself the file under test, it is removed and replaced by the broken kind.
      dir.write("Info.json", R"({"CFBundleIdentifier": "test.resources"})");
      std::filesystem::remove(dir.path() / resource.file);
      kind.make(dir.path() / resource.file, resource.bound);
      // An ASSERT inside a make lambda, as with mkfifo, returns only from the lambda, so its fatal
      // failure is checked here before the load runs.
      ASSERT_FALSE(HasFatalFailure());
      Bundle bundle(dir.path());
      std::string file = resource.file;
      // Dots in the file name are escaped for the regex, and each search resumes two places on to
      // step past the inserted backslash and the dot. Info.json becomes Info\.json, and
      // KeyboardView.nib.json gets both of its dots escaped.
      for (std::size_t i = file.find('.'); i != std::string::npos; i = file.find('.', i + 2))
        file.insert(i, "\\");
      EXPECT_DEATH(resource.load(bundle), file + ": " + kind.why);
    }
  }
}
