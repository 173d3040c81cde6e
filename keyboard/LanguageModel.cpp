/*
 * Maps language codes to their raw strings and back, reads and writes codes and languages as JSON
 * with nlohmann::json, and holds the fixed table of selectable languages behind one process-wide
 * instance. The raw strings sit in one array built from the KB_LANGUAGE_CODES list, so a code's
 * enum value is its index there; fromRawValue, rawValue and the JSON readers all go through that
 * array. Readers return an empty optional on bad input and, when given a DecodingError pointer,
 * fill it through fail(). decode parses text first and hands the result to fromJSON.
 */
#include "keyboard/LanguageModel.h"

#include <nlohmann/json.hpp>
#include <utility>

using json = nlohmann::json;
using LanguageCode = LanguageModel::LanguageCode;
using Language = LanguageModel::Language;
using DecodingError = LanguageModel::DecodingError;

namespace {

// Each list entry contributes only its raw string, so the array is in enum order and entry i is
// the raw value of Case i; the static is built once, on the first call.
const std::array<std::string, LanguageCode::kCount>& rawValues() {
  static const std::array<std::string, LanguageCode::kCount> values{
#define KB_LANGUAGE_RAW(name, raw) raw,
      KB_LANGUAGE_CODES(KB_LANGUAGE_RAW)
#undef KB_LANGUAGE_RAW
  };
  return values;
}

// Names the JSON kind for typeMismatch messages; the three number kinds share one wording, so 1,
// -1 and 1.5 all read "a number".
const char* typeName(const json& j) {
  switch (j.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "a number";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "something else";
  }
}

// Always returns false, so callers can write `return fail(...)`; with a null error pointer only
// the return value tells of the failure.
bool fail(DecodingError* error, DecodingError::Kind kind, std::string key,
          std::string description) {
  if (error) *error = {kind, std::move(key), std::move(description)};
  return false;
}

// The string member `key` of `object`, or a reading error.
std::optional<std::string> stringMember(const json& object, const std::string& key,
                                        DecodingError* error) {
  // Three outcomes are kept apart so the message says which: key absent (keyNotFound), key present
  // with null (valueNotFound), key holding another type (typeMismatch).
  auto it = object.find(key);
  if (it == object.end()) {
    fail(error, DecodingError::Kind::keyNotFound, key,
         "No value associated with key \"" + key + "\".");
    return std::nullopt;
  }
  if (it->is_null()) {
    fail(error, DecodingError::Kind::valueNotFound, key,
         "Expected String value but found null instead.");
    return std::nullopt;
  }
  if (!it->is_string()) {
    fail(error, DecodingError::Kind::typeMismatch, key,
         std::string("Expected to decode String but found ") + typeName(*it) + " instead.");
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

// The array is indexed by Kind, so its names must stay in the enum's order. keyNotFound with key
// "name" gives: keyNotFound at "name": No value associated with key "name".; with an empty key the
// at-part is left out.
std::string DecodingError::description() const {
  const char* kinds[] = {"dataCorrupted", "keyNotFound", "valueNotFound", "typeMismatch"};
  std::string out = kinds[static_cast<int>(kind)];
  if (!key.empty()) out += " at \"" + key + "\"";
  return out + ": " + debugDescription;
}

// A linear search; a match at index i becomes Case i. The compare is exact, so "AD" gives ad,
// while "ad" and "En" give none.
std::optional<LanguageCode> LanguageCode::fromRawValue(std::string_view rawValue) {
  const auto& values = rawValues();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == rawValue) return LanguageCode(static_cast<Case>(i));
  }
  return std::nullopt;
}

const std::array<LanguageCode, LanguageCode::kCount>& LanguageCode::allCases() {
  // Builds, at compile time, an array of Case 0 through kCount - 1 in order, so allCases()[i]
  // equals Case i.
  static constexpr auto cases = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<LanguageCode, kCount>{static_cast<Case>(I)...};
  }
  (std::make_index_sequence<kCount>());
  return cases;
}

const std::string& LanguageCode::rawValue() const {
  return rawValues()[value_];
}

json LanguageCode::toJSON() const {
  return rawValue();
}

// A bare code has no enclosing member, so every error here leaves the key empty. Null and
// non-string values are told apart before any lookup.
std::optional<LanguageCode> LanguageCode::fromJSON(const json& j, DecodingError* error) {
  if (j.is_null()) {
    fail(error, DecodingError::Kind::valueNotFound, "",
         "Expected String value but found null instead.");
    return std::nullopt;
  }
  if (!j.is_string()) {
    fail(error, DecodingError::Kind::typeMismatch, "",
         std::string("Expected to decode String but found ") + typeName(j) + " instead.");
    return std::nullopt;
  }
  const auto& raw = j.get_ref<const std::string&>();
  auto code = fromRawValue(raw);
  // An unknown string leaves code empty, so returning it below reports the failure as well.
  if (!code) {
    fail(error, DecodingError::Kind::dataCorrupted, "",
         "Cannot initialize LanguageCode from invalid String value " + raw);
  }
  return code;
}

json Language::toJSON() const {
  return {{"name", name}, {"code", code.rawValue()}};
}

// Checks stop at the first fault, in this order: not an object, then "name", then "code", then an
// unknown code. {"name":"English","code":"xx"} fails with dataCorrupted at "code"; {"code":"en"}
// fails with keyNotFound at "name" before the code is looked at.
std::optional<Language> Language::fromJSON(const json& j, DecodingError* error) {
  if (!j.is_object()) {
    fail(error, DecodingError::Kind::typeMismatch, "",
         std::string("Expected to decode an object but found ") + typeName(j) + " instead.");
    return std::nullopt;
  }
  auto name = stringMember(j, "name", error);
  if (!name) return std::nullopt;
  auto raw = stringMember(j, "code", error);
  if (!raw) return std::nullopt;
  auto code = LanguageCode::fromRawValue(*raw);
  if (!code) {
    fail(error, DecodingError::Kind::dataCorrupted, "code",
         "Cannot initialize LanguageCode from invalid String value " + *raw);
    return std::nullopt;
  }
  return Language{std::move(*name), *code};
}

// An indent of -1 writes no whitespace; with the library's default key-sorted objects, English
// becomes {"code":"en","name":"English"}.
std::string Language::encode() const {
  // Names come from our own table or from a decoded file, so they are valid UTF-8; replace
  // rather than throw should one ever not be.
  return toJSON().dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<Language> Language::decode(std::string_view text, DecodingError* error) {
  // With exceptions off the parser yields a discarded value instead of throwing, which is how
  // malformed text such as "{" is caught.
  auto parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    fail(error, DecodingError::Kind::dataCorrupted, "", "The given data was not valid JSON.");
    return std::nullopt;
  }
  return fromJSON(parsed, error);
}

// A function-local static is initialised once even under concurrent first calls, so only one
// instance is ever made.
const LanguageModel& LanguageModel::shared() {
  // Never destroyed: it may be reached until the process ends.
  static const LanguageModel* instance = new LanguageModel();
  return *instance;
}

// The table has no entry for ad, so the auto-detect code has a raw value and a JSON form but no
// Language here. Near the end the order departs from the enum's (vi comes after zu here, before wo
// there), so a language's position in this vector is not its code's Case value.
LanguageModel::LanguageModel()
    : languages{
          {"Albanian", LanguageCode::sq},    {"Amharic", LanguageCode::am},
          {"Arabic", LanguageCode::ar},      {"Armenian", LanguageCode::hy},
          {"Azerbaijani", LanguageCode::az}, {"Basque", LanguageCode::eu},
          {"Bengali", LanguageCode::bn},     {"Bosnian", LanguageCode::bs},
          {"Breton", LanguageCode::br},      {"Bulgarian", LanguageCode::bg},
          {"Burmese", LanguageCode::my},     {"Catalan", LanguageCode::ca},
          {"Chamorro", LanguageCode::ch},    {"Chinese", LanguageCode::zh},
          {"Corsican", LanguageCode::co},    {"Croatian", LanguageCode::hr},
          {"Czech", LanguageCode::cs},       {"Danish", LanguageCode::da},
          {"Dutch", LanguageCode::nl},       {"Dzongkha", LanguageCode::dz},
          {"English", LanguageCode::en},     {"Estonian", LanguageCode::et},
          {"Faroese", LanguageCode::fo},     {"Fijian", LanguageCode::fj},
          {"Finnish", LanguageCode::fi},     {"French", LanguageCode::fr},
          {"Galician", LanguageCode::gl},    {"Georgian", LanguageCode::ka},
          {"German", LanguageCode::de},      {"Greek", LanguageCode::el},
          {"Gujarati", LanguageCode::gu},    {"Haitian Creole", LanguageCode::ht},
          {"Hebrew", LanguageCode::he},      {"Hindi", LanguageCode::hi},
          {"Hungarian", LanguageCode::hu},   {"Icelandic", LanguageCode::is},
          {"Igbo", LanguageCode::ig},        {"Indonesian", LanguageCode::id},
          {"Inuktitut", LanguageCode::iu},   {"Italian", LanguageCode::it},
          {"Japanese", LanguageCode::ja},    {"Kannada", LanguageCode::kn},
          {"Khmer", LanguageCode::km},       {"Korean", LanguageCode::ko},
          {"Kurdish", LanguageCode::ku},     {"Kyrgyz", LanguageCode::ky},
          {"Lao", LanguageCode::lo},         {"Latvian", LanguageCode::lv},
          {"Lithuanian", LanguageCode::lt},  {"Luxembourgish", LanguageCode::lb},
          {"Macedonian", LanguageCode::mk},  {"Malay", LanguageCode::ms},
          {"Malayalam", LanguageCode::ml},   {"Maltese", LanguageCode::mt},
          {"Maori", LanguageCode::mi},       {"Marathi", LanguageCode::mr},
          {"Mongolian", LanguageCode::mn},   {"Nepali", LanguageCode::ne},
          {"Norwegian", LanguageCode::no},   {"Pashto", LanguageCode::ps},
          {"Persian", LanguageCode::fa},     {"Polish", LanguageCode::pl},
          {"Portuguese", LanguageCode::pt},  {"Punjabi", LanguageCode::pa},
          {"Quechua", LanguageCode::qu},     {"Romanian", LanguageCode::ro},
          {"Russian", LanguageCode::ru},     {"Samoan", LanguageCode::sm},
          {"Sardinian", LanguageCode::sc},   {"Serbian", LanguageCode::sr},
          {"Sesotho", LanguageCode::st},     {"Sinhalese", LanguageCode::si},
          {"Slovak", LanguageCode::sk},      {"Slovenian", LanguageCode::sl},
          {"Somali", LanguageCode::so},      {"Spanish", LanguageCode::es},
          {"Swahili", LanguageCode::sw},     {"Swedish", LanguageCode::sv},
          {"Tagalog", LanguageCode::tl},     {"Tahitian", LanguageCode::ty},
          {"Tamil", LanguageCode::ta},       {"Telugu", LanguageCode::te},
          {"Thai", LanguageCode::th},        {"Tigrinya", LanguageCode::ti},
          {"Turkish", LanguageCode::tr},     {"Turkmen", LanguageCode::tk},
          {"Ukrainian", LanguageCode::uk},   {"Urdu", LanguageCode::ur},
          {"Uzbek", LanguageCode::uz},       {"Wolof", LanguageCode::wo},
          {"Xhosa", LanguageCode::xh},       {"Yoruba", LanguageCode::yo},
          {"Zulu", LanguageCode::zu},        {"Vietnamese", LanguageCode::vi},
      } {}

// Streams the raw value, so ad prints as AD and en as en.
std::ostream& operator<<(std::ostream& out, LanguageModel::LanguageCode code) {
  return out << code.rawValue();
}
