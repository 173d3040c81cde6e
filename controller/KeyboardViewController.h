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
enum class AnswerPanel;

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

  // The no-text panel with `title`; nothing else changes.
  void showNoTextView(const std::string& title);
  // Pieces to the keyboard view's appenders; an absent message is ignored.
  using ContentAppender = void (KeyboardView::*)(const std::optional<std::string>& content);
  using MessageAppender = void (KeyboardView::*)(const Message& message);
  void forwardResponseContent(const std::optional<Message>& message, ContentAppender appender);
  void forwardResponseMessage(const std::optional<Message>& message, MessageAppender appender);
  // The first piece of a translation empties the translate field first (`firstPiece` is shared
  // by every piece of one request).
  void forwardTranslationMessage(const std::optional<Message>& message,
                                 const std::shared_ptr<bool>& firstPiece);

  // --- Stored properties (all strong) ---
  // The two views are also the runtime's read-write outlets of those names.
  KB_STRONG_OUTLETS(KeyboardViewController, KEYBOARD_VIEW_CONTROLLER_OUTLETS)
  std::shared_ptr<UITextDocumentProxy> proxy;
  std::shared_ptr<ApiManager> apiManager;

  static constexpr const char* kContainingAppURL = "openApp://";

 private:
  using PieceForwarder =
      std::function<void(KeyboardViewController& controller, const std::optional<Message>& piece)>;
  // Sends `prompt` as the one user message: pieces go through `forward`; how the request ended
  // goes to `panel` (a failure under the option's `title`).
  void sendRequest(const std::string& prompt, AnswerPanel panel, const std::string& title,
                   PieceForwarder forward);
  // The no-text panel with `title` after a delay, unless cancelled first.
  void showNoTextViewLater(const std::string& title);

  // Whether the document's last edit was the space that the period key typed after its period:
  // a space then is absorbed, and a period goes before it.
  bool periodSpaceBeforeCursor_ = false;

  // This keyboard's latest request (0: none).
  std::uint64_t chatRequest_ = 0;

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
