#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "keyboard/KeyboardTables.h"
#include "keyboard/KeyboardUtilities.h"
#include "keyboard/KeyboardViewModelImp.h"
#include "keyboard/SharedDefaultsManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AudioServices.h"
#include "platform/uikit/UIImpactFeedbackGenerator.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/KeyboardSettingsFolder.h"
#include "tests/support/ManualClockFixture.h"

// Settings of one test in a folder of their own.
using DefaultsDirectory = KeyboardSettingsFolder;

// The controller's text editing, recorded with the time of each call.
class RecordingDocument : public KeyboardViewDelegate {
 public:
  struct Call {
    std::string what;
    ClockTime at;
  };
  void insertCharacter(const std::string& text) override {
    record("insert " + text);
    if (onInsert) onInsert(text);
  }
  void deleteBackward() override { record("delete"); }
  void spaceKeyPressed() override { record("space"); }
  void returnKeyPressed() override { record("return"); }
  void insertTranslation(const std::string& text) override { record("translation " + text); }
  void selectNextKeyboard() override { record("next keyboard"); }

  std::vector<std::string> whats() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.what);
    return out;
  }
  int count(const std::string& what) const {
    int n = 0;
    for (const auto& c : calls) n += c.what == what;
    return n;
  }

  std::vector<Call> calls;
  std::function<void(const std::string&)> onInsert;

 private:
  void record(std::string what) { calls.push_back({std::move(what), RunLoop::main().now()}); }
};

// A keyboard of four key rows in a window, standing in for the keyboard view: the rows are built
// and switched by the view model, touches go through the window at the keys' laid-out frames.
class TestKeyboard : public SpecialKeyPressed, public std::enable_shared_from_this<TestKeyboard> {
 public:
  static constexpr CGFloat kWidth = 390;
  static constexpr CGFloat kHeight = 300;

  // Sets the keyboard width and the main screen as a 390-point phone unless told otherwise.
  static std::shared_ptr<TestKeyboard> make(bool showSelectKeyboardsButton = true,
                                            CGFloat screenWidth = 390) {
    UIScreen::mainScreen()->setBounds({0, 0, screenWidth, 844});
    KeyboardUtilities::shared().screenWidth = kWidth;
    auto keyboard = std::make_shared<TestKeyboard>();
    keyboard->document = std::make_shared<RecordingDocument>();
    keyboard->viewModel = std::make_shared<KeyboardViewModelImp>(
        lettersKeys(), accessoryOptionTitles(), accessoryOptionIcons(), keyboard->document,
        showSelectKeyboardsButton);
    keyboard->viewModel->mainViewRef = keyboard->mainView;
    keyboard->viewModel->specialKeysDelegate = keyboard;
    keyboard->reloadKeys(KeyboardState::letters);
    return keyboard;
  }

  TestKeyboard() {
    window = std::make_shared<UIWindow>(CGRect{0, 0, kWidth, kHeight});
    mainView = std::make_shared<UIView>(CGRect{0, 0, kWidth, kHeight});
    window->addSubview(mainView);
    column = std::make_shared<UIStackView>();
    column->setAxis(UILayoutConstraintAxis::vertical);
    column->setSpacing(11);
    column->setTranslatesAutoresizingMaskIntoConstraints(false);
    mainView->addSubview(column);
    // The top row first on screen: stackRow3 holds a layout's first row.
    for (int i = 0; i < 4; ++i) {
      auto row = std::make_shared<UIStackView>();
      row->setAxis(UILayoutConstraintAxis::horizontal);
      stackRows.push_back(row);
    }
    for (int i = 3; i >= 0; --i) column->addArrangedSubview(stackRows[static_cast<size_t>(i)]);
    NSLayoutConstraint::activateConstraints({
        column->leadingAnchor().constraintEqualToAnchor(mainView->leadingAnchor(), 3.5),
        column->trailingAnchor().constraintEqualToAnchor(mainView->trailingAnchor(), -3.5),
        column->bottomAnchor().constraintEqualToAnchor(mainView->bottomAnchor(), -4),
    });
  }

  // stackRow0 gets a layout's last row, stackRow3 its first.
  void reloadKeys(KeyboardState state) {
    calls.push_back("reload");
    for (int i = 0; i < 4; ++i)
      viewModel->addKeyButtons(stackRows[static_cast<size_t>(i)], 3 - i, state);
    window->layoutIfNeeded();
  }

  void updateKeyRows() override {
    calls.push_back("updateKeyRows");
    for (auto& row : stackRows) viewModel->refreshKeysForShift(row);
  }
  void showNumericKeys() override {
    calls.push_back("showNumericKeys");
    reloadKeys(KeyboardState::numeric);
  }
  void showSymbolsKeys() override {
    calls.push_back("showSymbolsKeys");
    reloadKeys(KeyboardState::symbols);
  }
  void showLetterKeys() override {
    calls.push_back("showLetterKeys");
    reloadKeys(KeyboardState::letters);
  }
  void showEmojiView() override { calls.push_back("showEmojiView"); }

  // The key buttons (spacers left out) of the stack row holding layout row `layoutRow`.
  std::vector<UIButtonPtr> keysOfRow(int layoutRow) const {
    std::vector<UIButtonPtr> keys;
    for (const auto& view : stackRows[static_cast<size_t>(3 - layoutRow)]->arrangedSubviews())
      if (auto button = std::dynamic_pointer_cast<UIButton>(view); button && button->tag() != 0)
        keys.push_back(button);
    return keys;
  }
  // The first key whose normal title is `title`, or, for "" / "emoji", by its tag.
  UIButtonPtr key(const std::string& title) const {
    for (int r = 0; r < 4; ++r)
      for (const auto& k : keysOfRow(r)) {
        auto t = k->titleForState(UIControlStateNormal);
        if (t && *t == title && !t->empty()) return k;
      }
    return nullptr;
  }
  UIButtonPtr keyWithTag(long tag) const {
    for (int r = 0; r < 4; ++r)
      for (const auto& k : keysOfRow(r))
        if (k->tag() == tag) return k;
    return nullptr;
  }
  // The middle of a key in window coordinates.
  static CGPoint centreOf(const UIButtonPtr& key) {
    return key->convertPointToView(key->bounds().center(), nullptr);
  }

  void touchDown(const UIButtonPtr& key, int finger = 0) {
    window->touchBegan(centreOf(key), finger);
  }
  void touchUp(const UIButtonPtr& key, int finger = 0) {
    window->touchEnded(centreOf(key), finger);
  }
  void tap(const UIButtonPtr& key) {
    touchDown(key);
    touchUp(key);
  }

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIView> mainView;
  std::shared_ptr<UIStackView> column;
  std::vector<std::shared_ptr<UIStackView>> stackRows;
  std::shared_ptr<KeyboardViewModelImp> viewModel;
  std::shared_ptr<RecordingDocument> document;
  std::vector<std::string> calls;
};

// Labels of the pop-up that the main view shows (in its tree, neither they nor a view between
// them and the main view hidden).
inline void collectShownPopUpLabels(const UIView& view, std::vector<UIViewPtr>& out) {
  for (const auto& v : view.subviews()) {
    if (v->isHidden()) continue;
    if (v->tag() == KeyboardViewModelImp::kPopUpLabelTag) out.push_back(v);
    collectShownPopUpLabels(*v, out);
  }
}
inline std::vector<UIViewPtr> popUpLabels(const UIView& mainView) {
  std::vector<UIViewPtr> out;
  collectShownPopUpLabels(mainView, out);
  return out;
}
// Balloon layers the main view shows, the same way.
inline std::size_t shownPopUpLayerCount(const CALayer& layer) {
  std::size_t n = 0;
  for (const auto& l : layer.sublayers()) {
    if (l->isHidden()) continue;
    n += l->name() == KeyboardViewModelImp::kPopUpLayerName;
    n += shownPopUpLayerCount(*l);
  }
  return n;
}
inline std::size_t popUpLayerCount(const UIView& mainView) {
  return shownPopUpLayerCount(*mainView.layer());
}

// A keyboard test on the manual clock, with its own settings and clean feedback records.
class KeyboardTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    defaults_ = std::make_unique<DefaultsDirectory>();
    AudioServices::resetRecord();
    UIImpactFeedbackGenerator::resetRecord();
  }
  void TearDown() override {
    defaults_.reset();
    UIScreen::mainScreen()->setBounds({0, 0, 390, 844});
    ManualClockTest::TearDown();
  }
  void setSettings(bool sound, bool haptics) {
    auto app = defaults_->containingApp();
    app.setBool(sound, "isSoundEnabled");
    app.setBool(haptics, "isHapticsEnabled");
  }

  std::unique_ptr<DefaultsDirectory> defaults_;
};
