#pragma once

#include <cstdint>
#include <string>

#include "keyboard/AnswerOption.h"
#include "keyboard/LanguageModel.h"
#include "keyboard/ReplyCollectionType.h"

// The assistant options and the applying of their answers, done by the controller.
class AIOptionsDelegate {
 public:
  virtual ~AIOptionsDelegate() = default;

  virtual void openContainingApp() = 0;
  virtual void requestReply(const std::string& text, ReplyCollectionType tone) = 0;
  virtual void requestWriteFromDocument() = 0;
  virtual void requestWriteAbout(const std::string& topic) = 0;
  virtual void requestContinue() = 0;
  virtual void requestTranslation(const std::string& text, const LanguageModel::Language& from,
                                  const LanguageModel::Language& to) = 0;
  virtual void requestParaphrase() = 0;
  virtual void requestSpellCheck() = 0;
  virtual void requestImprove() = 0;
  virtual void requestAskAI() = 0;
  // Ends the request under way, if any, in its panel.
  virtual void cancelRequest() = 0;
  // Asks again for the request `request` (the identifier its panel was given): a failed one is
  // sent once more as it was; one whose text has changed is made from the document as it is now.
  virtual void retryRequest(std::uint64_t request) = 0;
  // Applies the whole answer of the request `request` to the document, by what it was made from.
  virtual ApplyOutcome applyAnswer(std::uint64_t request) = 0;
};
