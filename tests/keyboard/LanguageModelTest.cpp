/*
 * Checks LanguageModel: exact parsing of language codes, the shared list of languages and the JSON
 * form of a Language. Codes are read only from their exact raw strings, and every code, Auto
 * Detect included, reads back from its own raw value. The shared list holds each code except Auto
 * Detect exactly once, sorted by name apart from Vietnamese at the end. Decoding reports each
 * failure through DecodingError as a kind plus the key at fault, and every listed language encodes
 * to compact JSON that decodes back to the same name and code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "keyboard/LanguageModel.h"

using LanguageCode = LanguageModel::LanguageCode;
using Language = LanguageModel::Language;
using Kind = LanguageModel::DecodingError::Kind;

TEST(LanguageCodeTest, FromRawValueIsExact) {
  struct Case {
    const char* raw;
    std::optional<LanguageCode> expected;
  };
  // Raw values are case-sensitive: Auto Detect is only "AD" and the other codes only lower case,
  // so "ad" and "EN" fail.
  const Case cases[] = {
      {"AD", LanguageCode::ad}, {"en", LanguageCode::en}, {"vi", LanguageCode::vi},
      {"is", LanguageCode::is}, {"ad", std::nullopt},     {"EN", std::nullopt},
      {"", std::nullopt},       {"en ", std::nullopt},    {"xx", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageCode::fromRawValue(c.raw), c.expected) << c.raw;
}

TEST(LanguageCodeTest, AllCodesRoundTrip) {
  const auto& all = LanguageCode::allCases();
  // 95 codes against the 94 languages below; the extra one is Auto Detect, the only code that is
  // not two lower-case letters.
  ASSERT_EQ(all.size(), 95u);
  EXPECT_EQ(all.front(), LanguageCode::sq);
  EXPECT_EQ(all.back(), LanguageCode::ad);
  EXPECT_EQ(all.back().rawValue(), "AD");
  std::set<std::string> raws;
  for (auto code : all) {
    raws.insert(code.rawValue());
    EXPECT_EQ(LanguageCode::fromRawValue(code.rawValue()), code);
    if (code != LanguageCode::ad) {
      EXPECT_EQ(code.rawValue().size(), 2u);
      EXPECT_TRUE(std::all_of(code.rawValue().begin(), code.rawValue().end(), ::islower));
    }
  }
  EXPECT_EQ(raws.size(), 95u);
}

TEST(LanguageModelTest, NinetyFourLanguagesVietnameseLast) {
  const auto& languages = LanguageModel::shared().languages;
  ASSERT_EQ(languages.size(), 94u);
  // The same address on each call shows that shared() returns one instance.
  EXPECT_EQ(&LanguageModel::shared(), &LanguageModel::shared());
  EXPECT_EQ(languages[0].name, "Albanian");
  EXPECT_EQ(languages[20].name, "English");
  EXPECT_EQ(languages[20].code, LanguageCode::en);
  EXPECT_EQ(languages[31].name, "Haitian Creole");
  EXPECT_EQ(languages[71].name, "Sinhalese");
  EXPECT_EQ(languages[75].name, "Spanish");
  EXPECT_EQ(languages[75].code, LanguageCode::es);
  EXPECT_EQ(languages[92].name, "Zulu");
  EXPECT_EQ(languages[92].code, LanguageCode::zu);
  EXPECT_EQ(languages[93].name, "Vietnamese");
  EXPECT_EQ(languages[93].code, LanguageCode::vi);

  // Alphabetical up to Zulu; every code but Auto Detect exactly once.
  EXPECT_TRUE(std::is_sorted(languages.begin(), languages.end() - 1,
                             [](const Language& a, const Language& b) { return a.name < b.name; }));
  // 94 distinct raw strings with no Auto Detect among them means every other code appears exactly
  // once.
  std::set<std::string> codes;
  for (const auto& l : languages) {
    EXPECT_NE(l.code, LanguageCode::ad) << l.name;
    codes.insert(l.code.rawValue());
  }
  EXPECT_EQ(codes.size(), 94u);
}

TEST(LanguageJSONTest, ReadingAcceptsOnlyTheCodedForm) {
  struct Case {
    const char* text;
    std::optional<Kind> error;  // none: reads
    const char* key;
  };
  // Extra keys and key order are ignored, but the code must be a known raw value in its exact
  // case. A missing key, a null or a wrong JSON type gives keyNotFound, valueNotFound or
  // typeMismatch, with key naming the field. Text that is not valid JSON gives dataCorrupted with
  // an empty key, and a top-level value that is not an object gives typeMismatch.
  const Case cases[] = {
      {R"({"name": "French", "code": "fr"})", std::nullopt, ""},
      {R"({"code": "fr", "name": "Français", "extra": [1, {"x": null}]})", std::nullopt, ""},
      {R"({"name": "Auto Detect", "code": "AD"})", std::nullopt, ""},
      {R"({"name": "French", "code": "xx"})", Kind::dataCorrupted, "code"},
      {R"({"name": "French", "code": "ad"})", Kind::dataCorrupted, "code"},
      {R"({"name": "French", "code": "FR"})", Kind::dataCorrupted, "code"},
      {R"({"name": "French"})", Kind::keyNotFound, "code"},
      {R"({"name": "French", "code": null})", Kind::valueNotFound, "code"},
      {R"({"name": "French", "code": 7})", Kind::typeMismatch, "code"},
      {R"({"code": "fr"})", Kind::keyNotFound, "name"},
      {R"({"name": null, "code": "fr"})", Kind::valueNotFound, "name"},
      {R"({"name": ["French"], "code": "fr"})", Kind::typeMismatch, "name"},
      {R"("fr")", Kind::typeMismatch, ""},
      {R"(null)", Kind::typeMismatch, ""},
      {R"({"name": "French", "code": "fr")", Kind::dataCorrupted, ""},
      {"not json", Kind::dataCorrupted, ""},
      {"", Kind::dataCorrupted, ""},
  };
  for (const auto& c : cases) {
    LanguageModel::DecodingError error;
    auto language = Language::decode(c.text, &error);
    EXPECT_EQ(language.has_value(), !c.error.has_value()) << c.text;
    if (c.error) {
      EXPECT_EQ(error.kind, *c.error) << c.text << ": " << error.description();
      EXPECT_EQ(error.key, c.key) << c.text;
      // Each failure also carries a non-empty debug text.
      EXPECT_FALSE(error.debugDescription.empty());
    }
  }
  // The name is taken as stored, not replaced by the list's name for that code.
  auto french = Language::decode(R"({"code": "fr", "name": "Français", "extra": 1})");
  ASSERT_TRUE(french.has_value());
  EXPECT_EQ(french->name,
            "Fran\xc3\xa7"
            "ais")
      << "the stored name is kept";
  EXPECT_EQ(french->code, LanguageCode::fr);
}

TEST(LanguageJSONTest, WrittenFormReadsBack) {
  for (const auto& language : LanguageModel::shared().languages) {
    auto text = language.encode();
    // Encoding is compact: the text holds a space only where the name itself does, as in "Haitian
    // Creole".
    EXPECT_EQ(text.find(' ') == std::string::npos, language.name.find(' ') == std::string::npos)
        << "compact: " << text;
    auto back = Language::decode(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(back->name, language.name);
    EXPECT_EQ(back->code, language.code);
  }
  // Compared as parsed JSON, so key order and spacing in the encoded text do not matter; Auto
  // Detect encodes with the upper-case "AD".
  EXPECT_EQ(nlohmann::json::parse(Language{"Auto Detect", LanguageCode::ad}.encode()),
            nlohmann::json::parse(R"({"name": "Auto Detect", "code": "AD"})"));

  LanguageModel::DecodingError error;
  // fromJSON rejects "ad" with dataCorrupted, while the toJSON form of Auto Detect reads back
  // through fromJSON.
  EXPECT_FALSE(LanguageCode::fromJSON("ad", &error).has_value());
  EXPECT_EQ(error.kind, Kind::dataCorrupted);
  EXPECT_EQ(LanguageCode::fromJSON(LanguageCode(LanguageCode::ad).toJSON()), LanguageCode::ad);
}
