/*
 * Checks how a Bundle reads its folder: Info.json through the main bundle and infoDictionary(),
 * and Localizable.strings through localizedStringForKey and parseStringsFile. A missing key comes
 * back as itself, or as the given fallback. A malformed strings file fails at its first fault,
 * names that line, and keeps the entries parsed before it. Info.json is read under a 1 MiB bound,
 * and a file past it, or a device in its place, stops the process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "tests/support/TestSupport.h"

TEST(BundleTest, MainBundleReadsInfoFromTheResourcesFolder) {
  auto& bundle = Bundle::main();
  EXPECT_TRUE(std::filesystem::exists(bundle.resourcesPath() / "Info.json"));
  EXPECT_FALSE(bundle.bundleIdentifier().empty());
  EXPECT_TRUE(bundle.objectForInfoDictionaryKey("NSExtensionPrincipalClass").has_value());
  EXPECT_FALSE(bundle.objectForInfoDictionaryKey("NoSuchKey").has_value());
}

TEST(BundleTest, LocalizedStringFallsBackToTheKey) {
  TemporaryDirectory folder("kb-bundle-test-");
  const auto& dir = folder.path();
  // The text mixes a block comment, a line comment, escaped quotes and a \t escape, and the second
  // entry has no spaces around '='.
  std::ofstream(dir / "Localizable.strings")
      << "/* comment */\n\"Hello\" = \"Hallo \\\"Welt\\\"\";\n"
         "// line comment\n\"Tab\"=\"a\\tb\";\n";
  Bundle bundle(dir);
  EXPECT_EQ(bundle.localizedStringForKey("Hello"), "Hallo \"Welt\"");
  EXPECT_EQ(bundle.localizedStringForKey("Tab"), "a\tb");
  EXPECT_EQ(bundle.localizedStringForKey("Missing"), "Missing");
  EXPECT_EQ(bundle.localizedStringForKey("Missing", "Fallback"), "Fallback");
}

TEST(BundleTest, MalformedStringsKeepEntriesBeforeTheFault) {
  struct Case {
    const char* text;
    const char* error;
    std::size_t kept;
  };
  const Case cases[] = {
      {"\"a\" = \"1\";\n\"b\" = \"2\"", "line 2: expected ';'", 1},
      {"\"a\" \"1\";", "line 1: expected '='", 0},
      {"\"a\" = \"1\";\n\n\"b = \"2\";", "line 3: expected '='", 1},
      {"\"a\" = \"unterminated", "line 1: unterminated string", 0},
      {"garbage", "line 1: expected a quoted string", 0},
      {"\"a\" = \"1\";\n\"lone\" = \"\\uD800\";", "line 2: bad escape \\uD800", 1},
      {"\"low\" = \"\\UDE00 first\";", "line 1: bad escape \\UDE00", 0},
      {"\"split\" = \"\\UD83D and \\UDE00\";", "line 1: bad escape \\UD83D", 0},
      {"\"twoHighs\" = \"\\UD83D\\UD83D\";", "line 1: bad escape \\UD83D", 0},
      {"\"atEnd\" = \"\\uDBFF\";", "line 1: bad escape \\uDBFF", 0},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> out;
    std::string error;
    EXPECT_FALSE(parseStringsFile(c.text, out, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(out.size(), c.kept) << c.text;
  }
}

TEST(BundleTest, UnicodeEscapesCombineSurrogatePairs) {
  std::map<std::string, std::string> out;
  std::string error;
  ASSERT_TRUE(
      parseStringsFile("\"grin\" = \"\\UD83D\\UDE00\";\n"
                       "\"mixed\" = \"a\\ud83d\\UDC4Bb\";\n"
                       "\"bmp\" = \"\\U00e9\\u20AC\\U0041\";\n"
                       "\"lastPair\" = \"\\uDBFF\\uDFFF\";\n",
                       out, error))
      << error;
  EXPECT_EQ(out["grin"], "\xF0\x9F\x98\x80");
  EXPECT_EQ(out["mixed"],
            "a\xF0\x9F\x91\x8B"
            "b");
  EXPECT_EQ(out["bmp"],
            "\xC3\xA9\xE2\x82\xAC"
            "A");
  // DBFF with DFFF gives U+10FFFF, the highest code point, so the combination must not overflow
  // there.
  EXPECT_EQ(out["lastPair"], "\xF4\x8F\xBF\xBF");
}

// Info is read with a bound: a file too large (or a device in its place) stops the program at
// once with a message that names it, instead of being read whole.
TEST(BundleDeathTest, InfoLargerThanTheBoundStopsWithAMessage) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* message;
  };
  const Case cases[] = {
      {"tooLarge",
       [](const std::filesystem::path& p) {
         // 2 << 20 bytes of padding is 2 MiB, past the 1 MiB bound.
         std::ofstream(p) << "{\"pad\": \"" << std::string(2 << 20, 'x') << "\"}";
       },
       "Info.json: it is larger than 1 MiB"},
      {"linkToDevZero",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "Info.json: it is not a regular file \\(a character device\\)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir("kb-bundle-");
    c.make(dir.path() / "Info.json");
    Bundle bundle(dir.path());
    // The bundle is built outside EXPECT_DEATH, so only reading the info must stop the process.
    // The message is matched as a regex, which is why the second case escapes its parentheses.
    EXPECT_DEATH(bundle.infoDictionary(), c.message);
  }
}
