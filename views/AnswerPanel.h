#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyboard/AnswerOption.h"
#include "platform/runtime/Outlet.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIView.h"

// One option's answer: where it streams, which of the panel's views show it, and the buttons
// that act on it, which are offered for a whole answer only. The outlets belong to the keyboard
// view that owns the panel.
class AnswerPanel {
 public:
  // One of the keyboard view's outlets, read when it is used.
  using ViewRef = std::function<std::shared_ptr<UIView>()>;
  template <class T>
  static ViewRef ref(const Outlet<T>& outlet) {
    return [&outlet] { return std::static_pointer_cast<UIView>(outlet.get()); };
  }

  struct Parts {
    AnswerOption option;
    // The overlay's, the no-text panel's and the failure panel's title.
    std::string title;
    // Shown when the panel opens, hidden when it closes.
    std::vector<ViewRef> views;
    // Shown with the first piece of an answer.
    std::vector<ViewRef> firstPieceViews;
    // Those views are hidden while a request waits, and the answer view is emptied at the
    // first piece.
    bool hiddenUntilFirstPiece = false;
    const Outlet<UITextView>* answerView = nullptr;
    // Apply, Copy: withheld until the answer is whole.
    std::vector<const Outlet<UIButton>*> answerButtons;
    // The piece reaches the views one main-queue turn after it arrived.
    bool hopsToMainQueue = false;
  };

  explicit AnswerPanel(Parts parts);

  AnswerOption option() const { return parts_.option; }
  const std::string& title() const { return parts_.title; }
  bool hopsToMainQueue() const { return parts_.hopsToMainQueue; }
  AnswerState state() const { return state_; }
  // The controller's identifier of the request the panel shows (0: none yet): work queued for an
  // earlier request finds another one.
  std::uint64_t request() const { return request_; }
  // Waiting or streaming.
  bool isBusy() const;
  bool hasEnded() const;
  // The next piece is the first of an answer (without a request: while the first piece's
  // views are hidden).
  bool awaitsFirstPiece() const;
  bool isShown() const;

  // The request `request` starts: the answer view emptied, the buttons withheld.
  void begin(std::uint64_t request);
  // Shows the panel's views (not those of the first piece).
  void open();
  // Shows the panel's views with those of the first piece: the answer as it stands.
  void openWithAnswer();
  // Hides the panel's views; the answer and its views stay as they are.
  void close();
  // Adds a piece (none: nothing is added); the first piece shows its views. A request that has
  // ended takes no more pieces.
  void append(const std::optional<std::string>& piece);
  // The request ended; only a whole answer offers the buttons.
  void end(AnswerState how);
  // The answer to act on: the answer view's text, unless a request is under way or ended
  // without a whole answer.
  std::optional<std::string> answer() const;
  // What came of an answer before its request failed (a cut-off answer): to read and copy,
  // never to apply. Nothing when no text came or the request did not fail.
  std::optional<std::string> textSoFar() const;

 private:
  void offerButtons(bool offered);

  Parts parts_;
  AnswerState state_ = AnswerState::idle;
  std::uint64_t request_ = 0;
};
