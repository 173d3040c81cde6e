/*
 * Checks that the keyboard's view, its view model and a controller standing in as its delegate are
 * freed once dropped, using weak pointers taken while they are alive. A tapped key must leave
 * nothing holding the view model. A held delete key's repeat timer keeps the view model alive
 * after the keyboard lets it go, and the touch end releases it.
 */
#include <gtest/gtest.h>

#include "tests/keyboard/KeyboardTestSupport.h"

namespace {
// The controller's side: text editing and assistant options in one object.
class StandInController : public NSObject, public KeyboardViewDelegate {
 public:
  // Records inserted text, so the test can see a tap reached the controller.
  void insertCharacter(const std::string& text) override { typed += text; }
  void deleteBackward() override {}
  void spaceKeyPressed() override {}
  void returnKeyPressed() override {}
  void insertTranslation(const std::string& text) override { typed += text; }
  void selectNextKeyboard() override {}
  std::string typed;
};

class OwnershipTest : public KeyboardTest {};
}  // namespace

// All three weak pointers must have expired once the block ends and queued work has run, so
// nothing among view, view model and controller keeps another alive.
TEST_F(OwnershipTest, ADroppedControllerViewAndViewModelAreFreed) {
  std::weak_ptr<KeyboardViewModelImp> weakViewModel;
  std::weak_ptr<TestKeyboard> weakView;
  std::weak_ptr<StandInController> weakController;
  {
    auto keyboard = TestKeyboard::make();
    auto controller = std::make_shared<StandInController>();
    keyboard->viewModel->delegate = controller;
    runFor(1.0);
    keyboard->tap(keyboard->key("h"));
    runFor(0.1);
    EXPECT_EQ(controller->typed, "h");
    weakViewModel = keyboard->viewModel;
    weakView = keyboard;
    weakController = controller;
  }
  runUntilIdle();
  EXPECT_TRUE(weakViewModel.expired());
  EXPECT_TRUE(weakView.expired());
  EXPECT_TRUE(weakController.expired());
}

// Both keys act at touch-down, and once the keyboard is dropped the view model is freed and no
// further call reaches the document in the next 0.1 s.
TEST_F(OwnershipTest, AHandledPressLeavesNothingThatKeepsTheViewModel) {
  auto keyboard = TestKeyboard::make();
  keyboard->tap(keyboard->key("space"));
  keyboard->tap(keyboard->key("q"));
  std::weak_ptr<KeyboardViewModelImp> weakViewModel = keyboard->viewModel;
  auto document = keyboard->document;
  EXPECT_EQ(document->whats(), (std::vector<std::string>{"space", "insert q"}))
      << "both acted at their touch-down";
  keyboard.reset();
  EXPECT_TRUE(weakViewModel.expired());
  runFor(0.1);
  EXPECT_EQ(document->calls.size(), 2u);
}

// After the key has been held for a second, deletes repeat five times in 0.5 s. The repeat timer
// holds the view model after the keyboard's own reference is reset, until the touch ends.
TEST_F(OwnershipTest, AHeldDeleteKeepsTheViewModelUntilReleased) {
  auto keyboard = TestKeyboard::make();
  runFor(1.0);
  auto del = keyboard->keyWithTag(KeyType::delete_);
  keyboard->touchDown(del);
  runFor(1.0);
  std::weak_ptr<KeyboardViewModelImp> weakViewModel = keyboard->viewModel;
  auto window = keyboard->window;
  auto document = keyboard->document;
  keyboard->viewModel.reset();
  EXPECT_FALSE(weakViewModel.expired()) << "the repeat timer holds it";
  const int before = document->count("delete");
  runFor(0.5);
  EXPECT_EQ(document->count("delete"), before + 5);
  window->touchEnded(TestKeyboard::centreOf(del));
  runUntilIdle();
  EXPECT_TRUE(weakViewModel.expired());
}
