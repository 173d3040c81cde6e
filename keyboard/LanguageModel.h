#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Every language code and its raw value, in declaration order: the one list that the enum, its
// count and its raw values are made from.
// clang-format off
#define KB_LANGUAGE_CODES(X) \
    X(sq, "sq") X(am, "am") X(ar, "ar") X(hy, "hy") X(az, "az") X(eu, "eu") X(bn, "bn") \
    X(bs, "bs") X(br, "br") X(bg, "bg") X(my, "my") X(ca, "ca") X(ch, "ch") X(zh, "zh") \
    X(co, "co") X(hr, "hr") X(cs, "cs") X(da, "da") X(nl, "nl") X(dz, "dz") X(en, "en") \
    X(et, "et") X(fo, "fo") X(fj, "fj") X(fi, "fi") X(fr, "fr") X(gl, "gl") X(ka, "ka") \
    X(de, "de") X(el, "el") X(gu, "gu") X(ht, "ht") X(he, "he") X(hi, "hi") X(hu, "hu") \
    X(is, "is") X(ig, "ig") X(id, "id") X(iu, "iu") X(it, "it") X(ja, "ja") X(kn, "kn") \
    X(km, "km") X(ko, "ko") X(ku, "ku") X(ky, "ky") X(lo, "lo") X(lv, "lv") X(lt, "lt") \
    X(lb, "lb") X(mk, "mk") X(ms, "ms") X(ml, "ml") X(mt, "mt") X(mi, "mi") X(mr, "mr") \
    X(mn, "mn") X(ne, "ne") X(no, "no") X(ps, "ps") X(fa, "fa") X(pl, "pl") X(pt, "pt") \
    X(pa, "pa") X(qu, "qu") X(ro, "ro") X(ru, "ru") X(sm, "sm") X(sc, "sc") X(sr, "sr") \
    X(st, "st") X(si, "si") X(sk, "sk") X(sl, "sl") X(so, "so") X(es, "es") X(sw, "sw") \
    X(sv, "sv") X(tl, "tl") X(ty, "ty") X(ta, "ta") X(te, "te") X(th, "th") X(ti, "ti") \
    X(tr, "tr") X(tk, "tk") X(uk, "uk") X(ur, "ur") X(uz, "uz") X(vi, "vi") X(wo, "wo") \
    X(xh, "xh") X(yo, "yo") X(zu, "zu") X(ad, "AD")
// clang-format on
#define KB_LANGUAGE_CASE(name, raw) name,
#define KB_LANGUAGE_ONE(name, raw) +1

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
    enum Case { KB_LANGUAGE_CODES(KB_LANGUAGE_CASE) };
    static constexpr std::size_t kCount = 0 KB_LANGUAGE_CODES(KB_LANGUAGE_ONE);

    constexpr LanguageCode(Case value) : value_(value) {}

    // Exact, case-sensitive match against the raw values; none otherwise.
    static std::optional<LanguageCode> fromRawValue(std::string_view rawValue);
    static const std::array<LanguageCode, kCount>& allCases();
    const std::string& rawValue() const;
    constexpr operator Case() const { return value_; }

    // The coded form is the raw value as a JSON string.
    nlohmann::json toJSON() const;
    static std::optional<LanguageCode> fromJSON(const nlohmann::json& json,
                                                DecodingError* error = nullptr);

   private:
    Case value_;
  };
#undef KB_LANGUAGE_CASE
#undef KB_LANGUAGE_ONE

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
