/*
 * Follows one option's answer through the states idle, waiting, streaming and an end state, and
 * shows it through outlets read by ViewRef callbacks at each use. begin sets waiting and withholds
 * the buttons. append moves waiting to streaming and shows the first-piece views. end records how
 * the request finished and offers the buttons only for a whole answer. answer and textSoFar then
 * give the answer view's text only in the states that allow it.
 */
#include "views/AnswerPanel.h"

#include <utility>

namespace {
// A withheld button cannot be tapped and looks so.
constexpr CGFloat kWithheldAlpha = 0.4;
}  // namespace

AnswerPanel::AnswerPanel(Parts parts) : parts_(std::move(parts)) {}

bool AnswerPanel::isBusy() const {
  return isLive(state_);
}

bool AnswerPanel::hasEnded() const {
  // An idle panel has not ended, so it still takes pieces.
  return state_ != AnswerState::idle && !isBusy();
}

bool AnswerPanel::isShown() const {
  for (const auto& view : parts_.views) {
    if (!view()->isHidden()) return true;
  }
  return false;
}

void AnswerPanel::begin(std::uint64_t request) {
  request_ = request;
  state_ = AnswerState::waiting;
  offerButtons(false);
  if (parts_.answerView) (*parts_.answerView)->setText("");
  if (parts_.hiddenUntilFirstPiece) {
    for (const auto& view : parts_.firstPieceViews) view()->setHidden(true);
  }
}

void AnswerPanel::open() {
  for (const auto& view : parts_.views) view()->setHidden(false);
}

void AnswerPanel::openWithAnswer() {
  open();
  for (const auto& view : parts_.firstPieceViews) view()->setHidden(false);
}

void AnswerPanel::close() {
  for (const auto& view : parts_.views) view()->setHidden(true);
}

bool AnswerPanel::awaitsFirstPiece() const {
  if (state_ == AnswerState::waiting) return true;
  // With no request under way, the answer counts as not yet shown while any first-piece view is
  // still hidden.
  if (state_ != AnswerState::idle) return false;
  for (const auto& view : parts_.firstPieceViews) {
    if (view()->isHidden()) return true;
  }
  return false;
}

void AnswerPanel::append(const std::optional<std::string>& piece) {
  // Pieces that arrive after end are dropped.
  if (hasEnded()) return;
  if (awaitsFirstPiece()) {
    for (const auto& view : parts_.firstPieceViews) view()->setHidden(false);
    if (parts_.hiddenUntilFirstPiece && parts_.answerView) (*parts_.answerView)->setText("");
  }
  // A null piece also moves waiting to streaming and shows the first-piece views, without adding
  // text.
  if (state_ == AnswerState::waiting) state_ = AnswerState::streaming;
  if (piece && parts_.answerView) (*parts_.answerView)->appendText(*piece);
}

void AnswerPanel::end(AnswerState how) {
  state_ = how;
  offerButtons(how == AnswerState::whole);
}

std::optional<std::string> AnswerPanel::answer() const {
  if (state_ != AnswerState::idle && state_ != AnswerState::whole) return std::nullopt;
  if (!parts_.answerView) return std::nullopt;
  return (*parts_.answerView)->text();
}

std::optional<std::string> AnswerPanel::textSoFar() const {
  // An empty answer view yields nothing, the same as a state other than failed.
  if (state_ != AnswerState::failed || !parts_.answerView) return std::nullopt;
  const std::string& text = (*parts_.answerView)->text();
  if (text.empty()) return std::nullopt;
  return text;
}

void AnswerPanel::offerButtons(bool offered) {
  for (const auto* outlet : parts_.answerButtons) {
    auto button = outlet->get();
    button->setEnabled(offered);
    // A withheld button is disabled and also drawn faded.
    button->setAlpha(offered ? 1.0 : kWithheldAlpha);
  }
}
