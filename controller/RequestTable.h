#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyboard/AnswerOption.h"
#include "platform/foundation/DispatchQueue.h"

// What an answer was made from, as the proxy gave it when the request was sent.
struct AnswerSource {
  enum class Kind {
    // The text before the cursor.
    before,
    // The text before the cursor, the selection and the text after it, joined.
    around,
    // Not the document: the pasteboard, a subject, the translate field.
    other
  };
  Kind kind = Kind::other;
  // Around the cursor at the time, the parts the sent text was taken from.
  std::string before;
  std::string selected;
  std::string after;

  // The document text the request sent (empty for `other`).
  std::string sentText() const;
  bool isDocument() const { return kind != Kind::other; }
};

// One request of the keyboard: the panel that shows it, what it sent, what it was made from,
// how it stands and the answer received so far.
struct AnswerRequest {
  std::uint64_t identifier = 0;
  AnswerOption option = AnswerOption::improve;
  std::string prompt;
  AnswerSource madeFrom;
  AnswerState state = AnswerState::waiting;
  std::string answer;
  // Whether the service sent any text (a stream without one is no answer).
  bool answered = false;
  // The client's identifier; none while nothing was sent (no text to work on).
  std::optional<std::uint64_t> chat;
  // Ends a request that found no text, after a moment.
  std::shared_ptr<DispatchWorkItem> noTextItem;
};

// The controller's requests, one entry each, newest last. At most one is live (waiting or
// streaming); of the ended ones, each option keeps its latest, which its panel may still show.
class RequestTable {
 public:
  // A new waiting entry with an identifier of its own. The caller ends the live one first.
  AnswerRequest& add(AnswerOption option, std::string prompt, AnswerSource madeFrom);
  AnswerRequest* find(std::uint64_t identifier);
  // The waiting or streaming request, if any.
  AnswerRequest* live();
  const AnswerRequest* live() const;
  const std::vector<AnswerRequest>& entries() const { return entries_; }

 private:
  std::vector<AnswerRequest> entries_;
  std::uint64_t lastIdentifier_ = 0;
};
