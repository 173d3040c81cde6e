// The language pair last chosen for a translation, kept in the extension's standard defaults.

#include "keyboard/KeyboardViewModelImp.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// Each language is stored as the bytes of its encoded form under one of these two keys in the
// standard defaults.
constexpr const char* kFromKey = "selectedFromLanguage";
constexpr const char* kToKey = "selectedToLanguage";

// None when nothing is stored, the value is not data, or it does not read as a language.
std::optional<LanguageModel::Language> storedLanguage(const std::string& key) {
  auto data = UserDefaults::standardUserDefaults()->dataForKey(key);
  if (!data) return std::nullopt;
  return LanguageModel::Language::decode(std::string(data->begin(), data->end()));
}
}  // namespace

// Nothing stored, or bytes that fail to decode, yields English; the read never writes that default
// back.
LanguageModel::Language KeyboardViewModelImp::selectedFromLanguage() const {
  return storedLanguage(kFromKey).value_or(
      LanguageModel::Language{"English", LanguageModel::LanguageCode::en});
}

void KeyboardViewModelImp::setSelectedFromLanguage(const LanguageModel::Language& language) {
  storeLanguage(language, kFromKey);
}

LanguageModel::Language KeyboardViewModelImp::selectedToLanguage() const {
  return storedLanguage(kToKey).value_or(
      LanguageModel::Language{"Spanish", LanguageModel::LanguageCode::es});
}

void KeyboardViewModelImp::setSelectedToLanguage(const LanguageModel::Language& language) {
  storeLanguage(language, kToKey);
}

// Stored as data rather than a string, because storedLanguage reads it back with dataForKey;
// encode and decode must round-trip.
void KeyboardViewModelImp::storeLanguage(const LanguageModel::Language& language,
                                         const std::string& key) {
  const std::string encoded = language.encode();
  UserDefaults::standardUserDefaults()->setObject(
      UserDefaults::Data(encoded.begin(), encoded.end()), key);
}

// Matches on the language code only and returns the first row that matches; an empty list or a
// stored language missing from it gives 0 either way.
std::size_t KeyboardViewModelImp::selectedLanguageIndex(bool isFrom) const {
  const auto& languages = isFrom ? fromLanguages : toLanguages;
  if (languages.empty()) return 0;
  const LanguageModel::Language stored = isFrom ? selectedFromLanguage() : selectedToLanguage();
  for (std::size_t row = 0; row < languages.size(); ++row)
    if (languages[row].code == stored.code) return row;
  return 0;
}
