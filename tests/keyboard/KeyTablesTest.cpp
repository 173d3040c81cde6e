/*
 * Checks the fixed keyboard tables: the key rows of the letters, numbers and symbols layouts, the
 * mapping from key titles and numeric tags to KeyType, the raw strings of ReplyCollectionType, and
 * the accessory option titles and icons. The layout tests read each table both through its own
 * accessor and through keysForState, and compare addresses to show that both return the same
 * stored object. One test calls the accessors from eight threads at once to show that the tables
 * are built a single time. KeyType and ReplyCollectionType are checked both ways, from a string or
 * tag to the value and back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include "keyboard/AccessoryOptionsCellType.h"
#include "keyboard/KeyType.h"
#include "keyboard/KeyboardState.h"
#include "keyboard/KeyboardTables.h"
#include "keyboard/ReplyCollectionType.h"

namespace {
// The three states that every per-layout test loops over.
const KeyboardState kStates[] = {KeyboardState::letters, KeyboardState::numeric,
                                 KeyboardState::symbols};

// Row lengths of a layout, so that a whole layout's shape compares in one EXPECT_EQ; letters gives
// {10, 9, 9, 5}.
std::vector<std::size_t> rowSizes(const KeyLayout& layout) {
  std::vector<std::size_t> sizes;
  for (const auto& row : layout) sizes.push_back(row.size());
  return sizes;
}

// True if any row holds a key equal to this title; the match is on the whole string, so "shift"
// does not match "Shift".
bool contains(const KeyLayout& layout, const std::string& key) {
  for (const auto& row : layout) {
    if (std::find(row.begin(), row.end(), key) != row.end()) return true;
  }
  return false;
}
}  // namespace

// Row 0 is the top row, which starts with "q" in letters; the letters row 2 is framed by shift and
// delete.
TEST(KeyLayoutTest, RowsHaveTheirKeys) {
  EXPECT_EQ(rowSizes(lettersKeys()), (std::vector<std::size_t>{10, 9, 9, 5}));
  EXPECT_EQ(rowSizes(numericKeys()), (std::vector<std::size_t>{10, 10, 7, 4}));
  EXPECT_EQ(rowSizes(symbolsKeys()), (std::vector<std::size_t>{10, 10, 7, 4}));

  EXPECT_EQ(lettersKeys()[0].front(), "q");
  EXPECT_EQ(lettersKeys()[2].front(), "shift");
  EXPECT_EQ(lettersKeys()[2].back(), "delete");
  EXPECT_EQ(lettersKeys()[3],
            (std::vector<std::string>{"123", "emoji", "selectKeyboard", "space", "return"}));
  EXPECT_EQ(numericKeys()[1][8], "@");
  EXPECT_EQ(numericKeys()[1][9], "\"");
  EXPECT_EQ(numericKeys()[2][5], "'");
  EXPECT_EQ(numericKeys()[2].front(), "#+=");
  EXPECT_EQ(symbolsKeys()[1],
            (std::vector<std::string>{"_", "\\", "|", "~", "<", ">", "\xe2\x82\xac", "\xc2\xa3",
                                      "\xc2\xa5", "\xc2\xb7"}));
  EXPECT_EQ(symbolsKeys()[2].front(), "123");

  // The two non-letter layouts share row 3 and differ in row 2 only by its first key.
  EXPECT_EQ(numericKeys()[3], symbolsKeys()[3]);
  // Drops the first key of each row 2, which is "#+=" in numbers and "123" in symbols, and
  // compares the remaining six keys.
  EXPECT_EQ(std::vector<std::string>(numericKeys()[2].begin() + 1, numericKeys()[2].end()),
            std::vector<std::string>(symbolsKeys()[2].begin() + 1, symbolsKeys()[2].end()));
}

TEST(KeyLayoutTest, EveryLayoutEndsInTheSameKeysAndOnlyLettersHasShiftAndEmoji) {
  for (auto state : kStates) {
    const auto& layout = keysForState(state);
    ASSERT_EQ(layout.size(), 4u);
    const auto& row3 = layout[3];
    // Guards the end-minus-three below, which would step before begin on a row of fewer than three
    // keys.
    ASSERT_GE(row3.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(row3.end() - 3, row3.end()),
              (std::vector<std::string>{"selectKeyboard", "space", "return"}));
    // Compares presence with the state test, so shift or emoji turning up in numbers or symbols
    // fails just as their absence from letters would.
    EXPECT_EQ(contains(layout, "shift"), state == KeyboardState::letters);
    EXPECT_EQ(contains(layout, "emoji"), state == KeyboardState::letters);
  }
  // Address checks: keysForState hands back the very tables that the named accessors return, not
  // copies.
  EXPECT_EQ(&keysForState(KeyboardState::numeric), &numericKeys());
  EXPECT_EQ(&keysForState(KeyboardState::symbols), &symbolsKeys());
}

TEST(KeyLayoutTest, EveryKeyNameMakesTheRightKind) {
  const std::set<std::string> special = {"shift", "delete", "123", "emoji", "selectKeyboard",
                                         "space", "return", "#+=", "ABC"};
  for (auto state : kStates) {
    for (const auto& row : keysForState(state)) {
      for (const auto& key : row) {
        // Every title outside the special set must map to character and be non-empty, so a
        // misspelt special title in the tables shows up as an unexpected character key.
        bool isCharacter = KeyType::fromTitle(key) == KeyType::character;
        EXPECT_EQ(isCharacter, !special.count(key)) << key;
        if (isCharacter) {
          EXPECT_FALSE(key.empty());
        }
      }
    }
  }
}

TEST(KeyLayoutTest, TablesAreBuiltOnceEvenFromManyThreads) {
  // Sized to eight before the threads start, so each thread writes only its own slot and nothing
  // reallocates while they run; i is captured by value for the same reason.
  std::vector<const KeyLayout*> seen(8);
  std::vector<const std::vector<std::string>*> titles(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      seen[i] = &lettersKeys();
      titles[i] = &accessoryOptionTitles();
    });
  }
  // Joined before reading, so every slot is written; each slot must then equal the address that a
  // later call returns, which holds only if the table was built once and kept.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(seen[i], &lettersKeys());
    EXPECT_EQ(titles[i], &accessoryOptionTitles());
  }
}

TEST(KeyTypeTest, FromTitle) {
  struct Case {
    const char* title;
    KeyType expected;
  };
  // Only exact, case-sensitive titles pick a special kind; "Shift", a trailing space, the empty
  // string and even "capsLock" all fall back to character, so capsLock never comes from a title.
  const Case cases[] = {
      {"shift", KeyType::shift},
      {"delete", KeyType::delete_},
      {"123", KeyType::numeric},
      {"emoji", KeyType::emoji},
      {"selectKeyboard", KeyType::selectKeyboard},
      {"space", KeyType::space},
      {"return", KeyType::return_},
      {"#+=", KeyType::symbols},
      {"ABC", KeyType::letters},
      {"Shift", KeyType::character},
      {"SHIFT", KeyType::character},
      {"abc", KeyType::character},
      {"", KeyType::character},
      {"capsLock", KeyType::character},
      {"shift ", KeyType::character},
      {"a", KeyType::character},
  };
  for (const auto& c : cases) {
    auto type = KeyType::fromTitle(c.title);
    EXPECT_EQ(type, c.expected) << c.title;
    // rawValue gives the numeric tag, and fromRawValue must map that tag back to the same kind.
    EXPECT_EQ(KeyType::fromRawValue(type.rawValue()), type) << "the tag gives the kind back";
  }
}

TEST(KeyTypeTest, FromRawValueAndRoundTrips) {
  // Tags outside 1001 to 1011 give no value; 1000 and 1012 sit just outside each end.
  for (int tag : {1000, 0, 999, 1012, -1001, 2002}) {
    EXPECT_FALSE(KeyType::fromRawValue(tag).has_value()) << tag;
  }
  EXPECT_EQ(KeyType::fromRawValue(1001), KeyType::character);
  EXPECT_EQ(KeyType::fromRawValue(1003), KeyType::capsLock);
  EXPECT_EQ(KeyType::fromRawValue(1011), KeyType::letters);

  const KeyType inOrder[] = {KeyType::character,      KeyType::shift,   KeyType::capsLock,
                             KeyType::delete_,        KeyType::numeric, KeyType::emoji,
                             KeyType::selectKeyboard, KeyType::space,   KeyType::return_,
                             KeyType::symbols,        KeyType::letters};
  for (int position = 0; position < 11; ++position) {
    // Tags run in the order of inOrder starting at 1001, so position 2 gives 1003, which is
    // capsLock, and position 10 gives 1011, which is letters.
    int tag = 1001 + position;
    auto type = KeyType::fromRawValue(tag);
    ASSERT_TRUE(type.has_value()) << tag;
    EXPECT_EQ(*type, inOrder[position]) << tag;
    EXPECT_EQ(type->rawValue(), tag);
  }
}

TEST(ReplyCollectionTypeTest, RawValues) {
  struct Case {
    const char* raw;
    std::optional<ReplyCollectionType> expected;
  };
  // Matching is exact: "Normal" is the raw string of default_, while "Default", other
  // capitalisations and a trailing space all read as no value.
  const Case cases[] = {
      {"Normal", ReplyCollectionType::default_},
      {"View all", ReplyCollectionType::ViewAll},
      {"Instructional", ReplyCollectionType::instructional},
      {"Default", std::nullopt},
      {"normal", std::nullopt},
      {"View All", std::nullopt},
      {"", std::nullopt},
      {"Formal ", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplyCollectionType::fromRawValue(c.raw), c.expected) << c.raw;
}

TEST(ReplyCollectionTypeTest, AllCasesInOrderWithDistinctRawValues) {
  const auto& all = ReplyCollectionType::allCases();
  ASSERT_EQ(all.size(), 23u);
  EXPECT_EQ(all.front(), ReplyCollectionType::default_);
  EXPECT_EQ(all.front().rawValue(), "Normal");
  EXPECT_EQ(all[1].rawValue(), "Formal");
  EXPECT_EQ(all[21].rawValue(), "Instructional");
  EXPECT_EQ(all.back(), ReplyCollectionType::ViewAll);
  EXPECT_EQ(all.back().rawValue(), "View all");
  // Needs std::hash for ReplyCollectionType; 23 distinct values means no two cases compare equal.
  std::unordered_set<ReplyCollectionType> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), 23u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The Case of each value equals its index in allCases, so the enumeration order and the list
    // agree; each raw string also reads back to its own case.
    EXPECT_EQ(static_cast<std::size_t>(ReplyCollectionType::Case(all[i])), i);
    EXPECT_EQ(ReplyCollectionType::fromRawValue(all[i].rawValue()), all[i]);
  }
}

TEST(AccessoryOptionsTest, TitlesAndIconsFollowTheCaseOrder) {
  // Both lists are indexed by position(type), so each must hold exactly one entry per cell type.
  ASSERT_EQ(accessoryOptionTitles().size(), kAccessoryOptionsCellTypeCount);
  ASSERT_EQ(accessoryOptionIcons().size(), kAccessoryOptionsCellTypeCount);
  EXPECT_EQ(accessoryOptionTitles(),
            (std::vector<std::string>{"Improve", "Write", "Copy text first", "Reply", "Continue",
                                      "Translate", "Spell check", "Paraphrase"}));
  struct Case {
    AccessoryOptionsCellType type;
    const char* icon;
  };
  const Case cases[] = {
      {AccessoryOptionsCellType::improve, "wand.and.stars"},
      {AccessoryOptionsCellType::copyTextFirst, "info.circle.fill"},
      {AccessoryOptionsCellType::reply, "arrowshape.turn.up.left.fill"},
      {AccessoryOptionsCellType::continue_, "ellipsis"},
      {AccessoryOptionsCellType::translate, "kashida.arabic"},
      {AccessoryOptionsCellType::spellCheck, "textformat.abc.dottedunderline"},
      {AccessoryOptionsCellType::paraphrase, "text.badge.minus"},
  };
  for (const auto& c : cases) EXPECT_EQ(accessoryOptionIcons()[position(c.type)], c.icon);
  EXPECT_EQ(accessoryOptionTitles()[position(AccessoryOptionsCellType::copyTextFirst)],
            "Copy text first");
}
