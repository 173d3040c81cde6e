#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "assistant/ApiManager.h"
#include "assistant/Message.h"
#include "controller/RequestTable.h"
#include "keyboard/AIOptionsDelegate.h"
#include "keyboard/AnswerOption.h"
#include "keyboard/KeyboardViewDelegate.h"
#include "keyboard/LanguageModel.h"
#include "keyboard/ReplyCollectionType.h"
#include "platform/quartz/CGGeometry.h"
#include "platform/runtime/NSObject.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIInputViewController.h"
#include "platform/uikit/UITextDocumentProxy.h"
#include "platform/uikit/UIViewControllerTransitionCoordinator.h"

class Bundle;
class KeyboardView;

#define KEYBOARD_VIEW_CONTROLLER_OUTLETS(X) \
  X(UIButton, nextKeyboardButton)           \
  X(KeyboardView, keyboardView)

// The keyboard extension's principal class. The system makes it by name, hands it the host's
// document proxy and drives its life cycle: loading builds the keyboard view from its nib with
// one view model, every appearance and size transition rebuilds the letters rows in the base
// state. It types for the view model (KeyboardViewDelegate) and runs the assistant options for
// the keyboard view (AIOptionsDelegate). Main thread only.
//
// Operations are spread over files by concern: life cycle (KeyboardViewController.cpp), editing
// (KeyboardViewControllerEditing.cpp), assistant requests (KeyboardViewControllerRequests.cpp).
class KeyboardViewController : public UIInputViewController,
                               public KeyboardViewDelegate,
                               public AIOptionsDelegate {
  KB_DECLARE_CLASS(KeyboardViewController)

 public:
  // What the registry calls; the system then sends one of the two initialisers.
  KeyboardViewController();
  // Cancels the keyboard's request under way: its answer has nowhere left to go.
  ~KeyboardViewController() override;

  // --- Initialisers: both clear the three optional properties, take ApiManager::shared() and
  // call the superclass's initialiser.
  void initWithNibName(const std::optional<std::string>& nibName, const Bundle* bundle) override;
  // There is no archive to decode here; the coder is only passed through.
  void initWithCoder(const NSObjectPtr& coder);

  // --- Life cycle ---
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void updateViewConstraints() override;
  void viewWillTransitionToSize(
      const CGSize& size,
      const std::shared_ptr<UIViewControllerTransitionCoordinator>& coordinator) override;
  void textWillChange(const std::shared_ptr<UITextDocumentProxy>& textInput) override;
  void textDidChange(const std::shared_ptr<UITextDocumentProxy>& textInput) override;

  // Loads the nib "KeyboardView", gives it a view model, wires the delegates and pins the view
  // to the four edges. Called once, at the end of viewDidLoad.
  virtual void setupKeyboardView();
  // Opens "openApp://": through the extension context, else (or when that fails) through the
  // application object up the responder chain.
  void openContainingApp() override;

  // --- Editing (KeyboardViewDelegate); routed to the translate or write field while one is
  // being edited, else to the host document ---
  void insertCharacter(const std::string& text) override;
  void deleteBackward() override;
  void spaceKeyPressed() override;
  void returnKeyPressed() override;
  // The globe key.
  void selectNextKeyboard() override;
  // Two spaces after a word become ". " with shift on.
  virtual void applyDoubleSpacePeriod();
  // Puts `answer` (one straight double quote at each end removed) into the document for the
  // option that asked, by what it was made from: in place of the sent text where it stands now
  // (improve, spell check, paraphrase, ask AI, write from the document), after it (continue), or
  // at the cursor (made from something else). Straight on the document, even while a keyboard
  // field is being edited; an answer that is empty then changes nothing.
  ApplyOutcome applyAnswerText(const std::string& answer, AnswerOption option,
                               const AnswerSource& madeFrom);
  static std::string stripSurroundingQuotes(const std::string& text);

  // --- Assistant requests (AIOptionsDelegate) ---
  void requestReply(const std::string& text, ReplyCollectionType tone) override;
  void requestWriteFromDocument() override;
  void requestWriteAbout(const std::string& topic) override;
  void requestContinue() override;
  void requestTranslation(const std::string& text, const LanguageModel::Language& from,
                          const LanguageModel::Language& to) override;
  void requestParaphrase() override;
  void requestSpellCheck() override;
  void requestImprove() override;
  void requestAskAI() override;

  void cancelRequest() override;
  void retryRequest(std::uint64_t request) override;
  ApplyOutcome applyAnswer(std::uint64_t request) override;

  // The no-text panel with `title`; nothing else changes.
  void showNoTextView(const std::string& title);
  // A piece of the answer to the option's panel; an absent message is ignored.
  void forwardPiece(AnswerOption option, const std::optional<Message>& message);

  // The keyboard's requests: the live one, and each option's latest.
  const RequestTable& requests() const { return requests_; }
  // What a request made from the document for `kind` would be made from now.
  AnswerSource sourceNow(AnswerSource::Kind kind) const;

  // --- Stored properties (all strong) ---
  // The two views are also the runtime's read-write outlets of those names.
  KB_STRONG_OUTLETS(KeyboardViewController, KEYBOARD_VIEW_CONTROLLER_OUTLETS)
  std::shared_ptr<UITextDocumentProxy> proxy;
  std::shared_ptr<ApiManager> apiManager;

  static constexpr const char* kContainingAppURL = "openApp://";

 private:
  // A new request in the table, told to its panel; the request under way, if any, is replaced
  // first. Returns its identifier.
  std::uint64_t beginRequest(AnswerOption option, std::string prompt, AnswerSource madeFrom);
  // The one place a request's state changes: a request that ends is told to its panel.
  void setState(std::uint64_t identifier, AnswerState state);
  // Sends `prompt` as the one user message, its answer to `option`'s panel.
  void send(AnswerOption option, const std::string& prompt, AnswerSource madeFrom);
  // A piece of the request `identifier`'s answer.
  void receive(std::uint64_t identifier, const std::optional<Message>& message);
  // Improve, spell check, paraphrase, ask AI and continue: `lead` and the quoted text before the
  // cursor (around it when `around`), or the no-text panel under `title`.
  void requestOnDocument(AnswerOption option, const std::string& title, const std::string& lead,
                         bool around);
  // Nothing to work on: a request that sends nothing waits a moment, so that its overlay is seen,
  // and ends in the no-text panel with `title`, unless it ends otherwise first.
  void noTextRequest(AnswerOption option, const std::string& title);
  // The request `request` found its text changed: the option asks again from the document now.
  void askAgain(const AnswerRequest& request);

  // Whether the document's last edit was the space that the period key typed after its period:
  // a space then is absorbed, and a period goes before it.
  bool periodSpaceBeforeCursor_ = false;

  RequestTable requests_;

  std::shared_ptr<KeyboardViewController> self();
  // The stored property, stopping the process naming it when it is absent.
  KeyboardView& requiredKeyboardView() const;
  UITextDocumentProxy& requiredProxy() const;
  // Walks the responder chain from the next responder to the application object.
  void openThroughResponderChain(const URL& url);
  // Turns shift on and restyles the rows.
  void enableShift();
  // Shift as the typing rules leave it for the text now before the cursor (caps lock stays).
  void shiftFollowsTextBeforeCursor();
  // The field that takes the keys, once any field whose panel has closed has stopped editing.
  KeyboardView& editingTarget();
  // After an edit of the write field: shows or hides its apply button, animated.
  void updateApplyWriteButton();
};
