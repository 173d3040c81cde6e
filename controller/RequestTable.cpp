/*
 * Keeps the controller's requests in a vector, newest last, and gives each one a rising
 * identifier. add first drops the option's ended entries, then appends the new one. find looks an
 * entry up by identifier. live returns the first waiting or streaming entry. sentText rebuilds the
 * document text a request sent from its saved parts.
 */
#include "controller/RequestTable.h"

#include <algorithm>
#include <utility>

std::string AnswerSource::sentText() const {
  switch (kind) {
    case Kind::before:
      return before;
    case Kind::around:
      // The parts are joined in order: before "ab", selected "cd" and after "ef" give "abcdef".
      return before + selected + after;
    case Kind::other:
      break;
  }
  return {};
}

AnswerRequest& RequestTable::add(AnswerOption option, std::string prompt, AnswerSource madeFrom) {
  // Nothing is left to show of an option's earlier request once it has a newer one.
  std::erase_if(entries_, [option](const AnswerRequest& r) {
    return r.option == option && !isLive(r.state);
  });
  // The returned reference points into entries_ and becomes invalid after the next add, because
  // erase_if shifts entries and emplace_back may reallocate.
  AnswerRequest& request = entries_.emplace_back();
  // Pre-increment makes the first identifier 1, so it never equals the default 0.
  request.identifier = ++lastIdentifier_;
  request.option = option;
  request.prompt = std::move(prompt);
  request.madeFrom = std::move(madeFrom);
  return request;
}

AnswerRequest* RequestTable::find(std::uint64_t identifier) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [identifier](const AnswerRequest& r) {
    return r.identifier == identifier;
  });
  return it == entries_.end() ? nullptr : &*it;
}

AnswerRequest* RequestTable::live() {
  return const_cast<AnswerRequest*>(std::as_const(*this).live());
}

const AnswerRequest* RequestTable::live() const {
  for (const auto& r : entries_) {
    if (isLive(r.state)) return &r;
  }
  return nullptr;
}
