/*
 * Builds view trees with anchor constraints and stack views, runs layoutIfNeeded, then compares
 * frames within kTolerance and reads LayoutEngine::diagnostics for reported problems. The helpers
 * key() and row() make 46-point buttons and 5-spaced horizontal stacks that do not translate their
 * autoresizing masks, so constraints alone place them. Each test activates its constraints before
 * asking for layout, and any later change (constant, hidden, text, deactivation) shows up only
 * after the next layoutIfNeeded. Later tests cover conflicts, ambiguity and invalid constants,
 * where constraints are installed, nib-style constraints filled in by key, and how far a label's
 * text change spreads, counted through LayoutEngine::constraintChecks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/uikit/LayoutEngine.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKitClasses.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UIView.h"

namespace {
// An absolute tolerance, because expected frames are sums of fractions of kU such as 1.35 * 33.8,
// which floating point does not hit exactly.
constexpr double kTolerance = 1e-6;

// On a mismatch the message carries the caller's label and both rects, so a failing key inside a
// loop can be told apart.
void expectFrame(const UIViewPtr& v, const CGRect& expected, const std::string& what = {}) {
  EXPECT_TRUE(v->frame().isEqual(expected, kTolerance))
      << what << ": frame " << v->frame() << ", expected " << expected;
}

// The height constraint is always added (46 unless given); the width one only when a width is
// passed, so a key built with std::nullopt gets its width from the stack, e.g. the space bar that
// takes the rest of the row.
UIButtonPtr key(const std::string& title, std::optional<CGFloat> width, CGFloat height = 46) {
  auto b = UIButton::buttonWithType(UIButtonType::system);
  b->setTitle(title, UIControlStateNormal);
  // Switched off so the button's hand-set frame does not turn into constraints that would fight
  // the width and height constraints.
  b->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (width) b->widthAnchor().constraintEqualToConstant(*width)->setActive(true);
  b->heightAnchor().constraintEqualToConstant(height)->setActive(true);
  return b;
}

// The stack has no position of its own; each caller pins or centres it with further constraints
// before layout.
std::shared_ptr<UIStackView> row() {
  auto s = std::make_shared<UIStackView>();
  s->setAxis(UILayoutConstraintAxis::horizontal);
  s->setSpacing(5);
  s->setTranslatesAutoresizingMaskIntoConstraints(false);
  return s;
}

// Substring search over every message from the last pass, so a test only needs a stable fragment
// such as "ambiguous", not the full wording.
bool reported(const std::string& fragment) {
  for (const auto& m : LayoutEngine::diagnostics()) {
    if (m.find(fragment) != std::string::npos) return true;
  }
  return false;
}

// A 390-point keyboard: u = (390 - 52) / 10.
constexpr double kU = (390.0 - 52.0) / 10.0;
}  // namespace

// kU is 338 / 10 = 33.8, so ten keys and nine gaps of 5 make 338 + 45 = 383; centred in 390 that
// leaves (390 - 383) / 2 = 3.5 on each side, and the row's height is the keys' 46.
TEST(StackLayoutTest, TenEqualKeysSpanTheirWidthsAndSpacing) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 390, 200});
  auto stack = row();
  root->addSubview(stack);
  std::vector<UIButtonPtr> keys;
  for (const char* t : {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"}) {
    keys.push_back(key(t, kU));
    stack->addArrangedSubview(keys.back());
  }
  // The row takes the size of its keys and is centred.
  stack->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor())->setActive(true);
  stack->topAnchor().constraintEqualToAnchor(root->topAnchor(), 10)->setActive(true);
  root->layoutIfNeeded();

  EXPECT_NEAR(stack->frame().width(), 383, kTolerance);
  expectFrame(stack, {3.5, 10, 383, 46}, "row");
  for (size_t i = 0; i < keys.size(); ++i)
    expectFrame(keys[i], {i * (kU + 5), 0, kU, 46}, "key " + std::to_string(i));
  // An empty list shows the centre-and-top constraints plus the keys' sizes were enough for the
  // engine to place everything without a report.
  EXPECT_TRUE(LayoutEngine::diagnostics().empty());
}

// With special = 45.63 and ret = 84.5, five visible keys leave four gaps: space starts at 3 *
// 50.63 = 151.89 and is 390 - 136.89 - 84.5 - 20 = 148.61 wide. Hiding the globe removes one key
// and one gap: space starts at 101.26 and widens to 199.24.
TEST(StackLayoutTest, TheKeyWithoutAWidthTakesTheRestAndHiddenKeysTakeNoRoom) {
  struct Case {
    bool globeHidden;
    double spaceX;
    double spaceWidth;
  };
  const double special = 1.35 * kU, ret = 2.5 * kU;
  const Case cases[] = {
      {false, 3 * (special + 5), 390 - 3 * special - ret - 4 * 5},
      {true, 2 * (special + 5), 390 - 2 * special - ret - 3 * 5},
  };
  for (const auto& c : cases) {
    auto root = std::make_shared<UIView>(CGRect{0, 0, 390, 100});
    auto stack = row();
    root->addSubview(stack);
    auto numbers = key("123", special), emoji = key("", special), globe = key("", special);
    auto space = key("space", std::nullopt), enter = key("return", ret);
    for (const auto& k : {numbers, emoji, globe, space, enter}) stack->addArrangedSubview(k);
    // Hidden before the first layout, so the expected frames come from the very first pass, not a
    // relayout.
    globe->setHidden(c.globeHidden);
    // No top constraint: the row's y follows from the bottom pin and the keys' height, 100 - 46 =
    // 54.
    NSLayoutConstraint::activateConstraints({
        stack->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
        stack->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
        stack->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
    });
    root->layoutIfNeeded();

    expectFrame(stack, {0, 54, 390, 46}, "row");
    expectFrame(numbers, {0, 0, special, 46}, "123");
    expectFrame(space, {c.spaceX, 0, c.spaceWidth, 46}, "space");
    expectFrame(enter, {390 - ret, 0, ret, 46}, "return");
    // A hidden arranged view stays in the arrangement but collapses to zero width, and no spacing
    // is charged for it.
    EXPECT_NEAR(globe->frame().width(), c.globeHidden ? 0 : special, kTolerance);
  }
}

// In a 200-point row, with b hidden, flex follows a at 40 + 5 = 45 and takes 200 - 45 = 155. Shown
// again, b sits at 45 and flex moves to 90 and shrinks to 200 - 90 = 110.
TEST(StackLayoutTest, ShowingAHiddenKeyLaysTheRowOutAgain) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 200, 50});
  auto stack = row();
  root->addSubview(stack);
  auto a = key("a", 40), b = key("b", 40), flex = key("flex", std::nullopt);
  for (const auto& k : {a, b, flex}) stack->addArrangedSubview(k);
  NSLayoutConstraint::activateConstraints({
      stack->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
      stack->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
      stack->topAnchor().constraintEqualToAnchor(root->topAnchor()),
  });
  b->setHidden(true);
  root->layoutIfNeeded();
  expectFrame(flex, {45, 0, 155, 46});
  b->setHidden(false);
  root->layoutIfNeeded();
  expectFrame(b, {45, 0, 40, 46});
  expectFrame(flex, {90, 0, 110, 46});
}

// Eleven arranged views with ten gaps: 11.27 + 304.2 + 16.9 + 50 = 382.37. The spacer with
// interaction switched off still takes its room, so the first real key begins at kU / 3 + 5.
TEST(StackLayoutTest, MiddleRowWithUnequalSideSpacers) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 390, 100});
  auto stack = row();
  root->addSubview(stack);
  auto left = key("", kU / 3), right = key("", kU / 2);
  left->setUserInteractionEnabled(false);
  stack->addArrangedSubview(left);
  for (int i = 0; i < 9; ++i) stack->addArrangedSubview(key("k", kU));
  stack->addArrangedSubview(right);
  stack->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor())->setActive(true);
  stack->topAnchor().constraintEqualToAnchor(root->topAnchor())->setActive(true);
  root->layoutIfNeeded();
  const double width = kU / 3 + 9 * kU + kU / 2 + 10 * 5;
  EXPECT_NEAR(stack->frame().width(), width, kTolerance);
  auto arranged = stack->arrangedSubviews();
  ASSERT_EQ(arranged.size(), 11u);
  expectFrame(arranged[1], {kU / 3 + 5, 0, kU, 46}, "first key");
  // The trailing spacer ends flush with the row, so its x is the total width minus its own kU / 2.
  expectFrame(arranged[10], {width - kU / 2, 0, kU / 2, 46}, "trailing spacer");
}

// fillEqually splits 300 - 10 into two 145-wide views, the second at 145 + 10 = 155, and fill
// stretches both to 60 high. equalSpacing keeps 50 and 70 and puts the rest in the single gap, so
// the second starts at 300 - 70 = 230. center gives y = (60 - 20) / 2 = 20 and (60 - 30) / 2 = 15;
// bottom gives 60 - 20 = 40 and 60 - 30 = 30.
TEST(StackLayoutTest, DistributionsAndAlignments) {
  struct Case {
    UIStackViewDistribution distribution;
    UIStackViewAlignment alignment;
    CGRect first, second;
  };
  // A 300 x 60 stack, spacing 10, holding a 50 x 20 view and a 70 x 30 view (constraints).
  const Case cases[] = {
      {UIStackViewDistribution::fillEqually,
       UIStackViewAlignment::fill,
       {0, 0, 145, 60},
       {155, 0, 145, 60}},
      {UIStackViewDistribution::equalSpacing,
       UIStackViewAlignment::center,
       {0, 20, 50, 20},
       {230, 15, 70, 30}},
      {UIStackViewDistribution::equalSpacing,
       UIStackViewAlignment::top,
       {0, 0, 50, 20},
       {230, 0, 70, 30}},
      {UIStackViewDistribution::equalSpacing,
       UIStackViewAlignment::bottom,
       {0, 40, 50, 20},
       {230, 30, 70, 30}},
  };
  for (const auto& c : cases) {
    auto root = std::make_shared<UIView>(CGRect{0, 0, 300, 60});
    // The stack keeps translating its mask, so its hand-set 300 x 60 frame is what the arranged
    // views are distributed over.
    auto stack = std::make_shared<UIStackView>(CGRect{0, 0, 300, 60});
    stack->setSpacing(10);
    stack->setDistribution(c.distribution);
    stack->setAlignment(c.alignment);
    root->addSubview(stack);
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>();
    stack->addArrangedSubview(a);
    stack->addArrangedSubview(b);
    NSLayoutConstraint::activateConstraints({
        a->widthAnchor().constraintEqualToConstant(50),
        a->heightAnchor().constraintEqualToConstant(20),
        b->widthAnchor().constraintEqualToConstant(70),
        b->heightAnchor().constraintEqualToConstant(30),
    });
    root->layoutIfNeeded();
    expectFrame(a, c.first, "first");
    expectFrame(b, c.second, "second");
  }
}

// Three rows of 46 with two gaps of 8 make 154; pinned to the bottom, the column starts at 300 -
// 154 = 146, and the last row sits at 2 * (46 + 8) = 108 inside it, as wide as the column.
TEST(StackLayoutTest, VerticalStackOfRowsTakesTheRowsHeights) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 390, 300});
  auto column = std::make_shared<UIStackView>();
  column->setAxis(UILayoutConstraintAxis::vertical);
  column->setSpacing(8);
  column->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(column);
  std::vector<std::shared_ptr<UIStackView>> rows;
  for (int r = 0; r < 3; ++r) {
    rows.push_back(row());
    for (int i = 0; i < 3; ++i) rows.back()->addArrangedSubview(key("k", std::nullopt));
    column->addArrangedSubview(rows.back());
  }
  NSLayoutConstraint::activateConstraints({
      column->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
      column->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
      column->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
  });
  root->layoutIfNeeded();
  expectFrame(column, {0, 300 - (3 * 46 + 2 * 8), 390, 3 * 46 + 2 * 8}, "column");
  expectFrame(rows[2], {0, 2 * (46 + 8), 390, 46}, "last row");
  // Three flexible keys: the first one stretches over what their titles leave.
  auto keys = rows[0]->arrangedSubviews();
  // None of the three keys has a width, and the last one still ends at the row's right edge at
  // 390.
  EXPECT_NEAR(keys[2]->frame().maxX(), 390, kTolerance);
}

// Inserting at index 0 pushes a to index 1. removeFromSuperview drops a from the arrangement as
// well, while removeArrangedSubview drops b from the arrangement but leaves it a subview. a was
// never set by hand, so adding it as arranged is what turned off its mask translation.
TEST(StackLayoutTest, ArrangedViewsLeaveTheArrangementWithTheirSuperview) {
  auto stack = std::make_shared<UIStackView>(CGRect{0, 0, 100, 20});
  auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>();
  stack->addArrangedSubview(a);
  stack->addArrangedSubview(b);
  stack->insertArrangedSubviewAtIndex(std::make_shared<UIView>(), 0);
  EXPECT_EQ(stack->arrangedSubviews().size(), 3u);
  EXPECT_EQ(stack->arrangedSubviews()[1], a);
  a->removeFromSuperview();
  EXPECT_EQ(stack->arrangedSubviews().size(), 2u);
  stack->removeArrangedSubview(b);
  EXPECT_EQ(stack->arrangedSubviews().size(), 1u);
  EXPECT_EQ(b->superview(), stack);  // still a subview
  EXPECT_FALSE(a->translatesAutoresizingMaskIntoConstraints());
}

// pinned: 400 - 20 - 20 = 360 wide. centred: 100 wide, 0.5 * 100 = 50 high, x = 200 - 50 = 150, y
// = 150 + 5 - 25 = 130. left and right: w + 10 + w = 400 gives 195 each, right at 205, both at 30
// + 10 + 8 = 48. half: 0.25 * 400 = 100 wide, ending at the bottom-right corner, so it sits at
// 300, 290.
TEST(ConstraintLayoutTest, EdgesCentresSiblingsAndMultipliers) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 400, 300});
  auto pinned = std::make_shared<UIView>(), centred = std::make_shared<UIView>();
  auto left = std::make_shared<UIView>(), right = std::make_shared<UIView>();
  auto half = std::make_shared<UIView>();
  for (const auto& v : {pinned, centred, left, right, half}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(v);
  }
  NSLayoutConstraint::activateConstraints({
      pinned->topAnchor().constraintEqualToAnchor(root->topAnchor(), 10),
      pinned->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 20),
      pinned->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -20),
      pinned->heightAnchor().constraintEqualToConstant(30),
      centred->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
      centred->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor(), 5),
      centred->widthAnchor().constraintEqualToConstant(100),
      centred->heightAnchor().constraintEqualToAnchor(centred->widthAnchor(), 0.5, 0),
      // Two views of equal width side by side, 10 apart, filling the row below `pinned`.
      left->topAnchor().constraintEqualToAnchor(pinned->bottomAnchor(), 8),
      left->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
      right->leadingAnchor().constraintEqualToAnchor(left->trailingAnchor(), 10),
      right->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
      left->widthAnchor().constraintEqualToAnchor(right->widthAnchor()),
      right->topAnchor().constraintEqualToAnchor(left->topAnchor()),
      left->heightAnchor().constraintEqualToConstant(20),
      right->heightAnchor().constraintEqualToAnchor(left->heightAnchor()),
      half->widthAnchor().constraintEqualToAnchor(root->widthAnchor(), 0.25, 0),
      half->heightAnchor().constraintEqualToConstant(10),
      half->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
      half->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
  });
  root->layoutIfNeeded();
  expectFrame(pinned, {20, 10, 360, 30}, "pinned");
  expectFrame(centred, {150, 130, 100, 50}, "centred");
  expectFrame(left, {0, 48, 195, 20}, "left");
  expectFrame(right, {205, 48, 195, 20}, "right");
  expectFrame(half, {300, 290, 100, 10}, "half");
  EXPECT_TRUE(LayoutEngine::diagnostics().empty());
}

// manual keeps translating its mask, so its hand-set frame stays put and its maxX 12 + 3 places
// the label at x = 15. The label has no size constraints, so its intrinsicContentSize sets its
// width and height.
TEST(ConstraintLayoutTest, IntrinsicSizesAndHandSetFrames) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 400, 300});
  auto label = std::make_shared<UILabel>();
  label->setText("Hello");
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto manual = std::make_shared<UIView>(CGRect{5, 6, 7, 8});
  root->addSubview(label);
  root->addSubview(manual);
  label->leadingAnchor().constraintEqualToAnchor(manual->trailingAnchor(), 3)->setActive(true);
  label->topAnchor().constraintEqualToAnchor(root->topAnchor())->setActive(true);
  root->layoutIfNeeded();
  CGSize intrinsic = label->intrinsicContentSize();
  EXPECT_GT(intrinsic.width, 0);
  expectFrame(label, {15, 0, intrinsic.width, intrinsic.height}, "label");
  expectFrame(manual, {5, 6, 7, 8}, "hand-set frame");

  // A longer text makes the label wider at the next pass.
  label->setText("Hello, world");
  root->layoutIfNeeded();
  EXPECT_GT(label->frame().width(), intrinsic.width);
}

// The button starts 0 wide, so field spans all 300; setting the constant to 50 marks the root as
// needing layout, and the next pass splits the width 250 / 50.
TEST(ConstraintLayoutTest, ConstantChangesAndDeactivationTakeEffectAtTheNextPass) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 300, 100});
  auto field = std::make_shared<UIView>(), button = std::make_shared<UIView>();
  for (const auto& v : {field, button}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(v);
  }
  auto buttonWidth = button->widthAnchor().constraintEqualToConstant(0);
  buttonWidth->setIdentifier("btnWidth");
  NSLayoutConstraint::activateConstraints({
      field->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
      field->trailingAnchor().constraintEqualToAnchor(button->leadingAnchor()),
      button->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
      buttonWidth,
      field->topAnchor().constraintEqualToAnchor(root->topAnchor()),
      field->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
      button->topAnchor().constraintEqualToAnchor(root->topAnchor()),
      button->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
  });
  root->layoutIfNeeded();
  expectFrame(field, {0, 0, 300, 100});
  buttonWidth->setConstant(50);
  EXPECT_TRUE(root->needsLayout());
  root->layoutIfNeeded();
  expectFrame(field, {0, 0, 250, 100});
  expectFrame(button, {250, 0, 50, 100});

  // Without its width the button keeps the width it had.
  buttonWidth->setActive(false);
  root->layoutIfNeeded();
  expectFrame(button, {250, 0, 50, 100});
  EXPECT_TRUE(reported("ambiguous"));
}

// Two required widths of 100 and 120 cannot both hold, so nothing is applied: the hand-set frame
// {1, 2, 3, 4} stays and exactly one message names the constraint by its identifier. Deactivating
// one lets the next pass solve and clears the reports.
TEST(ConstraintLayoutTest, ConflictsAreReportedOnceAndLeaveTheFramesAlone) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 300, 100});
  auto v = std::make_shared<UIView>(CGRect{1, 2, 3, 4});
  root->addSubview(v);
  v->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto first = v->widthAnchor().constraintEqualToConstant(100);
  auto second = v->widthAnchor().constraintEqualToConstant(120);
  second->setIdentifier("tooWide");
  NSLayoutConstraint::activateConstraints({
      first,
      second,
      v->heightAnchor().constraintEqualToConstant(10),
      v->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
      v->topAnchor().constraintEqualToAnchor(root->topAnchor()),
  });
  root->layoutIfNeeded();
  expectFrame(v, {1, 2, 3, 4});
  auto messages = LayoutEngine::diagnostics();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("tooWide"), std::string::npos);

  second->setActive(false);
  root->layoutIfNeeded();
  expectFrame(v, {0, 0, 100, 10});
  EXPECT_TRUE(LayoutEngine::diagnostics().empty());

  // A constant that is no number is refused, not solved.
  auto infinite = v->heightAnchor().constraintEqualToConstant(INFINITY);
  infinite->setActive(true);
  root->layoutIfNeeded();
  expectFrame(v, {0, 0, 100, 10});
  EXPECT_TRUE(reported("invalid constraint"));
}

// toRoot links inner and root, so it is installed on root, their nearest common ancestor; the
// constant width names only inner and is installed on inner.
TEST(ConstraintLayoutTest, ConstraintsAreInstalledOnTheCommonAncestorAndLeaveWithTheView) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 100, 100});
  auto box = std::make_shared<UIView>();
  auto inner = std::make_shared<UIView>();
  root->addSubview(box);
  box->addSubview(inner);
  auto toRoot = inner->topAnchor().constraintEqualToAnchor(root->topAnchor());
  auto width = inner->widthAnchor().constraintEqualToConstant(10);
  NSLayoutConstraint::activateConstraints({toRoot, width});
  ASSERT_EQ(root->constraints().size(), 1u);
  EXPECT_EQ(root->constraints()[0], toRoot);
  ASSERT_EQ(inner->constraints().size(), 1u);
  EXPECT_EQ(toRoot->firstItem(), inner);

  // Removing the box cuts the constraints that reach out of it; its own stay.
  box->removeFromSuperview();
  EXPECT_FALSE(toRoot->isActive());
  EXPECT_TRUE(root->constraints().empty());
  EXPECT_TRUE(width->isActive());
}

// Only the grandchild is asked to lay out, yet its size depends on the child, which depends on
// root: child becomes 200 - 20 = 180 wide at x = 10, and the grandchild half of that, 90, at 0 in
// the child's coordinates.
TEST(ConstraintLayoutTest, LayoutIfNeededOnAChildLaysOutTheAncestorsThatWait) {
  auto root = std::make_shared<UIView>(CGRect{0, 0, 200, 100});
  auto child = std::make_shared<UIView>();
  auto grandchild = std::make_shared<UIView>();
  root->addSubview(child);
  child->addSubview(grandchild);
  for (const auto& v : {child, grandchild}) v->setTranslatesAutoresizingMaskIntoConstraints(false);
  NSLayoutConstraint::activateConstraints({
      child->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 10),
      child->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -10),
      child->topAnchor().constraintEqualToAnchor(root->topAnchor()),
      child->heightAnchor().constraintEqualToConstant(50),
      grandchild->leadingAnchor().constraintEqualToAnchor(child->leadingAnchor()),
      grandchild->widthAnchor().constraintEqualToAnchor(child->widthAnchor(), 0.5, 0),
      grandchild->topAnchor().constraintEqualToAnchor(child->topAnchor()),
      grandchild->bottomAnchor().constraintEqualToAnchor(child->bottomAnchor()),
  });
  grandchild->layoutIfNeeded();
  expectFrame(child, {10, 0, 180, 50});
  expectFrame(grandchild, {0, 0, 90, 50});
}

TEST(ConstraintLayoutTest, NibStyleConstraintIsFilledInBeforeActivation) {
  // Registers the UIKit classes so that ClassRegistry can make an NSLayoutConstraint by name, as a
  // nib loader would.
  registerUIKitClasses();
  auto root = std::make_shared<UIView>(CGRect{0, 0, 100, 100});
  auto v = std::make_shared<UIView>();
  v->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(v);
  auto c = std::static_pointer_cast<NSLayoutConstraint>(
      ClassRegistry::shared().create("NSLayoutConstraint"));
  ASSERT_TRUE(c);
  // These setters return an empty string on success and an error message otherwise; the rejected
  // "sideways" leaves firstAttribute as width, as the 42-point width after layout shows.
  EXPECT_EQ(c->setOutlet("firstItem", v), "");
  EXPECT_EQ(c->setValueForKey("firstAttribute", "width"), "");
  EXPECT_EQ(c->setValueForKey("constant", 42), "");
  EXPECT_EQ(c->setValueForKey("identifier", "w"), "");
  EXPECT_NE(c->setValueForKey("firstAttribute", "sideways"), "");
  c->setActive(true);
  NSLayoutConstraint::activateConstraints({
      v->heightAnchor().constraintEqualToConstant(1),
      v->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
      v->topAnchor().constraintEqualToAnchor(root->topAnchor()),
  });
  root->layoutIfNeeded();
  EXPECT_NEAR(v->frame().width(), 42, kTolerance);
  EXPECT_EQ(c->identifier(), "w");
}

namespace {
// Leaves its subviews at their frames, as an overlay of pictures does.
class FramesOnlyView : public UIView {
 public:
  // Tells the layout pass that a subview's size change cannot move anything else in this view, so
  // it need not invalidate its ancestors.
  bool layoutDependsOnSubviewSizes() const override { return false; }
};
}  // namespace

// The label translates its mask and keeps its hand-set frame, so only the holder must lay out
// again. A plain holder also marks the constrained root, costing one constraint check on the next
// pass; a frames-only holder stops the invalidation there and costs none.
TEST(ConstraintLayoutTest, ALabelsNewTextLaysOutOnlyWhatItsSizeCanMove) {
  struct Case {
    const char* holder;
    bool framesOnly;
    bool rootLaidOut;  // the constrained root checks its constraints again
  };
  const Case cases[] = {{"a plain view", false, true}, {"a view of frames only", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    auto root = std::make_shared<UIView>(CGRect{0, 0, 300, 100});
    auto bar = std::make_shared<UIView>();
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bar);
    NSLayoutConstraint::activateConstraints({
        bar->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
        bar->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
        bar->topAnchor().constraintEqualToAnchor(root->topAnchor()),
        bar->heightAnchor().constraintEqualToConstant(40),
    });
    std::shared_ptr<UIView> holder =
        c.framesOnly ? std::make_shared<FramesOnlyView>() : std::make_shared<UIView>();
    holder->setFrame({0, 0, 300, 100});
    root->addSubview(holder);
    auto label = std::make_shared<UILabel>(CGRect{10, 10, 40, 40});
    holder->addSubview(label);
    root->layoutIfNeeded();

    // The counter keeps rising over all passes, so it is read before the text change and compared
    // as a difference.
    const auto checks = LayoutEngine::constraintChecks();
    label->setText("W");
    EXPECT_TRUE(holder->needsLayout());
    EXPECT_EQ(root->needsLayout(), c.rootLaidOut);
    root->layoutIfNeeded();
    EXPECT_EQ(LayoutEngine::constraintChecks() - checks, c.rootLaidOut ? 1u : 0u);
    expectFrame(bar, {0, 0, 300, 40});
    expectFrame(label, {10, 10, 40, 40});
  }
}
