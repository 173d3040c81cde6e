#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "assistant/ApiManager.h"
#include "assistant/Message.h"
#include "keyboard/AIOptionsDelegate.h"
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
enum class AnswerOption;
enum class AnswerState;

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
  // Replaces the document's text before the cursor with `answer` (one straight double quote at
  // each end removed), one deleteBackward of the document per character of that text, even
  // while a keyboard field is being edited. An answer that is empty then changes nothing.
  void replaceTextBeforeCursor(const std::string& answer) override;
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
  void retryRequest() override;

  // The no-text panel with `title`; nothing else changes.
  void showNoTextView(const std::string& title);
  // A piece of the answer to the option's panel; an absent message is ignored.
  void forwardPiece(AnswerOption option, const std::optional<Message>& message);

  // --- Stored properties (all strong) ---
  // The two views are also the runtime's read-write outlets of those names.
  KB_STRONG_OUTLETS(KeyboardViewController, KEYBOARD_VIEW_CONTROLLER_OUTLETS)
  std::shared_ptr<UITextDocumentProxy> proxy;
  std::shared_ptr<ApiManager> apiManager;

  static constexpr const char* kContainingAppURL = "openApp://";

 private:
  // A request as it was sent: the panel that shows its answer and its prompt.
  struct Request {
    AnswerOption option;
    std::string prompt;
    std::uint64_t identifier = 0;
  };
  // Sends `prompt` as the one user message, its answer to `option`'s panel. The request under
  // way, if any, is replaced and ends in its panel.
  void send(AnswerOption option, const std::string& prompt);
  // The request `identifier`, if it is the one under way, ended: it ends in its panel, and a
  // failed one can be sent again.
  // `cause`: why a failed request failed, in plain words (for the failure panel).
  void finishRequest(std::uint64_t identifier, AnswerState how, const std::string& cause = {});
  // Improve, spell check, paraphrase and continue: `lead` and the quoted text before the
  // cursor (around it when `around`), or the no-text panel under `title`.
  void requestOnDocument(AnswerOption option, const std::string& title, const std::string& lead,
                         bool around);
  // The no-text panel with `title` after a delay, unless cancelled first.
  void showNoTextViewLater(const std::string& title);

  // Whether the document's last edit was the space that the period key typed after its period:
  // a space then is absorbed, and a period goes before it.
  bool periodSpaceBeforeCursor_ = false;

  // The request under way, and the last one that failed.
  std::optional<Request> request_;
  std::optional<Request> failed_;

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
