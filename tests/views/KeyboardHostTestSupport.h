#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/driver/KeyboardDriver.h"
#include "controller/KeyboardViewController.h"
#include "keyboard/KeyType.h"
#include "keyboard/KeyboardViewModelImp.h"
#include "keyboard/SharedDefaultsManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/host/Host.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIStackView.h"
#include "tests/support/KeyboardSettingsFolder.h"
#include "tests/support/ManualClockFixture.h"
#include "views/KeyboardView.h"

// Settings of one test in a folder of their own.
using KeyboardDefaultsDirectory = KeyboardSettingsFolder;

// The real keyboard (principal class from Info, nib "KeyboardView") started by the host on the
// manual clock. Keys are found on screen and tapped at their laid-out frames.
class KeyboardHostTest : public ManualClockTest {
 protected:
  // Long enough for what a tap sets going (the pop-up's removal, animations) to settle.
  static constexpr TimeInterval kAfterTap = 0.1;

  void SetUp() override {
    ManualClockTest::SetUp();
    defaults_ = std::make_unique<KeyboardDefaultsDirectory>();
  }
  void TearDown() override {
    host_.reset();
    defaults_.reset();
    ManualClockTest::TearDown();
  }

  Host& start(Host::Settings settings = {}) {
    host_ = std::make_unique<Host>(std::move(settings));
    const std::string error = host_->start();
    EXPECT_EQ(error, "");
    return *host_;
  }
  Host& start(const std::string& document) {
    Host::Settings settings;
    settings.document = document;
    return start(std::move(settings));
  }

  Host& host() { return *host_; }
  KeyboardDefaultsDirectory& defaults() { return *defaults_; }
  KeyboardViewController& controller() {
    auto c = std::dynamic_pointer_cast<KeyboardViewController>(host_->controller());
    if (!c) ADD_FAILURE() << "the principal class is not the keyboard's controller";
    return *c;
  }
  KeyboardView& view() { return *controller().keyboardView; }
  KeyboardViewModelImp& viewModel() { return *view().viewModel; }
  std::string document() const { return host_->documentText(); }

  // The key on screen with this title (character keys) or kind (special keys, by tag).
  // A letter is found whichever case the keys show.
  std::shared_ptr<UIButton> key(const std::string& title) {
    return KeyboardDriver(*host_).key(title);
  }
  // Taps the key (it acts at its touch-down) and lets what it set going settle.
  void tap(const std::string& title) {
    auto button = key(title);
    ASSERT_TRUE(button) << "no key '" << title << "' on screen";
    ASSERT_TRUE(host_->tapView(*button));
    host_->runFor(kAfterTap);
  }
  // Taps one key per character: letters in the case the keys show, " " on space.
  void type(const std::string& keys) {
    for (char c : keys) tap(c == ' ' ? std::string("space") : std::string(1, c));
  }

  // Titles of a row's key buttons, in order (spacers left out).
  static std::vector<std::string> titles(const UIStackView& row) {
    std::vector<std::string> out;
    for (const auto& view : row.arrangedSubviews()) {
      auto button = std::dynamic_pointer_cast<UIButton>(view);
      if (!button || button->tag() == 0) continue;
      auto title = button->titleForState(UIControlStateNormal);
      out.push_back(title ? *title : "<" + std::to_string(button->tag()) + ">");
    }
    return out;
  }

 private:
  std::unique_ptr<KeyboardDefaultsDirectory> defaults_;
  std::unique_ptr<Host> host_;
};
