#include "assistant/ChatResponse.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "assistant/StrictJSONParser.h"

namespace {

using json = nlohmann::json;

// Thrown inside decode only, to stop at the first offending member.
struct DecodeFailure {
  std::string description;
};

const char* kindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "an array";
    case json::value_t::string:
      return "a string";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::null:
      return "null";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "a number";
    default:
      return "an unsupported value";
  }
}

[[noreturn]] void typeMismatch(const std::string& path, const char* expected, const json& found) {
  throw DecodeFailure{"type mismatch at \"" + path + "\": expected " + expected + ", found " +
                      kindOf(found)};
}

std::string join(const std::string& path, const char* key) {
  return path.empty() ? std::string(key) : path + "." + key;
}

// The member's value, or null for a missing one.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::string> readString(const json& object, const std::string& path,
                                      const char* key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) typeMismatch(join(path, key), "a string", *v);
  return v->get<std::string>();
}

std::optional<std::int64_t> readInteger(const json& object, const std::string& path,
                                        const char* key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
    throw DecodeFailure{"number at \"" + join(path, key) + "\" does not fit a 64-bit integer"};
  }
  if (v->is_number_float()) {
    throw DecodeFailure{"number at \"" + join(path, key) +
                        "\" is not a whole number within the 64-bit range"};
  }
  typeMismatch(join(path, key), "a number", *v);
}

std::optional<Delta> readDelta(const json& object, const std::string& path) {
  const json* v = member(object, "delta");
  if (!v) return std::nullopt;
  std::string here = join(path, "delta");
  if (!v->is_object()) typeMismatch(here, "an object", *v);
  auto role = readString(*v, here, "role");
  auto content = readString(*v, here, "content");
  return Delta(std::move(role), std::move(content));
}

Choice readChoice(const json& v, const std::string& path) {
  if (!v.is_object()) typeMismatch(path, "an object", v);
  auto index = readInteger(v, path, "index");
  auto delta = readDelta(v, path);
  auto logprobs = readString(v, path, "logprobs");
  auto finishReason = readString(v, path, "finish_reason");
  return Choice(index, std::move(delta), std::move(logprobs), std::move(finishReason));
}

std::optional<std::vector<Choice>> readChoices(const json& object) {
  const json* v = member(object, "choices");
  if (!v) return std::nullopt;
  if (!v->is_array()) typeMismatch("choices", "an array", *v);
  std::vector<Choice> choices;
  choices.reserve(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) {
    choices.push_back(readChoice((*v)[i], "choices[" + std::to_string(i) + "]"));
  }
  return choices;
}

}  // namespace

ChatResponse::ChatResponse(std::optional<std::string> id, std::optional<std::string> object,
                           std::optional<std::int64_t> created, std::optional<std::string> model,
                           std::optional<std::string> system_fingerprint,
                           std::optional<std::vector<Choice>> choices,
                           std::optional<std::string> error)
    : id_(std::move(id)),
      object_(std::move(object)),
      created_(created),
      model_(std::move(model)),
      system_fingerprint_(std::move(system_fingerprint)),
      choices_(std::move(choices)),
      error_(std::move(error)) {}

std::optional<ChatResponse> ChatResponse::decode(std::string_view line, std::string& error) {
  auto document = StrictJSONParser::parse(line, error);
  if (!document) return std::nullopt;
  if (!document->is_object()) {
    error = std::string("expected an object at the top level, found ") + kindOf(*document);
    return std::nullopt;
  }
  try {
    const json& o = *document;
    // Members are read in this order, so the first offending one is the one reported.
    auto id = readString(o, "", "id");
    auto object = readString(o, "", "object");
    auto created = readInteger(o, "", "created");
    auto model = readString(o, "", "model");
    auto fingerprint = readString(o, "", "system_fingerprint");
    auto choices = readChoices(o);
    auto err = readString(o, "", "error");
    return ChatResponse(std::move(id), std::move(object), created, std::move(model),
                        std::move(fingerprint), std::move(choices), std::move(err));
  } catch (const DecodeFailure& failure) {
    error = failure.description;
    return std::nullopt;
  }
}

std::optional<std::string> ChatResponse::piece() const {
  if (!choices_ || choices_->empty()) return std::nullopt;
  const auto& delta = choices_->front().delta();
  if (!delta) return std::nullopt;
  return delta->content();
}
