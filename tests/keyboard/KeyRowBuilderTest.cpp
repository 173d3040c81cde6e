/*
 * Tests how the keyboard view model builds key rows into stack views. For every layout state and
 * row, addKeyButtons fills a stack with buttons. Each button's tag, title, width constraint in key
 * units, height, styling and touch actions are checked against a list of Items built with spacer,
 * characters and join. Further cases cover the screen-width switch, shift and caps lock at build
 * time, rebuilding a stack, the log line printed for the space row, setKeyWidth's rules, the
 * fallback for an unknown symbol and the process stopping on rows outside the layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "tests/keyboard/KeyboardTestSupport.h"
#include "views/UIButtonLumora.h"

namespace {
// One key unit at a screen width of 390 is (390 − 52) / 10 = 33.8 points; ten units and nine
// 5-point gaps make 338 + 45 = 383.
constexpr double kU = (390.0 - 52.0) / 10.0;
constexpr double kTolerance = 1e-6;

// One arranged view of a built row: a key (with its tag and normal title, none for the emoji
// key) or a spacer (tag 0). Widths in key units; none = no width constraint (space).
struct Item {
  long tag;
  std::optional<std::string> title;
  std::optional<double> widthU;
};

// Spacers carry tag 0 and no title.
Item spacer(double widthU) {
  return {0, std::nullopt, widthU};
}
// Character keys are one unit wide unless stated, as with the 1.42-unit punctuation keys.
std::vector<Item> characters(const std::vector<std::string>& names, double widthU = 1) {
  std::vector<Item> out;
  for (const auto& n : names) out.push_back({KeyType::character, n, widthU});
  return out;
}
// Concatenates the parts in the given order.
std::vector<Item> join(std::initializer_list<std::vector<Item>> parts) {
  std::vector<Item> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Item kShift{KeyType::shift, "", 1.35};
const Item kDelete{KeyType::delete_, "", 1.35};
const Item kGlobe{KeyType::selectKeyboard, "", 1.35};
const Item kSpace{KeyType::space, "space", std::nullopt};
const Item kReturn{KeyType::return_, "return", 2.5};

struct RowCase {
  KeyboardState state;
  int row;
  std::vector<Item> items;
};

// Letters row 1 is padded by a 1/3-unit spacer before a and a 0.5-unit spacer after l. Each third
// row puts 1/12-unit spacers between its outer function keys and its characters.
std::vector<RowCase> rowCases() {
  const std::vector<std::string> punctuation = {".", ",", "?", "!", "'"};
  return {
      {KeyboardState::letters, 0, characters({"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"})},
      {KeyboardState::letters, 1,
       join({{spacer(1.0 / 3)},
             characters({"a", "s", "d", "f", "g", "h", "j", "k", "l"}),
             {spacer(0.5)}})},
      {KeyboardState::letters, 2,
       join({{kShift, spacer(1.0 / 12)},
             characters({"z", "x", "c", "v", "b", "n", "m"}),
             {spacer(1.0 / 12), kDelete}})},
      {KeyboardState::letters,
       3,
       {{KeyType::numeric, "123", 1.35},
        {KeyType::emoji, std::nullopt, 1.35},
        kGlobe,
        kSpace,
        kReturn}},
      {KeyboardState::numeric, 0, characters({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})},
      {KeyboardState::numeric, 1, characters({"-", "/", ":", ";", "(", ")", "$", "&", "@", "\""})},
      {KeyboardState::numeric, 2,
       join({{{KeyType::symbols, "#+=", 1.35}, spacer(1.0 / 12)},
             characters(punctuation, 1.42),
             {spacer(1.0 / 12), kDelete}})},
      {KeyboardState::numeric, 3, {{KeyType::letters, "ABC", 1.35}, kGlobe, kSpace, kReturn}},
      {KeyboardState::symbols, 0, characters({"[", "]", "{", "}", "#", "%", "^", "*", "+", "="})},
      {KeyboardState::symbols, 1,
       characters({"_", "\\", "|", "~", "<", ">", "\u20AC", "\u00A3", "\u00A5", "\u00B7"})},
      {KeyboardState::symbols, 2,
       join({{{KeyType::numeric, "123", 1.35}, spacer(1.0 / 12)},
             characters(punctuation, 1.42),
             {spacer(1.0 / 12), kDelete}})},
      {KeyboardState::symbols, 3, {{KeyType::letters, "ABC", 1.35}, kGlobe, kSpace, kReturn}},
  };
}

// Used only for trace messages; "?" is reached only for a value outside the three states.
const char* stateName(KeyboardState s) {
  switch (s) {
    case KeyboardState::letters:
      return "letters";
    case KeyboardState::numeric:
      return "numeric";
    case KeyboardState::symbols:
      return "symbols";
  }
  return "?";
}

// The constants of the active equal-to-constant constraints on `view` for one attribute.
std::vector<double> constantsOf(const UIView& view, NSLayoutAttribute attribute) {
  std::vector<double> out;
  for (const auto& c : view.constraints())
    if (c->isActive() && !c->hasSecondItem() && c->firstAttribute() == attribute &&
        c->firstItem().get() == &view)
      out.push_back(c->constant());
  return out;
}

bool sameColor(const UIColorPtr& actual, const char* name) {
  return UIColorEqual(actual, UIColor::colorNamed(name));
}

// Gives an empty string when there is no image or the image is not a symbol, as for the emoji key.
std::string symbolOf(const UIButtonPtr& b) {
  auto image = b->imageForState(UIControlStateNormal);
  return image && image->isSymbolImage() ? image->symbolName() : std::string();
}

class KeyRowBuilderTest : public KeyboardTest {};
}  // namespace

TEST_F(KeyRowBuilderTest, RowsOfEveryLayoutAtWidth390) {
  auto keyboard = TestKeyboard::make(/*showSelectKeyboardsButton=*/false);
  // Every row case is built into the same stack, so each call must replace the keys from the
  // previous case.
  auto stack = keyboard->stackRows[0];
  for (const RowCase& c : rowCases()) {
    SCOPED_TRACE(std::string(stateName(c.state)) + " row " + std::to_string(c.row));
    keyboard->viewModel->addKeyButtons(stack, c.row, c.state);
    // The window is laid out before frames are read, because the neighbour and height checks need
    // final frames.
    keyboard->window->layoutIfNeeded();
    auto arranged = stack->arrangedSubviews();
    ASSERT_EQ(arranged.size(), c.items.size());
    EXPECT_DOUBLE_EQ(stack->spacing(), 5);

    for (size_t i = 0; i < arranged.size(); ++i) {
      SCOPED_TRACE("item " + std::to_string(i));
      // Spacers are buttons as well, so every arranged view must cast.
      auto button = std::dynamic_pointer_cast<UIButton>(arranged[i]);
      ASSERT_TRUE(button);
      const Item& want = c.items[i];
      EXPECT_EQ(button->buttonType(), UIButtonType::system);
      EXPECT_EQ(button->tag(), want.tag);
      EXPECT_EQ(button->titleForState(UIControlStateNormal), want.title);
      auto widths = constantsOf(*button, NSLayoutAttribute::width);
      if (want.widthU) {
        ASSERT_EQ(widths.size(), 1u);
        // The expected constant is the unit count times kU, for example 1.35 × 33.8 = 45.63.
        EXPECT_NEAR(widths[0], *want.widthU * kU, kTolerance);
      } else {
        EXPECT_TRUE(widths.empty());
      }
      // Neighbours lie 5 points apart.
      if (i > 0) {
        EXPECT_NEAR(button->frame().minX(), arranged[i - 1]->frame().maxX() + 5, 1e-3);
      }

      // A spacer takes no touches and has no background, no height constraint and no control
      // events.
      if (want.tag == 0) {
        EXPECT_FALSE(button->isUserInteractionEnabled());
        EXPECT_FALSE(button->backgroundColor());
        EXPECT_TRUE(constantsOf(*button, NSLayoutAttribute::height).empty());
        EXPECT_FALSE(button->allControlEvents());
        continue;
      }
      EXPECT_EQ(constantsOf(*button, NSLayoutAttribute::height), std::vector<double>{46});
      EXPECT_NEAR(button->frame().height(), 46, kTolerance);
      EXPECT_DOUBLE_EQ(button->layer()->cornerRadius(), 4);
      EXPECT_EQ(button->layer()->cornerCurve(), CALayerCornerCurve::continuous);
      EXPECT_EQ(button->layer()->shadowColor(), CGColor::black().withAlpha(0.25));
      EXPECT_EQ(button->layer()->shadowOffset(), (CGSize{0, 1}));
      EXPECT_FLOAT_EQ(button->layer()->shadowOpacity(), 1.0f);
      EXPECT_DOUBLE_EQ(button->layer()->shadowRadius(), 0);
      EXPECT_FALSE(button->layer()->masksToBounds());
      EXPECT_DOUBLE_EQ(UIButtonLumora::touchMargin(*button), 2.5);

      // Character keys run buttonTouchDown: before keyPressed: on touch down; the vector
      // comparison fixes that order.
      auto targets = button->actionsForTarget(keyboard->viewModel, UIControlEventTouchDown);
      ASSERT_TRUE(targets);
      if (want.tag == KeyType::character)
        EXPECT_EQ(*targets, (std::vector<std::string>{"buttonTouchDown:", "keyPressed:"}));
      else
        EXPECT_EQ(*targets, (std::vector<std::string>{"keyPressed:"}));

      const auto font = button->titleLabel()->font();
      switch (want.tag) {
        case KeyType::character:
          EXPECT_TRUE(sameColor(button->backgroundColor(), "key-bg-color"));
          EXPECT_TRUE(UIColorEqual(button->titleColorForState(UIControlStateNormal),
                                   UIColor::labelColor()));
          EXPECT_DOUBLE_EQ(font->pointSize(), 24);
          EXPECT_DOUBLE_EQ(font->weight(), UIFontWeightRegular);
          break;
        case KeyType::shift:
          EXPECT_EQ(symbolOf(button), "shift");
          EXPECT_TRUE(sameColor(button->ownTintColor(), "key-title-color"));
          EXPECT_TRUE(sameColor(button->backgroundColor(), "special-key-bg-color"));
          break;
        case KeyType::delete_: {
          EXPECT_EQ(symbolOf(button), "delete.left");
          EXPECT_TRUE(sameColor(button->ownTintColor(), "key-title-color"));
          EXPECT_TRUE(sameColor(button->backgroundColor(), "special-key-bg-color"));
          ASSERT_EQ(button->gestureRecognizers().size(), 1u);
          EXPECT_TRUE(std::dynamic_pointer_cast<UILongPressGestureRecognizer>(
              button->gestureRecognizers()[0]));
          break;
        }
        case KeyType::numeric:
        case KeyType::symbols:
        case KeyType::letters:
          EXPECT_TRUE(sameColor(button->backgroundColor(), "special-key-bg-color"));
          EXPECT_TRUE(
              sameColor(button->titleColorForState(UIControlStateNormal), "key-title-color"));
          EXPECT_DOUBLE_EQ(font->pointSize(), 16);
          break;
        case KeyType::emoji: {
          auto image = button->imageForState(UIControlStateNormal);
          ASSERT_TRUE(image);
          EXPECT_FALSE(image->isSymbolImage());
          EXPECT_TRUE(sameColor(button->backgroundColor(), "special-key-bg-color"));
          EXPECT_TRUE(sameColor(button->ownTintColor(), "emoji-tint"));
          break;
        }
        case KeyType::selectKeyboard:
          EXPECT_EQ(symbolOf(button), "globe");
          EXPECT_FALSE(button->isHidden());
          EXPECT_TRUE(sameColor(button->ownTintColor(), "special-key-bg-color"));
          EXPECT_TRUE(sameColor(button->backgroundColor(), "key-bg-color"));
          break;
        case KeyType::space:
          EXPECT_TRUE(sameColor(button->backgroundColor(), "key-bg-color"));
          EXPECT_TRUE(UIColorEqual(button->titleColorForState(UIControlStateNormal),
                                   UIColor::labelColor()));
          EXPECT_DOUBLE_EQ(font->pointSize(), 16);
          break;
        case KeyType::return_:
          EXPECT_TRUE(sameColor(button->backgroundColor(), "special-key-bg-color"));
          EXPECT_TRUE(
              sameColor(button->titleColorForState(UIControlStateNormal), "key-title-color"));
          EXPECT_DOUBLE_EQ(font->pointSize(), 16);
          break;
      }
      // Every key showing a symbol image uses a symbol size of kU / 1.75 = 33.8 / 1.75 ≈ 19.31
      // points.
      if (!symbolOf(button).empty()) {
        EXPECT_NEAR(button->imageForState(UIControlStateNormal)->symbolConfiguration()->pointSize(),
                    kU / 1.75, kTolerance);
      }
    }
  }
}

TEST_F(KeyRowBuilderTest, FirstRowsSpanTenUnitsAndNineGapsAndTheSpaceTakesTheRest) {
  auto keyboard = TestKeyboard::make(/*showSelectKeyboardsButton=*/false);
  for (KeyboardState state :
       {KeyboardState::letters, KeyboardState::numeric, KeyboardState::symbols}) {
    SCOPED_TRACE(stateName(state));
    keyboard->reloadKeys(state);
    auto top = keyboard->keysOfRow(0);
    ASSERT_EQ(top.size(), 10u);
    // Ten keys with nine gaps give 10 × 33.8 + 9 × 5 = 383 from the first key's left edge to the
    // last key's right edge.
    EXPECT_NEAR(top.back()->frame().maxX() - top.front()->frame().minX(), 383, 1e-6);
    // The space key: the row's 383 points less the other keys and the gaps.
    auto space = keyboard->key("space");
    ASSERT_TRUE(space);
    auto bottom = keyboard->keysOfRow(3);
    double others = 0;
    for (const auto& k : bottom)
      if (k != space) others += k->frame().width();
    // For letters with the globe shown, space is 383 − (3 × 45.63 + 84.5) − 4 × 5 = 141.61 points
    // wide.
    EXPECT_NEAR(space->frame().width(), 383 - others - 5 * (bottom.size() - 1), 1e-6);
  }
}

TEST_F(KeyRowBuilderTest, HiddenGlobeTakesNoRoom) {
  auto keyboard = TestKeyboard::make(/*showSelectKeyboardsButton=*/true);
  auto globe = keyboard->keyWithTag(KeyType::selectKeyboard);
  ASSERT_TRUE(globe);
  // With showSelectKeyboardsButton true, the globe is present but hidden.
  EXPECT_TRUE(globe->isHidden());
  auto emoji = keyboard->keyWithTag(KeyType::emoji);
  auto space = keyboard->key("space");
  // Space starts 5 points after the emoji key, so the hidden globe leaves neither its width nor an
  // extra gap.
  EXPECT_NEAR(space->frame().minX(), emoji->frame().maxX() + 5, 1e-6);
}

TEST_F(KeyRowBuilderTest, ScreenSizeSwitchAt450Points) {
  struct Case {
    CGFloat screenWidth;
    double keyHeight;
    double symbolPointSize;
  };
  // Screens up to 450 points keep 46-point keys and the same 19.31-point symbols, since kU is
  // computed at width 390; at 451 keys become 35 high and symbols a fixed 20.
  const Case cases[] = {{390, 46, kU / 1.75}, {450, 46, kU / 1.75}, {451, 35, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenWidth);
    auto keyboard = TestKeyboard::make(false, c.screenWidth);
    for (int row = 0; row < 4; ++row)
      for (const auto& key : keyboard->keysOfRow(row))
        EXPECT_EQ(constantsOf(*key, NSLayoutAttribute::height), std::vector<double>{c.keyHeight});
    for (long tag : {KeyType::shift, KeyType::delete_, KeyType::selectKeyboard}) {
      auto key = keyboard->keyWithTag(tag);
      EXPECT_NEAR(key->imageForState(UIControlStateNormal)->symbolConfiguration()->pointSize(),
                  c.symbolPointSize, kTolerance);
    }
  }
}

TEST_F(KeyRowBuilderTest, SymbolConfigurationIsLightAndMedium) {
  auto keyboard = TestKeyboard::make();
  auto config = keyboard->keyWithTag(KeyType::shift)
                    ->imageForState(UIControlStateNormal)
                    ->symbolConfiguration();
  EXPECT_EQ(config->weight(), UIImageSymbolWeight::light);
  EXPECT_EQ(config->scale(), UIImageSymbolScale::medium);
}

TEST_F(KeyRowBuilderTest, ShiftAndCapsLockAtBuildTime) {
  auto keyboard = TestKeyboard::make();
  auto vm = keyboard->viewModel;
  // The flags are set before reloading, because titles and the shift symbol are chosen when the
  // keys are built.
  vm->isShiftKeyEnabled = true;
  keyboard->reloadKeys(KeyboardState::letters);
  std::vector<std::string> top;
  for (const auto& k : keyboard->keysOfRow(0))
    top.push_back(*k->titleForState(UIControlStateNormal));
  EXPECT_EQ(top, (std::vector<std::string>{"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"}));
  EXPECT_TRUE(keyboard->key("space"));
  EXPECT_TRUE(keyboard->key("return"));
  EXPECT_EQ(symbolOf(keyboard->keyWithTag(KeyType::shift)), "shift.fill");

  // With permanent shift, the build puts a caps lock key in place of shift, with a black tint and
  // the shift-enabled background.
  vm->setPermanentShift = true;
  keyboard->reloadKeys(KeyboardState::letters);
  EXPECT_FALSE(keyboard->keyWithTag(KeyType::shift));
  auto capsLock = keyboard->keyWithTag(KeyType::capsLock);
  ASSERT_TRUE(capsLock);
  EXPECT_EQ(symbolOf(capsLock), "capslock.fill");
  EXPECT_TRUE(UIColorEqual(capsLock->ownTintColor(), UIColor::blackColor()));
  EXPECT_TRUE(sameColor(capsLock->backgroundColor(), "shift-enabled"));

  // The layout keys read the same whatever the shift state.
  keyboard->reloadKeys(KeyboardState::numeric);
  EXPECT_TRUE(keyboard->key("ABC"));
  EXPECT_TRUE(keyboard->key("#+="));
  EXPECT_TRUE(keyboard->key("1"));
}

TEST_F(KeyRowBuilderTest, RebuildingLeavesOneSetOfKeysAndKeepsOtherViews) {
  auto keyboard = TestKeyboard::make();
  auto stack = keyboard->stackRows[0];
  auto label = std::make_shared<UILabel>();
  // The label is added before any keys, so it shows which non-key views survive a rebuild.
  stack->addArrangedSubview(label);
  keyboard->viewModel->addKeyButtons(stack, 1, KeyboardState::letters);
  keyboard->viewModel->addKeyButtons(stack, 1, KeyboardState::letters);
  auto arranged = stack->arrangedSubviews();
  // Twelve arranged views are the row's eleven items (two spacers and nine letters) plus the
  // label, so the second build left no copies behind.
  ASSERT_EQ(arranged.size(), 12u);
  EXPECT_EQ(arranged[1], label) << "the label stays, between the leading spacer and the keys";
  int buttons = 0;
  for (const auto& v : stack->subviews())
    buttons += std::dynamic_pointer_cast<UIButton>(v) != nullptr;
  // Counting subviews as well as arranged views shows the old buttons were removed from the view,
  // not only from the arrangement.
  EXPECT_EQ(buttons, 11);
}

TEST_F(KeyRowBuilderTest, SpaceKeyLineOncePerBuildOfItsRow) {
  auto keyboard = TestKeyboard::make();
  for (KeyboardState state :
       {KeyboardState::letters, KeyboardState::numeric, KeyboardState::symbols})
    for (int row = 0; row < 4; ++row) {
      SCOPED_TRACE(std::string(stateName(state)) + " row " + std::to_string(row));
      // Stdout is captured around each single build so the log line can be tied to the row that
      // printed it.
      testing::internal::CaptureStdout();
      keyboard->viewModel->addKeyButtons(keyboard->stackRows[0], row, state);
      const std::string out = testing::internal::GetCapturedStdout();
      // Only row 3, the row with the space key, prints the line, and it prints it exactly once.
      EXPECT_EQ(out, row == 3 ? "Free form width for space button...\n" : "");
    }
}

TEST_F(KeyRowBuilderTest, KeyWidthByTagAndCount) {
  struct Case {
    long tag;
    int row;
    std::size_t keyCount;
    std::optional<double> widthU;
  };
  // A character is 1.42 units only in row 2 with 7 keys; 8 keys, another row or tag 0 give 1 unit.
  // Return is 2.5 units, caps lock and letters are 1.35, space gets no constraint, and an unknown
  // tag falls back to 1.
  const Case cases[] = {
      {KeyType::character, 2, 7, 1.42},
      {KeyType::character, 2, 8, 1},
      {KeyType::character, 1, 5, 1},
      {KeyType::return_, 3, 5, 2.5},
      {KeyType::capsLock, 2, 9, 1.35},
      {KeyType::letters, 3, 4, 1.35},
      {KeyType::space, 3, 5, std::nullopt},
      {0, 2, 7, 1},
      {999, 0, 10, 1},
  };
  auto keyboard = TestKeyboard::make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    auto button = UIButton::buttonWithType(UIButtonType::system);
    button->setTag(c.tag);
    testing::internal::CaptureStdout();
    keyboard->viewModel->setKeyWidth(button, c.row, c.keyCount);
    // Output is captured and thrown away because the space case prints its log line.
    testing::internal::GetCapturedStdout();
    auto widths = constantsOf(*button, NSLayoutAttribute::width);
    if (c.widthU) {
      ASSERT_EQ(widths.size(), 1u);
      EXPECT_NEAR(widths[0], *c.widthU * kU, kTolerance);
    } else {
      EXPECT_TRUE(widths.empty());
    }
  }
}

TEST_F(KeyRowBuilderTest, AnUnknownSymbolGivesNoImage) {
  auto keyboard = TestKeyboard::make();
  auto button = UIButton::buttonWithType(UIButtonType::system);
  // A globe image is set first, so the check below proves the unknown symbol clears an existing
  // image rather than leaving it.
  button->setImage(UIImage::systemImageNamed("globe"), UIControlStateNormal);
  keyboard->viewModel->setKeySymbolImage(button, UIColor::labelColor(), "no.such.symbol",
                                         KeyType::capsLock);
  EXPECT_FALSE(button->imageForState(UIControlStateNormal));
  EXPECT_EQ(button->titleForState(UIControlStateNormal), std::string());
  // Even without an image, the caps lock tag still sets a title of empty string and the named
  // background colour.
  EXPECT_TRUE(sameColor(button->backgroundColor(), "6B6B6B"));
}

using KeyRowBuilderDeathTest = KeyRowBuilderTest;

TEST_F(KeyRowBuilderDeathTest, ARowOutsideTheLayoutStops) {
  auto keyboard = TestKeyboard::make();
  // Rows −1 and 4 lie outside the four rows 0 to 3, and the process must end with a message
  // containing "row" and the number.
  for (int row : {-1, 4}) {
    EXPECT_DEATH(
        keyboard->viewModel->addKeyButtons(keyboard->stackRows[0], row, KeyboardState::letters),
        "row " + std::to_string(row));
  }
}

TEST_F(KeyRowBuilderDeathTest, AMiddleRowWithoutItsRowInKeysStops) {
  // The screen is sized first, because the view model is built here without the test keyboard's
  // own setup.
  UIScreen::mainScreen()->setBounds({0, 0, 390, 844});
  auto vm = std::make_shared<KeyboardViewModelImp>(KeyLayout{{"q"}}, accessoryOptionTitles(),
                                                   accessoryOptionIcons(),
                                                   std::weak_ptr<KeyboardViewDelegate>(), true);
  auto stack = std::make_shared<UIStackView>();
  // The layout holds only one row, so building row 1 must stop the process and name "row 1".
  EXPECT_DEATH(vm->addKeyButtons(stack, 1, KeyboardState::letters), "row 1");
}
