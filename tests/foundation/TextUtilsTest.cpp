/*
 * Checks the UTF-8 text helpers: splitting text into grapheme clusters, counting and removing
 * clusters, validating UTF-8 and locating the first bad byte, encoding code points, and converting
 * byte offsets and ranges to and from UTF-16 code units. The table-driven cases check several
 * helpers against the same expectation, so the helpers are also checked against each other.
 * Invalid bytes never make a call fail outright: they are reported through an optional validity
 * flag, and each bad byte stands as a cluster of its own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TextUtils.h"

namespace {
const std::string kFamily =
    "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"
    "\xe2\x80\x8d\xf0\x9f\x91\xa6";  // man ZWJ woman ZWJ girl ZWJ boy
const std::string kGermany = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";
const std::string kFrance = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";
const std::string kThumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
const std::string kEAcuteCombining = "e\xcc\x81";
const std::string kGrinning = "\xf0\x9f\x98\x80";
}  // namespace

TEST(GraphemeTest, ClustersFollowUserPerceivedCharacters) {
  struct Case {
    std::string text;
    std::vector<std::string> clusters;
  };
  // Each case checks four helpers against one list of clusters: the split, the count, and the
  // first and last cluster, with both of the latter nullopt for empty text. The NUL case is built
  // with an explicit length of 3 so the NUL stays in the string, and the NUL forms its own
  // cluster.
  const Case cases[] = {
      {"", {}},
      {"abc", {"a", "b", "c"}},
      {kEAcuteCombining + "x", {kEAcuteCombining, "x"}},
      {"a" + kFamily + "b", {"a", kFamily, "b"}},
      {kGermany + kFrance, {kGermany, kFrance}},
      {kGermany + "\xf0\x9f\x87\xab", {kGermany, "\xf0\x9f\x87\xab"}},  // a lone half of a flag
      {kThumbsUpMedium, {kThumbsUpMedium}},
      {"\r\n", {"\r\n"}},
      {"\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8", {"\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8"}},  // jamo
      {std::string("a\0b", 3), {"a", std::string(1, '\0'), "b"}},
  };
  for (const auto& c : cases) {
    auto split = splitGraphemeClusters(c.text);
    EXPECT_TRUE(split.validUtf8) << c.text;
    EXPECT_EQ(split.clusters, c.clusters) << c.text;
    EXPECT_EQ(graphemeCount(c.text), c.clusters.size()) << c.text;
    if (c.clusters.empty()) {
      EXPECT_FALSE(firstGrapheme(c.text).has_value());
      EXPECT_FALSE(lastGrapheme(c.text).has_value());
    } else {
      EXPECT_EQ(firstGrapheme(c.text), c.clusters.front()) << c.text;
      EXPECT_EQ(lastGrapheme(c.text), c.clusters.back()) << c.text;
    }
  }
}

TEST(GraphemeTest, RemovingTheLastCharacterRemovesAWholeCluster) {
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"h\xc3\xa9llo" + kFamily, "h\xc3\xa9llo"},
      {kEAcuteCombining, ""},
      {"ab" + kGermany + kFrance, "ab" + kGermany},
      {"ok" + kThumbsUpMedium, "ok"},
      {"x", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    // Each call drops the whole last cluster, however many bytes or code points it spans.
    EXPECT_TRUE(removeLastGrapheme(text));
    EXPECT_EQ(text, c.after);
  }
  std::string empty;
  EXPECT_FALSE(removeLastGrapheme(empty));
  EXPECT_EQ(empty, "");
}

TEST(GraphemeTest, InvalidBytesAreReportedAndStandAlone) {
  bool valid = true;
  // The bad byte counts as one cluster, giving 3, and it clears the flag.
  EXPECT_EQ(graphemeCount("ab\xff", &valid), 3u);
  EXPECT_FALSE(valid);

  // A bad byte breaks a cluster: the combining mark after it starts a cluster of its own.
  auto split = splitGraphemeClusters("e\xff\xcc\x81");
  EXPECT_FALSE(split.validUtf8);
  EXPECT_EQ(split.clusters, (std::vector<std::string>{"e", "\xff", "\xcc\x81"}));

  std::string text = "ok\xe2\x82";  // a sequence cut short
  valid = true;
  // A sequence cut short is removed one byte at a time, because each leftover byte is an invalid
  // cluster of one. Two calls take the text down to "ok".
  EXPECT_TRUE(removeLastGrapheme(text, &valid));
  EXPECT_FALSE(valid);
  EXPECT_EQ(text, "ok\xe2");
  EXPECT_TRUE(removeLastGrapheme(text));
  EXPECT_EQ(text, "ok");

  // The flag is preset to false, so the check shows that lastGrapheme writes true on valid text
  // rather than only writing false on bad text.
  valid = false;
  EXPECT_EQ(lastGrapheme("fine", &valid), "e");
  EXPECT_TRUE(valid);
}

TEST(GraphemeTest, NeverReadsPastTheEndOfTheView) {
  // The bytes after the view would complete the emoji; the view must end in three bad bytes.
  const std::string buffer = "a" + kGrinning;
  std::string_view view(buffer.data(), 4);
  bool valid = true;
  // The view holds 'a' plus the first three of kGrinning's four bytes. With the fourth byte out of
  // view, each of those three is invalid and counts as one cluster and one UTF-16 unit, giving 4.
  EXPECT_EQ(graphemeCount(view, &valid), 4u);
  EXPECT_FALSE(valid);
  EXPECT_EQ(utf16Length(view), 4u);
  EXPECT_FALSE(isValidUtf8(view));
  EXPECT_EQ(lastGrapheme(view), std::string("\x98"));
}

TEST(Utf8Test, ValidityFindsTheFirstBadByte) {
  struct Case {
    std::string text;
    bool valid;
    std::size_t badOffset;
  };
  const Case cases[] = {
      {"", true, 0},
      {"plain", true, 0},
      {kGrinning + kFamily, true, 0},
      {std::string("nul\0inside", 10), true, 0},
      {"\xf4\x8f\xbf\xbf", true, 0},   // U+10FFFF
      {"ab\x80", false, 2},            // lone continuation byte
      {"\xc0\xaf", false, 0},          // overlong '/'
      {"x\xe0\x80\xaf", false, 1},     // overlong three-byte form
      {"\xed\xa0\x80", false, 0},      // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", false, 0},  // past U+10FFFF
      {"ok\xe2\x82", false, 2},        // cut short
      {"\xfe\xff", false, 0},
      // Past the eight-byte steps over plain text.
      {"sixteen letters!\xc3\xa9 and more plain text", true, 0},
      {"sixteen letters!\x80", false, 16},
      {"seventeen letters" + kGrinning + "then\xed\xbf\xbf", false, 25},
  };
  // The last two cases put the bad byte beyond two eight-byte steps. Sixteen letters put it at 16;
  // seventeen letters plus the 4 bytes of kGrinning plus the 4 of "then" put it at 25.
  for (const auto& c : cases) {
    // 99 is a marker that no case expects, and bad is checked only when the text is invalid.
    std::size_t bad = 99;
    EXPECT_EQ(isValidUtf8(c.text, &bad), c.valid) << c.text;
    EXPECT_EQ(utf8ValidPrefix(c.text), c.valid ? c.text.size() : c.badOffset) << c.text;
    if (!c.valid) {
      EXPECT_EQ(bad, c.badOffset) << c.text;
    }
  }
}

TEST(Utf8Test, EncoderWritesScalarValuesAndRefusesTheRest) {
  struct Case {
    char32_t c;
    std::optional<std::string> bytes;  // none: refused
  };
  const Case cases[] = {
      {0x0, std::string("\0", 1)},
      {0x41, "A"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0xE9, "\xc3\xa9"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x20AC, "\xe2\x82\xac"},
      {0xD7FF, "\xed\x9f\xbf"},
      {0xD800, std::nullopt},  // surrogate halves
      {0xDBFF, std::nullopt},
      {0xDC00, std::nullopt},
      {0xDFFF, std::nullopt},
      {0xE000, "\xee\x80\x80"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x1F600, kGrinning},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
      {0x110000, std::nullopt},
      {0x7FFFFFFF, std::nullopt},
      {0xFFFFFFFF, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned long>(c.c));
    // Starting from "x" shows that a refused value appends nothing and an accepted one appends
    // after the existing text, so the whole string stays valid in every case.
    std::string out = "x";
    EXPECT_EQ(appendUtf8(out, c.c), c.bytes.has_value());
    // isUnicodeScalarValue agrees with appendUtf8 in every case: both refuse surrogate halves and
    // values above 0x10FFFF.
    EXPECT_EQ(isUnicodeScalarValue(c.c), c.bytes.has_value());
    EXPECT_EQ(out, "x" + c.bytes.value_or(""));
    EXPECT_TRUE(isValidUtf8(out));
  }
}

TEST(Utf16Test, LengthCountsCodeUnits) {
  struct Case {
    std::string text;
    std::size_t units;
  };
  const Case cases[] = {
      {"", 0},       {"abc", 3},    {"h\xc3\xa9", 2},      {kGrinning, 2},
      {kFamily, 11}, {kGermany, 4}, {kEAcuteCombining, 2}, {"\xe2\x82\xac", 1},
      {"a\xff", 2},
  };
  // A four-byte sequence counts as 2 units, a shorter one as 1, and a bad byte as 1, which is why
  // "a\xff" gives 2.
  for (const auto& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(Utf16Test, OffsetsConvertOnlyAtCharacterBoundaries) {
  const std::string text = "a" + kGrinning + "\xc3\xa9" + "b";  // bytes: 1 + 4 + 2 + 1
  struct Case {
    std::size_t utf8;
    std::optional<std::size_t> utf16;
  };
  // In units, 'a' is 1, kGrinning 2, the two-byte character 1 and 'b' 1. Byte offsets 0, 1, 5, 7
  // and 8 therefore map to 0, 1, 3, 4 and 5; bytes 2 and 6 fall inside a character and 9 is past
  // the end.
  const Case toUtf16[] = {{0, 0}, {1, 1}, {2, std::nullopt}, {5, 3}, {6, std::nullopt},
                          {7, 4}, {8, 5}, {9, std::nullopt}};
  for (const auto& c : toUtf16) EXPECT_EQ(utf16Offset(text, c.utf8), c.utf16) << c.utf8;

  const Case toUtf8[] = {{0, 0}, {1, 1}, {5, 3}, {7, 4}, {8, 5}};
  for (const auto& c : toUtf8) EXPECT_EQ(utf8Offset(text, *c.utf16), c.utf8) << *c.utf16;
  EXPECT_FALSE(utf8Offset(text, 2).has_value()) << "between the halves of a surrogate pair";
  EXPECT_FALSE(utf8Offset(text, 6).has_value()) << "past the end";
  EXPECT_FALSE(utf8Offset(text, NSNotFound).has_value());
}

TEST(Utf16Test, RangesRoundTrip) {
  const std::string text = "x" + kFamily + " " + kEAcuteCombining + kGermany;
  auto bounds = graphemeBoundaries(text);
  // Every pair of grapheme boundaries must map to UTF-16 and back to the same bytes, including the
  // empty ranges where i equals j.
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    for (std::size_t j = i; j < bounds.size(); ++j) {
      NSRange bytes{bounds[i], bounds[j] - bounds[i]};
      auto units = utf16Range(text, bytes);
      ASSERT_TRUE(units.has_value());
      EXPECT_EQ(utf8Range(text, *units), bytes);
    }
  }
  // Byte 1 is where kFamily starts, right after 'x', and its bytes span 11 UTF-16 units.
  EXPECT_EQ(utf16Range(text, {1, kFamily.size()}), (NSRange{1, 11}));
  EXPECT_FALSE(utf16Range(text, {2, 1}).has_value()) << "starts inside a character";
  EXPECT_FALSE(utf16Range(text, {0, text.size() + 1}).has_value());
  EXPECT_FALSE(utf16Range(text, {text.size() + 1, 0}).has_value());
  EXPECT_FALSE(utf8Range(text, {NSNotFound, 0}).has_value());
  EXPECT_FALSE(utf8Range(text, {1, NSNotFound}).has_value());
  EXPECT_FALSE(utf8Range(text, {0, 2}).has_value()) << "ends inside a surrogate pair";
}

TEST(NSRangeTest, Helpers) {
  NSRange r = NSMakeRange(3, 4);
  // Ranges are half-open: location 3 with length 4 covers 3 through 6, so 7 is the max but not
  // inside, and an empty range contains no location.
  EXPECT_EQ(NSMaxRange(r), 7u);
  EXPECT_TRUE(NSLocationInRange(3, r));
  EXPECT_TRUE(NSLocationInRange(6, r));
  EXPECT_FALSE(NSLocationInRange(7, r));
  EXPECT_FALSE(NSLocationInRange(0, NSMakeRange(0, 0)));
  EXPECT_EQ(NSNotFound, std::size_t(INT64_MAX));
}
