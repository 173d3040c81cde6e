// The translate panel draws the user's text in its field in the source language when one is
// chosen, and the translation under it in the target language. Pictures of the
// panel with a Tamil, Urdu, Chinese and Japanese translation are kept as test artefacts
// (KB_ARTIFACTS_DIR/translate-*.png).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "keyboard/LanguageModel.h"
#include "tests/views/OptionsTestSupport.h"

namespace {

using namespace options_test;

struct Case {
  const char* code;
  const char* name;
  // What is put in the field to be translated: the keyboard has no keys for these scripts, and
  // the local service's translation quotes it.
  const char* text;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class TranslationLanguageTest : public KeyboardWithAssistantTest,
                                public ::testing::WithParamInterface<Case> {
 protected:
  // Turns a picker's wheel, as the mouse wheel does, to the language of `code`.
  void pick(UIPickerView& picker, const std::vector<LanguageModel::Language>& languages,
            const std::string& code) {
    long row = -1;
    for (std::size_t i = 0; i < languages.size(); ++i)
      if (languages[i].code.rawValue() == code) row = static_cast<long>(i);
    ASSERT_GE(row, 0) << code;
    const long turn = row - picker.selectedRowInComponent(0);
    if (turn != 0) {
      ASSERT_TRUE(picker.turnWheelAtX(picker.bounds().width() / 2, turn));
    }
    host().layout();
    ASSERT_EQ(picker.selectedRowInComponent(0), row) << code;
  }
  void chooseLanguages(const std::string& from, const std::string& to) {
    ASSERT_TRUE(tap(*view().btnSelectLanguages));
    pick(*view().fromLanguagesPickerView, view().viewModel->fromLanguages, from);
    pick(*view().toLanguagesPickerView, view().viewModel->toLanguages, to);
    ASSERT_TRUE(tap(*view().btnApplyLanguagesSelection));
  }
  std::string drawnLanguage() {
    host().layout();
    return view().translateTextField->textLabel()->textContent().language;
  }
  std::string translationLanguage() {
    host().layout();
    return view().translateResultTextView->layer()->textContent()->language;
  }
};

TEST_P(TranslationLanguageTest, TheFieldIsInTheSourceLanguageAndTheTranslationInTheTargetOne) {
  const Case& c = GetParam();
  startKeyboard("|");
  ASSERT_TRUE(tapOption("Translate"));
  chooseLanguages("en", c.code);
  ASSERT_TRUE(tap(*view().translateTextField));
  typeKeys("hello");
  ASSERT_TRUE(tap(*view().btnCloseOrBackTranslateView));  // close: emptied
  ASSERT_TRUE(tapOption("Translate"));
  ASSERT_TRUE(tap(*view().translateTextField));
  EXPECT_EQ(drawnLanguage(), "en") << "the user's text, in the chosen source language";

  view().translateTextField->setText(std::string(c.text));
  ASSERT_TRUE(tap(*view().btnTranslateOrApply));
  auto prompt = awaitPrompt(1);
  ASSERT_TRUE(prompt);
  ASSERT_TRUE(
      awaitText([&] { return textOf(view().translateResultTextView.get()); }, answerTo(*prompt)));
  ASSERT_TRUE(awaitTranslationEnded());
  EXPECT_EQ(translationLanguage(), c.code) << "the translation";
  EXPECT_EQ(drawnLanguage(), "en") << "the text it was made from";
  host().runFor(0.5);
  const auto path =
      std::filesystem::path(KB_ARTIFACTS_DIR) / (std::string("translate-") + c.code + ".png");
  ASSERT_TRUE(host().screenshot(path.string()));

  // Back: the field is the user's again, in the source language; with the source left to be
  // detected it is in the default language.
  ASSERT_TRUE(tap(*view().btnCloseOrBackTranslateView));
  EXPECT_EQ(drawnLanguage(), "en");
  chooseLanguages("AD", c.code);
  EXPECT_EQ(drawnLanguage(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Translations, TranslationLanguageTest,
    ::testing::Values(
        Case{"ta", "Tamil",
             "\u0BA8\u0BBE\u0BA9\u0BCD \u0B9A\u0BBE\u0BAA\u0BCD\u0BAA\u0BBF\u0B9F\u0BC1"
             "\u0BB5\u0BC7\u0BA9\u0BCD"},
        Case{"ur", "Urdu", "\u0645\u06CC\u06BA \u0679\u06BE\u06CC\u06A9 \u06C1\u0648\u06BA\u06D4"},
        Case{"zh", "Chinese", "\u6211\u4EEC\u4E70\u4E86\u852C\u83DC\u3002"},
        Case{"ja", "Japanese",
             "\u79C1\u305F\u3061\u306F\u91CE\u83DC\u3092\u8CB7\u3044\u307E\u3057\u305F"
             "\u3002"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
