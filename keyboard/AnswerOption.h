#pragma once

// The words the controller and the views share about requests and their answers.

// The options whose answers the keyboard shows, one panel each.
enum class AnswerOption {
  improve,
  spellCheck,
  paraphrase,
  continueText,
  askAI,
  write,
  reply,
  translate
};

// How a request stands. A request ends in exactly one of whole, failed, cancelled (by the user,
// or by its panel closing), replaced (by a newer request) or noText (the option found no text to
// work on, so nothing was sent). A panel without a request is idle.
enum class AnswerState { idle, waiting, streaming, whole, failed, cancelled, replaced, noText };

// Waiting or streaming: the request can still change.
constexpr bool isLive(AnswerState state) {
  return state == AnswerState::waiting || state == AnswerState::streaming;
}

// What an Apply did: the answer went into the document; nothing changed because the text the
// answer was made from is no longer there whole; or there was no whole answer to apply.
enum class ApplyOutcome { applied, textChanged, nothing };
