/*
 * Checks the script reader and the key-typing helpers in-process, with no keyboard-cli run.
 * parseCliScript turns a script text into numbered CliStep records, or into an error message and
 * no steps. keyStrokeFor, layoutShowing, switchKeysBetween and keyTitleMatches map a character, a
 * set of visible key titles or a pair of layouts to the key presses that produce it. Each test
 * feeds fixed inputs and compares every field the helpers fill in.
 */
#include <gtest/gtest.h>

#include "apps/driver/KeyTyper.h"
#include "apps/keyboard-cli/CliScript.h"

namespace {

using Kind = CliStep::Kind;

// The script mixes newlines and semicolons with a comment line, an empty line and an empty segment
// after a semicolon, yet gives exactly 15 steps, so comments, blank lines and empty segments make
// no step.
TEST(CliScriptTest, StepsAreSplitAtSemicolonsAndLinesButNotInsideQuotes) {
  std::vector<CliStep> steps;
  std::string error;
  ASSERT_TRUE(parseCliScript(
      "type Hello world ; tap shift\n# a comment\n\ntype \"a;b \\\"c\\\"\\n\"; pasteboard ;"
      "hold delete 1.5;hold \"Spell check\" 80ms; pick sourcePicker French Canadian;"
      "await-text resultTextView; await-text lbl 5; wait 0.25; touch 10 20.5; rotate 844x390;"
      "print document; screenshot \"out dir/k.png\"; option Spell check",
      steps, error))
      << error;
  ASSERT_EQ(steps.size(), 15u);
  EXPECT_EQ(steps[0].kind, Kind::type);
  EXPECT_EQ(steps[0].text, "Hello world");
  EXPECT_EQ(steps[1].name, "shift");
  // The semicolon inside quotes does not split the step, and the escapes \" and \n are decoded
  // into a quote and a newline.
  EXPECT_EQ(steps[2].text, "a;b \"c\"\n");
  EXPECT_EQ(steps[3].kind, Kind::pasteboard);
  // A pasteboard step with no argument is kept, with empty text.
  EXPECT_EQ(steps[3].text, "");
  EXPECT_EQ(steps[4].name, "delete");
  EXPECT_DOUBLE_EQ(steps[4].seconds, 1.5);
  EXPECT_EQ(steps[5].name, "Spell check");
  // A trailing "ms" reads the number as milliseconds (80ms becomes 0.08 s); a bare number, as in
  // "delete 1.5", is seconds.
  EXPECT_DOUBLE_EQ(steps[5].seconds, 0.08);
  EXPECT_EQ(steps[6].name, "sourcePicker");
  // For pick, the first word is the picker's name and the rest, spaces included and unquoted, is
  // the row text.
  EXPECT_EQ(steps[6].text, "French Canadian");
  // An await-text with no time gets 30 seconds; "lbl 5" gives 5.
  EXPECT_DOUBLE_EQ(steps[7].seconds, 30);
  EXPECT_DOUBLE_EQ(steps[8].seconds, 5);
  EXPECT_DOUBLE_EQ(steps[9].seconds, 0.25);
  EXPECT_EQ(steps[10].point, (CGPoint{10, 20.5}));
  EXPECT_EQ(steps[11].size, (CGSize{844, 390}));
  EXPECT_EQ(steps[12].name, "document");
  EXPECT_EQ(steps[13].name, "out dir/k.png");
  // number counts steps from 1 in script order, so index 13 is step 14; error messages name steps
  // by this number.
  EXPECT_EQ(steps[13].number, 14);
  EXPECT_EQ(steps[14].number, 15);
  EXPECT_EQ(steps.back().kind, Kind::option);
  EXPECT_EQ(steps.back().name, "Spell check");
}

// Every refused script must leave steps empty, so a partial parse never reaches the caller. The
// bounds shown are these: "-1", "1e9" and "90000" are refused while 0.25 and 30 pass, and a zero
// width is not a size.
TEST(CliScriptTest, BadStepsAreRefusedWithTheStepNamed) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"tap q; jump 3", "step 2 (jump 3): unknown step 'jump'"},
      {"wait soon", "'soon' is not a number of seconds"},
      {"wait -1", "'-1' is not a number of seconds"},
      {"wait 1e9", "'1e9' is not a number of seconds"},
      {"wait 90000", "'90000' is not a number of seconds"},
      {"hold delete", "hold needs a name and a number of seconds"},
      {"touch 10", "touch needs X and Y"},
      {"touch 10 nan", "touch needs two numbers"},
      {"rotate 844", "'844' is not a size WxH"},
      {"rotate 0x390", "'0x390' is not a size WxH"},
      {"type", "type needs a text"},
      {"tap", "tap needs a name"},
      {"type \"open", "a quote in the script is not closed"},
      {"type \"a\" b", "put the whole text in one pair of quotes"},
      {"type \"\\q\"", "unknown escape"},
      {"print", "print needs one of document, visible or an outlet name"},
      {"await-text a 1 2", "await-text needs an outlet"},
  };
  for (const auto& c : cases) {
    std::vector<CliStep> steps;
    std::string error;
    EXPECT_FALSE(parseCliScript(c.script, steps, error)) << c.script;
    // Only a substring is compared, because messages such as the first one also carry the step's
    // number and text.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.script << " -> " << error;
    EXPECT_TRUE(steps.empty());
  }
}

// keyStrokeFor gives the key's kind, its title, every layout that holds it, and whether shift is
// needed. "Q" is the "q" key with capital set, "." lies on both numeric and symbols, and space and
// return are on all three layouts with an empty title.
TEST(KeyTyperTest, EachCharacterHasItsKeyAndLayouts) {
  using S = KeyboardState;
  struct Case {
    const char* character;
    KeyType kind;
    const char* key;
    std::vector<S> layouts;
    bool capital;
  };
  const Case cases[] = {
      {"q", KeyType::character, "q", {S::letters}, false},
      {"Q", KeyType::character, "q", {S::letters}, true},
      {"7", KeyType::character, "7", {S::numeric}, false},
      {"\"", KeyType::character, "\"", {S::numeric}, false},
      {".", KeyType::character, ".", {S::numeric, S::symbols}, false},
      {"€", KeyType::character, "€", {S::symbols}, false},
      {"\\", KeyType::character, "\\", {S::symbols}, false},
      {" ", KeyType::space, "", {S::letters, S::numeric, S::symbols}, false},
      {"\n", KeyType::return_, "", {S::letters, S::numeric, S::symbols}, false},
  };
  for (const auto& c : cases) {
    auto stroke = keyStrokeFor(c.character);
    ASSERT_TRUE(stroke) << c.character;
    EXPECT_EQ(stroke->kind, c.kind) << c.character;
    EXPECT_EQ(stroke->key, c.key) << c.character;
    EXPECT_EQ(stroke->layouts, c.layouts) << c.character;
    EXPECT_EQ(stroke->capital, c.capital) << c.character;
  }
  // Refused inputs are characters no layout has (é, the emoji, tab), the empty string, and any
  // text longer than one character, key names included.
  for (const char* none : {"é", "😀", "ab", "", "\t", "shift", "delete", "123"})
    EXPECT_FALSE(keyStrokeFor(none)) << none;
}

TEST(KeyTyperTest, TheLayoutShowingAndTheWayToAnother) {
  using S = KeyboardState;
  // Titles that only one layout has decide it: letters, digits, or brackets. ".", "," and "?"
  // appear with both digits and brackets, so they cannot decide it on their own.
  EXPECT_EQ(layoutShowing({"Q", "W", "e"}), S::letters);
  EXPECT_EQ(layoutShowing({"1", "2", ".", ",", "?"}), S::numeric);
  EXPECT_EQ(layoutShowing({"[", "]", ".", ",", "?"}), S::symbols);
  EXPECT_EQ(layoutShowing({}), std::nullopt);
  EXPECT_EQ(layoutShowing({"😀"}), std::nullopt);

  EXPECT_EQ(switchKeysBetween(S::letters, S::letters), std::vector<KeyType>{});
  // The keys come back in press order. Letters to symbols goes through numeric first, so it takes
  // two presses, while symbols to letters takes one.
  EXPECT_EQ(switchKeysBetween(S::letters, S::symbols),
            (std::vector<KeyType>{KeyType::numeric, KeyType::symbols}));
  EXPECT_EQ(switchKeysBetween(S::symbols, S::numeric), std::vector<KeyType>{KeyType::numeric});
  EXPECT_EQ(switchKeysBetween(S::numeric, S::symbols), std::vector<KeyType>{KeyType::symbols});
  EXPECT_EQ(switchKeysBetween(S::symbols, S::letters), std::vector<KeyType>{KeyType::letters});

  // Case is ignored for the single letters tested, but "abc" does not match "ABC".
  EXPECT_TRUE(keyTitleMatches("Q", "q"));
  EXPECT_TRUE(keyTitleMatches("q", "Q"));
  EXPECT_FALSE(keyTitleMatches("abc", "ABC"));
  EXPECT_FALSE(keyTitleMatches(".", ","));
}

}  // namespace
