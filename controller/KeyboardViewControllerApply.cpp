// Apply: an answer goes into the document by what it was made from, never by what happens to
// stand before the cursor at the tap. The host stays live while a panel is open, so the text
// sent may have moved, grown around it or gone: it is looked for where it now stands, and when
// it is not there whole nothing is deleted.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/KeyboardViewController.h"
#include "platform/foundation/TextUtils.h"

namespace {

// The proxy's window onto the document now: before the cursor, the selection, after it.
struct Window {
  std::string text;
  std::size_t cursor = 0;
  std::size_t selectionEnd = 0;
};

Window windowOf(const AnswerSource& now) {
  return {now.before + now.selected + now.after, now.before.size(),
          now.before.size() + now.selected.size()};
}

// Where the sent text begins in the window: the one place it stands whole, or of several the
// one whose surroundings are as they were when it was sent (the text before it first, since the
// host's own typing goes where the cursor was, after it). None when it is not there whole, or
// when two places are as likely.
std::optional<std::size_t> locate(const std::string& sent, const AnswerSource& madeFrom,
                                  const Window& window) {
  // What stood after the sent text: the rest of the window (nothing stood before it: it began
  // where the proxy's context began).
  const std::string after =
      madeFrom.kind == AnswerSource::Kind::before ? madeFrom.selected + madeFrom.after : "";
  const std::vector<std::size_t> bounds = graphemeBoundaries(window.text);
  auto isBoundary = [&](std::size_t at) {
    return std::binary_search(bounds.begin(), bounds.end(), at);
  };
  std::optional<std::size_t> best;
  int bestScore = -1;
  bool tie = false;
  for (std::size_t at : bounds) {
    if (at + sent.size() > window.text.size()) break;
    if (window.text.compare(at, sent.size(), sent) != 0 || !isBoundary(at + sent.size())) continue;
    const int score = (at == 0 ? 2 : 0) +
                      (std::string_view(window.text).substr(at + sent.size()) == after ? 1 : 0);
    if (score > bestScore) {
      best = at;
      bestScore = score;
      tie = false;
    } else if (score == bestScore) {
      tie = true;
    }
  }
  if (tie) return std::nullopt;
  return best;
}

// Signed UTF-16 distance from `from` to `to` in `text` (byte offsets).
long distance(std::string_view text, std::size_t from, std::size_t to) {
  if (to >= from) return static_cast<long>(utf16Length(text.substr(from, to - from)));
  return -static_cast<long>(utf16Length(text.substr(to, from - to)));
}

}  // namespace

ApplyOutcome KeyboardViewController::applyAnswerText(const std::string& answer, AnswerOption option,
                                                     const AnswerSource& madeFrom) {
  const std::string replacement = stripSurroundingQuotes(answer);
  // No answer replaces nothing: the user's text stays.
  if (replacement.empty()) return ApplyOutcome::applied;
  periodSpaceBeforeCursor_ = false;
  // Straight on the document, never through a keyboard field that is being edited.
  UITextDocumentProxy& document = requiredProxy();
  if (!madeFrom.isDocument()) {
    // A reply or a written text takes the place of a selection and deletes nothing else.
    document.insertText(replacement);
    shiftFollowsTextBeforeCursor();
    return ApplyOutcome::applied;
  }

  const std::string sent = madeFrom.sentText();
  const Window window = windowOf(sourceNow(madeFrom.kind));
  const std::optional<std::size_t> start = locate(sent, madeFrom, window);
  if (!start) return ApplyOutcome::textChanged;
  const std::size_t end = *start + sent.size();

  // Continue adds after the text it continues, and an answer that repeats it adds only the rest.
  const bool continues = option == AnswerOption::continueText;
  std::string inserted = replacement;
  if (continues && !sent.empty() && inserted.starts_with(sent)) inserted.erase(0, sent.size());

  // To the end of the sent text, from the end of the selection (which goes without a deletion).
  const long toEnd = distance(window.text, window.selectionEnd, end);
  if (toEnd != 0 || window.selectionEnd != window.cursor) {
    document.adjustTextPositionByCharacterOffset(toEnd);
  }
  if (!continues) {
    for (std::size_t i = graphemeCount(sent); i > 0; --i) document.deleteBackward();
  }
  if (!inserted.empty()) document.insertText(inserted);

  // Back where the user was: before the sent text (or at its start), or after it, moved by what
  // changed; from inside it (or its end), after the answer.
  const std::string changed =
      window.text.substr(0, *start) + (continues ? sent : "") + inserted + window.text.substr(end);
  const std::size_t answerEnd = *start + (continues ? sent.size() : 0) + inserted.size();
  std::size_t place = answerEnd;
  if (window.selectionEnd < *start || (window.selectionEnd == *start && !sent.empty())) {
    place = window.selectionEnd;
  } else if (window.selectionEnd > end) {
    place = window.selectionEnd + changed.size() - window.text.size();
  }
  if (const long back = distance(changed, answerEnd, place); back != 0) {
    document.adjustTextPositionByCharacterOffset(back);
  }
  shiftFollowsTextBeforeCursor();
  return ApplyOutcome::applied;
}
