#pragma once

#include <string>

#include "keyboard/LanguageModel.h"
#include "keyboard/ReplyCollectionType.h"

// The assistant options and the applying of their answers, done by the controller.
class AIOptionsDelegate {
 public:
  virtual ~AIOptionsDelegate() = default;

  virtual void replaceTextBeforeCursor(const std::string& answer) = 0;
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
  // Sends the request that failed last once more.
  virtual void retryRequest() = 0;
};
