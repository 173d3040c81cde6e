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
