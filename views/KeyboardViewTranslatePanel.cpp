// The translate panel and the language pickers. The field holds the text to translate until
// the user inserts the translation or goes back; the translation streams into the text view
// under it, for which the panel grows. The translate button's selected flag is set while a
// translation is asked for or shown (it then inserts it).

#include <algorithm>
#include <cstdio>

#include "platform/foundation/DispatchQueue.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/UIScreen.h"
#include "views/KeyboardView.h"

namespace {
// The panel's height with the field alone, and with the translation under it.
constexpr CGFloat kFieldPanelHeight = 50;
constexpr CGFloat kTranslatedPanelHeight = 146;
// The least room the translation keeps under the field: two lines, scrolled for the rest.
constexpr CGFloat kLeastTranslationHeight = 44;

enum class Picker { from, to, other };

Picker pickerOf(const KeyboardView& view, const UIPickerView& picker) {
  if (view.fromLanguagesPickerView.is(picker)) return Picker::from;
  if (view.toLanguagesPickerView.is(picker)) return Picker::to;
  return Picker::other;
}

const std::vector<LanguageModel::Language>* languagesOf(const KeyboardView& view, Picker picker) {
  if (!view.viewModel) return nullptr;
  if (picker == Picker::from) return &view.viewModel->fromLanguages;
  if (picker == Picker::to) return &view.viewModel->toLanguages;
  return nullptr;
}

// The language of the user's text in the field: the source, unless it is to be detected.
std::string sourceLanguageTag(const KeyboardView& view) {
  if (!view.viewModel) return {};
  const auto code = view.viewModel->selectedFromLanguage().code;
  return code == LanguageModel::LanguageCode::ad ? std::string() : code.rawValue();
}

const LanguageModel::Language* languageAt(const std::vector<LanguageModel::Language>* languages,
                                          long row) {
  if (!languages || row < 0 || static_cast<std::size_t>(row) >= languages->size()) return nullptr;
  return &(*languages)[static_cast<std::size_t>(row)];
}
}  // namespace

void KeyboardView::appendTranslatedText(const Message& message) {
  appendAnswer(AnswerOption::translate, message.content());
}

void KeyboardView::showTranslation(bool shown) {
  // Drawn in the target language's fonts (Chinese in Chinese glyph forms, Tamil without dotted
  // circles).
  if (shown && viewModel) {
    translateResultTextView->setTextLanguage(viewModel->selectedToLanguage().code.rawValue());
  }
  translateResultTextView->setHidden(!shown);
  tranaslateViewHeightConstraint->setConstant(shown ? translatedPanelHeight() : kFieldPanelHeight);
  if (!shown) translateResultTextView->setText("");
}

CGFloat KeyboardView::translatedPanelHeight() const {
  // A keyboard is no taller than the screen: on a short one the keys keep their rows and the
  // translation gives way.
  const auto rest = columnHeight(tranaslateView.get().get());
  if (!rest) return kTranslatedPanelHeight;
  const CGFloat room = UIScreen::mainScreen()->bounds().size.height - *rest;
  return std::clamp(room, kFieldPanelHeight + kLeastTranslationHeight, kTranslatedPanelHeight);
}

void KeyboardView::endTranslation(AnswerState how) {
  translateActivityIndicator->setHidden(true);
  translateActivityIndicator->stopAnimating();
  btnTranslateOrApply->setHidden(false);
  if (how == AnswerState::whole) return;
  // No translation: the field still holds what was to be translated, and the button
  // translates it again.
  btnTranslateOrApply->setSelected(false);
  // What came of a translation cut off stays to be read under the failure panel.
  showTranslation(how == AnswerState::failed &&
                  answerPanel(AnswerOption::translate).textSoFar().has_value());
  // The keys type into the document while the failure panel is closed.
  if (how == AnswerState::failed) translateTextField->resignFirstResponder();
}

void KeyboardView::clearTranslateField() {
  translateTextField->setText(std::string());
  translateTextField->setTextLanguage(sourceLanguageTag(*this));
  btnTranslateOrApply->setSelected(false);
  btnCloseOrBackTranslateView->setSelected(false);
  translateTextField->resignFirstResponder();
  showTranslation(false);
}

void KeyboardView::translateFieldEdited() {
  if (!btnTranslateOrApply->isSelected()) return;
  // Through the controller, which stops the stream and ends the panel's request.
  endRequestOf(AnswerOption::translate);
  if (btnTranslateOrApply->isSelected()) endTranslation(AnswerState::cancelled);
}

void KeyboardView::btnTranslateOrApplyTapped(const NSObjectPtr& sender) {
  auto button = std::dynamic_pointer_cast<UIControl>(sender);
  if (!button) programmingError("KeyboardView::btnTranslateOrApplyTapped: the sender is no button");
  const bool applies = button->isSelected();
  const auto text = translateTextField->text();
  if (!text) return;
  if (!applies) {
    // The request's start shows the panel waiting.
    if (viewModel) {
      const auto from = viewModel->selectedFromLanguage();
      const auto to = viewModel->selectedToLanguage();
      if (auto options = optionsDelegate()) options->requestTranslation(*text, from, to);
    }
    return;
  }
  const auto translation = answerPanel(AnswerOption::translate).answer();
  if (!translation) return;
  // Ending the field's editing first sends the text to the document, not back into the field.
  translateTextField->resignFirstResponder();
  if (auto typing = editingDelegate()) typing->insertTranslation(*translation);
  clearTranslateField();
}

void KeyboardView::btnCloseOrBackTranslateTapped(const NSObjectPtr& sender) {
  (void)sender;
  // While the translation is awaited: it is called off, and the text stays to be sent again.
  if (answerPanel(AnswerOption::translate).isBusy()) return endRequestOf(AnswerOption::translate);
  const bool back = btnTranslateOrApply->isSelected();
  clearTranslateField();
  if (back) return;
  tranaslateView->setHidden(true);
  btnTranslateOrApply->setHidden(false);
  translateActivityIndicator->stopAnimating();
}

void KeyboardView::showLanguagesSelection() {
  if (viewModel) {
    // The pickers took their rows when the nib woke, before there was a view model to give
    // any.
    fromLanguagesPickerView->reloadAllComponents();
    toLanguagesPickerView->reloadAllComponents();
    fromLanguagesPickerView->selectRow(static_cast<long>(viewModel->selectedLanguageIndex(true)), 0,
                                       false);
    toLanguagesPickerView->selectRow(static_cast<long>(viewModel->selectedLanguageIndex(false)), 0,
                                     false);
  }
  languagesSelectionView->setHidden(false);
}

void KeyboardView::btnSelectLanguagesTapped(const NSObjectPtr& sender) {
  (void)sender;
  showLanguagesSelection();
}

// A choice is stored the moment its row is picked, so applying and hiding are the same.
void KeyboardView::btnApplyLanguagesSelectionTapped(const NSObjectPtr& sender) {
  (void)sender;
  languagesSelectionView->setHidden(true);
}

void KeyboardView::btnHideLanguagesSelectionTapped(const NSObjectPtr& sender) {
  (void)sender;
  languagesSelectionView->setHidden(true);
}

long KeyboardView::numberOfComponentsInPickerView(UIPickerView& pickerView) {
  (void)pickerView;
  return 1;
}

long KeyboardView::pickerViewNumberOfRowsInComponent(UIPickerView& pickerView, long component) {
  (void)component;
  const auto* languages = languagesOf(*this, pickerOf(*this, pickerView));
  return languages ? static_cast<long>(languages->size()) : 0;
}

std::optional<std::string> KeyboardView::pickerViewTitleForRow(UIPickerView& pickerView, long row,
                                                               long component) {
  (void)component;
  const auto* language = languageAt(languagesOf(*this, pickerOf(*this, pickerView)), row);
  if (!language) return std::nullopt;
  return language->name;
}

void KeyboardView::pickerViewDidSelectRow(UIPickerView& pickerView, long row, long component) {
  (void)component;
  const Picker picker = pickerOf(*this, pickerView);
  if (picker == Picker::other) {
    std::printf("ok.\n");
    std::fflush(stdout);
  } else if (const auto* language = languageAt(languagesOf(*this, picker), row)) {
    if (picker == Picker::from) {
      viewModel->setSelectedFromLanguage(*language);
      if (!btnTranslateOrApply->isSelected())
        translateTextField->setTextLanguage(sourceLanguageTag(*this));
    } else {
      viewModel->setSelectedToLanguage(*language);
    }
  }
  if (viewModel) {
    lblSelectedLanguages->setText(selectedLanguagesText());
  } else {
    lblSelectedLanguages->setText(std::nullopt);
  }
}
