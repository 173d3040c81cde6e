#include <gtest/gtest.h>

#include "platform/host/HostDocument.h"

TEST(HostDocumentTest, DeleteBackwardRemovesWholeCharactersOrTheSelection) {
  struct Case {
    const char* marked;
    const char* expected;
  };
  const Case cases[] = {
      {"abc|", "ab|"},
      {"a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA|b", "a|b"},  // flag: two regional indicators
      {"x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7|",
       "x|"},                     // family
      {"cafe\xCC\x81|", "caf|"},  // e + combining acute
      {"|abc", "|abc"},
      {"", "|"},
      // Read back from the cursor only: the character must still be found whole.
      {"ab\r\n|", "ab|"},
      {"a\n\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7|",
       "a\n\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA|"},  // the last of two flags
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB|",
       "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA|"},  // an odd indicator after a flag
      {"ab\xFF|", "ab|"},                     // a bad byte stands alone
      {"a\xCC\x81\xCC\x81"
       "b|c",
       "a\xCC\x81\xCC\x81|c"},  // two marks on one letter
  };
  for (const auto& c : cases) {
    auto doc = HostDocument::fromMarked(c.marked);
    doc.deleteBackward();
    EXPECT_EQ(doc.marked(), c.expected) << c.marked;
  }

  auto doc = HostDocument::fromMarked("hello world|");
  doc.select(0, 6);
  EXPECT_EQ(doc.marked(), "[hello ]world");
  EXPECT_TRUE(doc.deleteBackward());
  EXPECT_EQ(doc.marked(), "|world");
}

TEST(HostDocumentTest, InsertReplacesTheSelectionAndCursorMovesByCharacters) {
  auto doc = HostDocument::fromMarked("one |three");
  doc.insertText("two ");
  EXPECT_EQ(doc.marked(), "one two |three");
  doc.select(4, 3);
  doc.insertText("2");
  EXPECT_EQ(doc.marked(), "one 2| three");
  doc.moveCursor(-100);
  EXPECT_EQ(doc.marked(), "|one 2 three");
  doc.setText("a\xF0\x9F\x98\x80", "b");
  doc.moveCursor(-1);
  EXPECT_EQ(doc.marked(),
            "a|\xF0\x9F\x98\x80"
            "b");
  doc.setCursor(3);  // inside the emoji: snaps back to its start
  EXPECT_EQ(doc.cursor(), 1u);
}

TEST(HostDocumentTest, TheProxyMovesTheCursorByUTF16UnitsFromTheSelectionsEnd) {
  struct Case {
    const char* document;
    // A selection of this many bytes from the cursor first.
    std::size_t selected;
    long offset;
    const char* after;
  };
  const Case cases[] = {
      {"abc|def", 0, -2, "a|bcdef"},
      {"abc|def", 0, 2, "abcde|f"},
      {"abc|def", 0, 100, "abcdef|"},
      {"abc|def", 0, -100, "|abcdef"},
      // From the selection's end, which goes.
      {"ab|cdef", 2, 0, "abcd|ef"},
      {"ab|cdef", 2, -3, "a|bcdef"},
      // An emoji outside the Basic Multilingual Plane is two units; a family is one character.
      {"a\xF0\x9F\x98\x80|b", 0, -2,
       "a|\xF0\x9F\x98\x80"
       "b"},
      {"a|\xF0\x9F\x98\x80"
       "b",
       0, 1,
       "a|\xF0\x9F\x98\x80"
       "b"},
      {"x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9|", 0, -1,
       "x|\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    HostDocument doc = HostDocument::fromMarked(c.document);
    if (c.selected > 0) doc.select(doc.cursor(), c.selected);
    HostTextDocumentProxy proxy(doc);
    int edits = 0;
    proxy.onKeyboardEdit = [&] { ++edits; };
    proxy.adjustTextPositionByCharacterOffset(c.offset);
    EXPECT_EQ(doc.marked(), c.after);
    EXPECT_EQ(edits, 1);
  }
}

TEST(HostDocumentTest, ProxyContextsAreAbsentWhenEmptyAndLimitedToCharacters) {
  auto doc = HostDocument::fromMarked("|");
  HostTextDocumentProxy proxy(doc);
  EXPECT_FALSE(proxy.documentContextBeforeInput().has_value());
  EXPECT_FALSE(proxy.documentContextAfterInput().has_value());
  EXPECT_FALSE(proxy.hasText());
  proxy.emptyContextIsAbsent = false;
  EXPECT_EQ(proxy.documentContextBeforeInput(), "");

  doc.setText("The quick \xF0\x9F\xA6\x8A", " jumps");
  proxy.contextLimit = 3;
  EXPECT_EQ(proxy.documentContextBeforeInput(), "k \xF0\x9F\xA6\x8A");
  EXPECT_EQ(proxy.documentContextAfterInput(), " ju");
  proxy.contextLimit.reset();
  EXPECT_EQ(proxy.documentContextBeforeInput(), "The quick \xF0\x9F\xA6\x8A");
  EXPECT_TRUE(proxy.hasText());

  int edits = 0, changes = 0;
  proxy.onKeyboardEdit = [&] { ++edits; };
  doc.onChange = [&] { ++changes; };
  proxy.deleteBackward();
  proxy.insertText("!");
  EXPECT_EQ(doc.marked(), "The quick !| jumps");
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(changes, 2);
}

TEST(HostDocumentTest, TheProxyReportsABoundedContextNeverCuttingACharacter) {
  const std::string flags = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
  const std::string acute = "e\xCC\x81";
  struct Case {
    std::string before, after;
    std::size_t limit;
    std::string contextBefore, contextAfter;
  };
  const Case cases[] = {
      // Three code points reach into the first flag: only the whole second one is given.
      {flags, flags, 3, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
      {acute + acute, acute + acute, 3, acute, acute},
      {"ab" + acute, "cd", 2, acute, "cd"},
      {"short", "text", 4000, "short", "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    HostDocument doc(c.before, c.after);
    HostTextDocumentProxy proxy(doc);
    proxy.contextLimit = c.limit;
    EXPECT_EQ(proxy.documentContextBeforeInput(), c.contextBefore);
    EXPECT_EQ(proxy.documentContextAfterInput(), c.contextAfter);
  }

  // Unless told otherwise, a megabyte on each side gives the platform-like bound.
  const std::string megabyte(1 << 20, 'x');
  HostDocument doc(megabyte, megabyte);
  HostTextDocumentProxy proxy(doc);
  ASSERT_EQ(proxy.contextLimit, HostTextDocumentProxy::kContextLimit);
  EXPECT_EQ(proxy.documentContextBeforeInput()->size(), HostTextDocumentProxy::kContextLimit);
  EXPECT_EQ(proxy.documentContextAfterInput()->size(), HostTextDocumentProxy::kContextLimit);
  EXPECT_TRUE(proxy.hasText());
}
