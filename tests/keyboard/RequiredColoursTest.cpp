/*
 * Checks which named colours the keyboard requires. Each test copies the resources into a
 * temporary folder, erases chosen names from the colors object of Assets.json and points
 * KEYBOARD_RESOURCES_DIR at the copy, then runs the code in a death test. A missing required
 * colour must end the process with a message naming it, while a missing optional one leaves its
 * colour unset and the code finishes. useResources runs inside each death-test statement, so it
 * takes effect in the child that reads the resources.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "keyboard/AccessoryOptionCVCellViewModelImp.h"
#include "keyboard/ReplyCVCellViewModelImp.h"
#include "tests/keyboard/KeyboardTestSupport.h"
#include "tests/support/TestSupport.h"
#include "views/AccessoryOptionsCollectionViewCell.h"
#include "views/ReplyCollectionViewCell.h"

// Each test runs with resources lacking some named colours. The main bundle reads its folder
// once per process, so every check runs in a child process of its own (death tests).

namespace {
namespace fs = std::filesystem;

class RequiredColoursTest : public ::testing::Test {
 protected:
  // The threadsafe style starts the test binary afresh for each death test, so each child reads
  // the resources for the first time.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // A copy of the resources without the named colours, removed when dropped.
  static std::unique_ptr<TemporaryDirectory> resourcesWithout(
      std::initializer_list<const char*> missing) {
    auto dir = std::make_unique<TemporaryDirectory>("kb-colours-");
    // The whole resource folder is copied, so only Assets.json differs from the source.
    fs::copy(KB_RESOURCES_SOURCE_DIR, dir->path(), fs::copy_options::recursive);
    std::ifstream in(dir->path() / "Assets.json");
    nlohmann::json assets = nlohmann::json::parse(in);
    // The input is closed before the same file is rewritten below.
    in.close();
    // Erasing by key leaves the object unchanged when a name is absent.
    for (const char* name : missing) assets["colors"].erase(name);
    std::ofstream(dir->path() / "Assets.json") << assets.dump(2);
    return dir;
  }
  // The third argument 1 overwrites any value set earlier in the process.
  static void useResources(const std::unique_ptr<TemporaryDirectory>& dir) {
    ::setenv("KEYBOARD_RESOURCES_DIR", dir->path().c_str(), 1);
  }
};

// Builds the letters rows into a keyboard; dies where a required colour is missing.
void buildLettersRows() {
  auto keyboard = TestKeyboard::make(/*showSelectKeyboardsButton=*/false);
}
}  // namespace

// The death message must name the missing colour.
TEST_F(RequiredColoursTest, KeyTitleColourIsRequiredByTheRowBuilder) {
  auto dir = resourcesWithout({"key-title-color"});
  EXPECT_DEATH(
      {
        useResources(dir);
        buildLettersRows();
      },
      "key-title-color");
}

// The pattern is a regular expression: the message must name the colour and, after it, the globe
// key.
TEST_F(RequiredColoursTest, SpecialKeyColourIsRequiredAsTheGlobesTint) {
  auto dir = resourcesWithout({"special-key-bg-color"});
  EXPECT_DEATH(
      {
        useResources(dir);
        buildLettersRows();
      },
      "special-key-bg-color.*globe");
}

// The rows are added without needing the colour; the process must die only when the return key is
// refreshed for shift.
TEST_F(RequiredColoursTest, KeyTitleColourIsRequiredByTheShiftRefresh) {
  auto dir = resourcesWithout({"key-title-color"});
  EXPECT_DEATH(
      {
        useResources(dir);
        UIScreen::mainScreen()->setBounds({0, 0, 390, 844});
        auto vm = std::make_shared<KeyboardViewModelImp>(
            lettersKeys(), accessoryOptionTitles(), accessoryOptionIcons(),
            std::weak_ptr<KeyboardViewDelegate>(), true);
        auto stack = std::make_shared<UIStackView>();
        vm->addKeyButtons(stack, 0, KeyboardState::letters);  // needs no required colour
        auto returnKey = UIButton::buttonWithType(UIButtonType::system);
        returnKey->setTitle(std::string("return"), UIControlStateNormal);
        returnKey->setTag(KeyType::return_);
        stack->addArrangedSubview(returnKey);
        vm->refreshKeysForShift(stack);
      },
      "key-title-color");
}

// Shift is on and permanent before the rows update, and the Q key's pop-up is shown. With these
// colours gone, the Q background, emoji tint, caps-lock background and pop-up fill and stroke must
// all be unset. The child exits 0 only then.
TEST_F(RequiredColoursTest, OtherMissingColoursLeaveTheirColourUnset) {
  auto dir =
      resourcesWithout({"key-bg-color", "shift-enabled", "emoji-tint", "6B6B6B", "main-bg-color"});
  EXPECT_EXIT(
      {
        useResources(dir);
        auto keyboard = TestKeyboard::make(/*showSelectKeyboardsButton=*/false);
        auto vm = keyboard->viewModel;
        vm->isShiftKeyEnabled = vm->setPermanentShift = true;
        keyboard->updateKeyRows();
        bool ok = !keyboard->key("Q")->backgroundColor() &&
                  !keyboard->keyWithTag(KeyType::emoji)->ownTintColor() &&
                  !keyboard->keyWithTag(KeyType::capsLock)->backgroundColor();
        vm->showKeyPopUp(keyboard->key("Q"), "Q");
        ok = ok && !vm->keyPopLayer->fillColor() && !vm->keyPopLayer->strokeColor();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Cells made by hand rather than from their nibs, so that only configure looks the colours up.
TEST_F(RequiredColoursTest, TheCellsRequireTheirColours) {
  // Each case removes one colour and builds one cell; the reply cell's selection decides which
  // colour it looks up.
  struct Case {
    const char* missing;
    bool replyCell;
    bool selected;
  };
  // 0DA070 is required by the option cell and by a selected reply cell; reply-option-color by an
  // unselected reply cell.
  const Case cases[] = {
      {"0DA070", false, false}, {"0DA070", true, true}, {"reply-option-color", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    auto dir = resourcesWithout({c.missing});
    EXPECT_DEATH(
        {
          useResources(dir);
          auto label = std::make_shared<UILabel>();
          if (c.replyCell) {
            auto cell = std::make_shared<ReplyCollectionViewCell>();
            cell->lblTitle = label;
            cell->viewModel = std::make_shared<ReplyCVCellViewModelImp>(
                "Formal", ReplyCollectionType::formal, c.selected);
            cell->configure();
          } else {
            auto cell = std::make_shared<AccessoryOptionsCollectionViewCell>();
            auto plate = std::make_shared<UIView>();
            auto icon = std::make_shared<UIImageView>();
            cell->lblOptionName = label;
            cell->mainView = plate;
            cell->imageView = icon;
            cell->viewModel = std::make_shared<AccessoryOptionCVCellViewModelImp>(
                "Improve", "wand.and.stars", AccessoryOptionsCellType::improve, false);
            cell->configure();
          }
        },
        c.missing);
  }
}

// indicator-color and FFFFFF may be missing for the copy-text-first and write option cells; the
// label then keeps the platform's label colour.
TEST_F(RequiredColoursTest, TheOptionalCellColoursMayBeMissing) {
  auto dir = resourcesWithout({"indicator-color", "FFFFFF"});
  EXPECT_EXIT(
      {
        useResources(dir);
        auto cell = std::make_shared<AccessoryOptionsCollectionViewCell>();
        auto label = std::make_shared<UILabel>();
        auto plate = std::make_shared<UIView>();
        auto icon = std::make_shared<UIImageView>();
        cell->lblOptionName = label;
        cell->mainView = plate;
        cell->imageView = icon;
        for (auto type :
             {AccessoryOptionsCellType::copyTextFirst, AccessoryOptionsCellType::write}) {
          cell->viewModel =
              std::make_shared<AccessoryOptionCVCellViewModelImp>("x", "pencil", type, false);
          cell->configure();
        }
        // The platform's default text colour shows.
        std::exit(UIColorEqual(label->textColor(), UIColor::labelColor()) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
