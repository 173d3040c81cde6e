/*
 * Checks how the view model stores and reads the chosen from and to languages in the standard
 * defaults of each test's own settings folder. Each read goes back to the stored value and decodes
 * it as a Language, falling back to English and Spanish when nothing readable is there. Each write
 * stores the encoded form as data under its own key. selectedLanguageIndex maps the pair onto rows
 * of the two language lists.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "tests/keyboard/KeyboardTestSupport.h"

namespace {
using Language = LanguageModel::Language;
using Code = LanguageModel::LanguageCode;

class LanguagePairTest : public KeyboardTest {
 protected:
  // No document delegate is given, because these tests use only the language storage.
  std::shared_ptr<KeyboardViewModelImp> makeViewModel() {
    return std::make_shared<KeyboardViewModelImp>(lettersKeys(), accessoryOptionTitles(),
                                                  accessoryOptionIcons(),
                                                  std::weak_ptr<KeyboardViewDelegate>(), true);
  }
  // What the extension's standard defaults hold, seen from a fresh opening of the file.
  UserDefaults standard() const { return {Bundle::main().bundleIdentifier(), defaults_->path()}; }
  // Copies each character as one byte, so the strings below are stored as data values rather than
  // strings.
  static UserDefaults::Data bytes(const std::string& s) { return {s.begin(), s.end()}; }
};
}  // namespace

TEST_F(LanguagePairTest, NothingStoredReadsEnglishToSpanish) {
  auto vm = makeViewModel();
  EXPECT_EQ(vm->selectedFromLanguage().name, "English");
  EXPECT_EQ(vm->selectedFromLanguage().code, Code::en);
  EXPECT_EQ(vm->selectedToLanguage().name, "Spanish");
  EXPECT_EQ(vm->selectedToLanguage().code, Code::es);
  // The expected rows put the from list one row ahead: English, index 20 in the shared list, is
  // from row 21, while Spanish keeps its shared index 75 in the to list.
  EXPECT_EQ(vm->selectedLanguageIndex(true), 21u);
  EXPECT_EQ(vm->selectedLanguageIndex(false), 75u);
  // Reading the default does not write it back.
  EXPECT_FALSE(standard().objectForKey("selectedFromLanguage")) << "the default is not written";
}

TEST_F(LanguagePairTest, StoredLanguagesFindTheirRows) {
  struct Case {
    Language language;
    std::size_t fromRow, toRow;
  };
  // Vietnamese gives rows 94 and 93 and French gives 26 and 25, again one apart; Auto Detect is
  // row 0 of the from list and also gives 0 on the to side.
  const Case cases[] = {
      {{"Vietnamese", Code::vi}, 94, 93},
      {{"Auto Detect", Code::ad}, 0, 0},
      {{"Franz\u00F6sisch", Code::fr}, 26, 25},
  };
  auto vm = makeViewModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language.name);
    vm->setSelectedFromLanguage(c.language);
    vm->setSelectedToLanguage(c.language);
    EXPECT_EQ(vm->selectedLanguageIndex(true), c.fromRow);
    EXPECT_EQ(vm->selectedLanguageIndex(false), c.toRow);
    EXPECT_EQ(vm->fromLanguages[c.fromRow].code, c.language.code);
    // The stored name is read back, even where the list calls it otherwise.
    EXPECT_EQ(vm->selectedFromLanguage().name, c.language.name);
    // Stored as data holding the coded form.
    auto data = standard().dataForKey("selectedFromLanguage");
    ASSERT_TRUE(data);
    auto decoded = Language::decode(std::string(data->begin(), data->end()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name, c.language.name);
  }
}

TEST_F(LanguagePairTest, UnreadableValuesReadAsTheDefault) {
  struct Case {
    std::string name;
    std::optional<std::string> data;  // none: a string value instead of data
  };
  // Every case leaves the pair at English and Spanish: a lower-case "ad", an unknown, missing or
  // wrongly typed code, text that is not JSON, an empty value, and even a plain string value whose
  // text is valid JSON.
  const Case cases[] = {
      {"lower-case auto detect", R"({"name":"Auto Detect","code":"ad"})"},
      {"unknown code", R"({"name":"Klingon","code":"xx"})"},
      {"missing code", R"({"name":"French"})"},
      {"code of the wrong type", R"({"name":"French","code":7})"},
      {"not JSON", "fr"},
      {"empty", ""},
      {"not a data value", std::nullopt},
  };
  // One view model serves all cases, so each read must come from the newly stored value rather
  // than from an earlier read.
  auto vm = makeViewModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* key : {"selectedFromLanguage", "selectedToLanguage"}) {
      if (c.data)
        UserDefaults::standardUserDefaults()->setObject(bytes(*c.data), key);
      else
        UserDefaults::standardUserDefaults()->setObject(
            std::string(R"({"name":"French","code":"fr"})"), key);
    }
    EXPECT_EQ(vm->selectedFromLanguage().code, Code::en);
    EXPECT_EQ(vm->selectedToLanguage().code, Code::es);
    EXPECT_EQ(vm->selectedLanguageIndex(true), 21u);
    EXPECT_EQ(vm->selectedLanguageIndex(false), 75u);
  }
}

TEST_F(LanguagePairTest, WritingOneSideLeavesTheOther) {
  auto vm = makeViewModel();
  vm->setSelectedToLanguage({"German", Code::de});
  vm->setSelectedFromLanguage({"Italian", Code::it});
  vm->setSelectedFromLanguage({"Polish", Code::pl});
  EXPECT_EQ(vm->selectedToLanguage().code, Code::de);
  EXPECT_EQ(vm->selectedFromLanguage().code, Code::pl);
  // Read afresh each time: another view model sees the same pair.
  EXPECT_EQ(makeViewModel()->selectedToLanguage().name, "German");
}

// With the from list emptied, the index is 0 rather than a failure.
TEST_F(LanguagePairTest, EmptyListsGiveRowZero) {
  auto vm = makeViewModel();
  vm->setSelectedFromLanguage({"Vietnamese", Code::vi});
  vm->fromLanguages.clear();
  EXPECT_EQ(vm->selectedLanguageIndex(true), 0u);
}
