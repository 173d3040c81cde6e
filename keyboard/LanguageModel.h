#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The languages a translation can be made from and into.
class LanguageModel {
 public:
  // Why a coded form could not be read.
  struct DecodingError {
    enum class Kind { dataCorrupted, keyNotFound, valueNotFound, typeMismatch };
    Kind kind = Kind::dataCorrupted;
    std::string key;  // the member at fault, empty for the whole value
    std::string debugDescription;
    std::string description() const;
  };

  // A two-letter language code, or `ad` ("AD") for Auto Detect.
  class LanguageCode {
   public:
    enum Case {
      sq,
      am,
      ar,
      hy,
      az,
      eu,
      bn,
      bs,
      br,
      bg,
      my,
      ca,
      ch,
      zh,
      co,
      hr,
      cs,
      da,
      nl,
      dz,
      en,
      et,
      fo,
      fj,
      fi,
      fr,
      gl,
      ka,
      de,
      el,
      gu,
      ht,
      he,
      hi,
      hu,
      is,
      ig,
      id,
      iu,
      it,
      ja,
      kn,
      km,
      ko,
      ku,
      ky,
      lo,
      lv,
      lt,
      lb,
      mk,
      ms,
      ml,
      mt,
      mi,
      mr,
      mn,
      ne,
      no,
      ps,
      fa,
      pl,
      pt,
      pa,
      qu,
      ro,
      ru,
      sm,
      sc,
      sr,
      st,
      si,
      sk,
      sl,
      so,
      es,
      sw,
      sv,
      tl,
      ty,
      ta,
      te,
      th,
      ti,
      tr,
      tk,
      uk,
      ur,
      uz,
      vi,
      wo,
      xh,
      yo,
      zu,
      ad,
    };
    static constexpr std::size_t kCount = 95;

    constexpr LanguageCode(Case value) : value_(value) {}

    // Exact, case-sensitive match against the raw values; none otherwise.
    static std::optional<LanguageCode> fromRawValue(std::string_view rawValue);
    static const std::array<LanguageCode, kCount>& allCases();
    const std::string& rawValue() const;
    constexpr operator Case() const { return value_; }

    // The coded form is the raw value as a JSON string.
    nlohmann::json toJSON() const { return rawValue(); }
    static std::optional<LanguageCode> fromJSON(const nlohmann::json& json,
                                                DecodingError* error = nullptr);

   private:
    Case value_;
  };

  // One selectable language. Comparisons between languages go by `code` alone.
  struct Language {
    std::string name;
    LanguageCode code;

    // The coded form: {"name": ..., "code": ...}. Reading needs both members with their types
    // and a known code; other members are skipped.
    nlohmann::json toJSON() const;
    static std::optional<Language> fromJSON(const nlohmann::json& json,
                                            DecodingError* error = nullptr);
    // The coded form as compact JSON text, and back.
    std::string encode() const;
    static std::optional<Language> decode(std::string_view text, DecodingError* error = nullptr);
  };

  // The one instance, made on first use.
  static const LanguageModel& shared();

  // The 94 languages: alphabetical by English name, except "Vietnamese", which comes last.
  const std::vector<Language> languages;

  LanguageModel(const LanguageModel&) = delete;
  LanguageModel& operator=(const LanguageModel&) = delete;

 private:
  LanguageModel();
};

std::ostream& operator<<(std::ostream& out, LanguageModel::LanguageCode code);
