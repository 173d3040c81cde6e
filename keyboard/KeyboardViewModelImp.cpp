/*
 * Sets up the keyboard view model: its runtime class with the selector actions, its constructor
 * and its self() helper. Each action casts the sender and forwards it to the method of the same
 * name. The constructor stores its arguments, then sets the tone list and three fixed write
 * suggestions, runs the accessory-option and reply setups, builds the two language lists and
 * prepares the haptic generator.
 */
#include "keyboard/KeyboardViewModelImp.h"

#include "keyboard/WriteSuggestionCVCellViewModelImp.h"

namespace {
// A null sender, or one that is not a UIButton, gives null, and the action then skips its call.
std::shared_ptr<UIButton> asButton(const NSObjectPtr& sender) {
  return std::dynamic_pointer_cast<UIButton>(sender);
}

// The tone titles in their first order; "Default" names the tone whose word is "Normal".
const std::vector<std::string>& toneTitles() {
  static const std::vector<std::string> titles = {
      "Default",       "Formal",        "Informal",    "Friendly",    "Humorous",
      "Motivational",  "Curious",       "Assertive",   "Encouraging", "Optimistic",
      "Surprised",     "Cooperative",   "Persuasive",  "Worried",     "Academic",
      "Descriptive",   "Compassionate", "Pessimistic", "Dramatic",    "Conversational",
      "Argumentative", "Instructional",
  };
  return titles;
}
}  // namespace

// Controls and recognisers reach the key actions through the runtime by selector. A sender of
// another kind than the action expects is ignored.
KB_DEFINE_ABSTRACT_CLASS(KeyboardViewModelImp, NSObject, [](ClassInfo& c) {
  c.action("keyPressed:", [](NSObject& target, const NSObjectPtr& sender) {
    if (auto button = asButton(sender))
      static_cast<KeyboardViewModelImp&>(target).keyPressed(button);
  });
  c.action("handleKeyPress:", [](NSObject& target, const NSObjectPtr& sender) {
    if (auto button = asButton(sender))
      static_cast<KeyboardViewModelImp&>(target).handleKeyPress(button);
  });
  c.action("buttonTouchDown:", [](NSObject& target, const NSObjectPtr& sender) {
    if (auto button = asButton(sender))
      static_cast<KeyboardViewModelImp&>(target).buttonTouchDown(button);
  });
  c.action("buttonTouchUp:", [](NSObject& target, const NSObjectPtr& sender) {
    if (auto button = asButton(sender))
      static_cast<KeyboardViewModelImp&>(target).buttonTouchUp(button);
  });
  c.action("deleteLongPressed:", [](NSObject& target, const NSObjectPtr& sender) {
    if (auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender))
      static_cast<KeyboardViewModelImp&>(target).deleteLongPressed(recognizer);
  });
})

KeyboardViewModelImp::KeyboardViewModelImp(KeyLayout keys,
                                           std::vector<std::string> accessoryOptions,
                                           std::vector<std::string> accessoryOptionsIcons,
                                           std::weak_ptr<KeyboardViewDelegate> delegate,
                                           bool showSelectKeyboardsButton)
    : keyPopChar(std::make_shared<UILabel>()), keyPopLayer(CAShapeLayer::layer()) {
  this->keys = std::move(keys);
  this->accessoryOptions = std::move(accessoryOptions);
  this->accessoryOptionsIcons = std::move(accessoryOptionsIcons);
  this->delegate = std::move(delegate);
  this->showSelectKeyboardsButton = showSelectKeyboardsButton;

  // A copy of the static tone table, so later changes to this list leave the table alone.
  replyCollectionArray = toneTitles();
  setupAccessoryOptionViewModels();

  // Cleared first so that the list holds exactly these three suggestions; only the third is built
  // with true.
  viewModelsForWrite.clear();
  viewModelsForWrite.push_back(
      std::make_shared<WriteSuggestionCVCellViewModelImp>("Write a refusal for date", false));
  viewModelsForWrite.push_back(
      std::make_shared<WriteSuggestionCVCellViewModelImp>("Converstion starter", false));
  viewModelsForWrite.push_back(std::make_shared<WriteSuggestionCVCellViewModelImp>(
      "Write Email to HR for resignation", true));

  setupReplyViewModels();

  const auto& languages = LanguageModel::shared().languages;
  fromLanguages = languages;
  // Only the source list gets this extra first entry, so a language at row 3 of the shared list is
  // at row 4 in fromLanguages and at row 3 in toLanguages.
  fromLanguages.insert(fromLanguages.begin(),
                       LanguageModel::Language{"Auto Detect", LanguageModel::LanguageCode::ad});
  toLanguages = languages;

  // The generator may be null, so prepare is called only on one that exists; playKeyFeedback
  // checks for null as well.
  feedbackGenerator = UIImpactFeedbackGenerator::initWithStyle(UIImpactFeedbackStyle::light);
  if (feedbackGenerator) feedbackGenerator->prepare();
}

// Casts the shared owner from shared_from_this to this class; closures such as the delete-repeat
// timer's capture it to keep the view model alive.
std::shared_ptr<KeyboardViewModelImp> KeyboardViewModelImp::self() {
  return std::static_pointer_cast<KeyboardViewModelImp>(shared_from_this());
}
