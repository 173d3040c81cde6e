/*
 * Checks the control-character helpers against tables of UTF-8 inputs. withoutControlCharacters
 * decides what text is kept, while escapingControlCharacters and hasControlCharacters decide how
 * text is shown in diagnostics. Each case is traced with its input so a failure names it.
 */
#include "assistant/ControlCharacters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tab and line feed are kept, and other C0 controls, DEL and carriage return go. For an escape
// sequence only the escape byte goes, so "\x1b[2Jcleared\r" keeps "[2Jcleared". In "\xC2\x7F" the
// lead byte is not a complete sequence and stays, while the DEL after it is dropped.
TEST(ControlCharactersTest, PiecesKeepTabLineFeedAndEverythingButControls) {
  struct Case {
    std::string text;
    std::string kept;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"tab\there\nline", "tab\there\nline"},
      {std::string("N\0U\x01L\x1f", 6), "NUL"},
      {"\x1b[2Jcleared\r", "[2Jcleared"},
      {"C1 \xC2\x80\xC2\x9B\xC2\x9F gone", "C1  gone"},
      {"DEL\x7f gone\x7f\x7f", "DEL gone"},
      // Next line ends a line, as a line feed.
      {"one\xC2\x85two\xC2\x85", "one\ntwo\n"},
      // Neighbours of the C1 range, bidirectional marks and invalid bytes stay.
      {"\xC2\xA0\xC2\x7F", "\xC2\xA0\xC2"},
      {"\xC2\xA0\xC2\x41", "\xC2\xA0\xC2\x41"},
      {"\xE2\x80\x8F\xE2\x80\xAE\xE2\x81\xA6rtl", "\xE2\x80\x8F\xE2\x80\xAE\xE2\x81\xA6rtl"},
      {"\xFF\xC2", "\xFF\xC2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(withoutControlCharacters(c.text), c.kept);
  }
}

TEST(ControlCharactersTest, DiagnosticsShowControlsAsEscapes) {
  struct Case {
    std::string text;
    std::string shown;
    bool hasControls;
  };
  const Case cases[] = {
      {"plain \xE2\x80\x8F text", "plain \xE2\x80\x8F text", false},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd", true},
      {std::string("\x1b[31mred\0", 9), "\\u001B[31mred\\u0000", true},
      {"\x7f\xC2\x85", "\\u007F\\u0085", true},
      {"\xC2\xA0\xC2", "\xC2\xA0\xC2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(escapingControlCharacters(c.text), c.shown);
    EXPECT_EQ(hasControlCharacters(c.text), c.hasControls);
  }
}

}  // namespace
