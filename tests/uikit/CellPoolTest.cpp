/*
 * Runs one typed test suite against ReusableCellPool twice: once for collection view cells and
 * once for table view cells. CollectionCells and TableCells supply the cell types, the class names
 * and the text the expected error messages hold. Each test's SetUp writes four nib files into a
 * TempDir and asks for the four test classes' info; nib() loads a nib by name from that folder.
 * The tests check that registered cells are made on dequeue, that enqueued cells are handed back
 * per identifier and prepared for reuse, that the latest registration wins, and that misuse ends
 * the process with a message naming the list, the identifier and the kind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/CellPool.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITableViewCell.h"
#include "tests/uikit/UIKitTestSupport.h"

// Cells that count how often they were prepared for reuse, one of each kind.
class PoolTestCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(PoolTestCell)

 public:
  // Counting prepareForReuse calls lets a test tell a new cell (0) from a reused one.
  void prepareForReuse() override {
    UICollectionViewCell::prepareForReuse();
    ++reuses;
  }
  int reuses = 0;
};

KB_DEFINE_CLASS(PoolTestCell, UICollectionViewCell, [](ClassInfo&) {})

class PoolTestRow : public UITableViewCell {
  KB_DECLARE_CLASS(PoolTestRow)

 public:
  void prepareForReuse() override {
    UITableViewCell::prepareForReuse();
    ++reuses;
  }
  int reuses = 0;
};

KB_DEFINE_CLASS(PoolTestRow, UITableViewCell, [](ClassInfo&) {})

// Cells of these classes are of the right kind but cannot be made from the class alone.
class PoolAbstractCell : public UICollectionViewCell {
  KB_DECLARE_CLASS(PoolAbstractCell)
};

// These classes have class info but cannot make a cell, which the "cannot make a cell" case relies
// on.
KB_DEFINE_ABSTRACT_CLASS(PoolAbstractCell, UICollectionViewCell, [](ClassInfo&) {})

class PoolAbstractRow : public UITableViewCell {
  KB_DECLARE_CLASS(PoolAbstractRow)
};

KB_DEFINE_ABSTRACT_CLASS(PoolAbstractRow, UITableViewCell, [](ClassInfo&) {})

namespace {

// What differs between the two lists' pools.
struct CollectionCells {
  using Cell = UICollectionViewCell;
  using TestCell = PoolTestCell;
  // The list name is passed to the pool's constructor and begins its error messages.
  static constexpr const char* list = "collection view";
  static constexpr const char* kind = "UICollectionViewCell";
  static constexpr const char* testClass = "PoolTestCell";
  // A cell class of the other list, used to check the kind mismatch.
  static constexpr const char* otherKindClass = "PoolTestRow";
  static constexpr const char* abstractClass = "PoolAbstractCell";
  static const ClassInfo& otherKindInfo() { return PoolTestRow::staticClassInfo(); }
  static const ClassInfo& abstractInfo() { return PoolAbstractCell::staticClassInfo(); }
  // A cell no registration made, with its identifier set by hand.
  static std::shared_ptr<Cell> madeByHand(const std::string& identifier) {
    auto cell = std::make_shared<UICollectionViewCell>();
    cell->setReuseIdentifier(identifier);
    return cell;
  }
};

struct TableCells {
  using Cell = UITableViewCell;
  using TestCell = PoolTestRow;
  static constexpr const char* list = "table view";
  static constexpr const char* kind = "UITableViewCell";
  static constexpr const char* testClass = "PoolTestRow";
  static constexpr const char* otherKindClass = "PoolTestCell";
  static constexpr const char* abstractClass = "PoolAbstractRow";
  static const ClassInfo& otherKindInfo() { return PoolTestCell::staticClassInfo(); }
  static const ClassInfo& abstractInfo() { return PoolAbstractRow::staticClassInfo(); }
  static std::shared_ptr<Cell> madeByHand(const std::string& identifier) {
    // A table's data source makes its own styled cell when nothing is registered.
    return std::make_shared<UITableViewCell>(UITableViewCellStyle::subtitle, identifier);
  }
};

template <class Kind>
class CellPoolTest : public ::testing::Test {
 protected:
  using Cell = typename Kind::Cell;
  using TestCell = typename Kind::TestCell;

  // In the threadsafe style, each death check runs the test program again from the test's start,
  // so SetUp's files are written again there.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // Asking for each class's info comes before any nib or registration names these classes by
  // string.
  void SetUp() override {
    (void)PoolTestCell::staticClassInfo();
    (void)PoolTestRow::staticClassInfo();
    (void)PoolAbstractCell::staticClassInfo();
    (void)PoolAbstractRow::staticClassInfo();
    // One holds a single test cell, Two holds two, OtherKind holds the other list's cell class,
    // and Empty holds none.
    dir.write("One.nib.json",
              std::string(R"({"objects": [{"class": ")") + Kind::testClass + R"("}]})");
    dir.write("Two.nib.json", std::string(R"({"objects": [{"class": ")") + Kind::testClass +
                                  R"("}, {"class": ")" + Kind::testClass + R"("}]})");
    dir.write("OtherKind.nib.json",
              std::string(R"({"objects": [{"class": ")") + Kind::otherKindClass + R"("}]})");
    dir.write("Empty.nib.json", R"({"objects": []})");
  }

  UINibPtr nib(const std::string& name) { return UINib::nibWithNibName(name, Bundle(dir.path())); }

  static int reusesOf(const std::shared_ptr<Cell>& cell) {
    // Only for cells of TestCell.
    return std::dynamic_pointer_cast<TestCell>(cell)->reuses;
  }

  TempDir dir;
  ReusableCellPool<Cell> pool{Kind::list};
};

using Kinds = ::testing::Types<CollectionCells, TableCells>;
TYPED_TEST_SUITE(CellPoolTest, Kinds);

// A registered class makes a new cell whose only subview is its content view, with a reuse count
// of 0.
TYPED_TEST(CellPoolTest, MakesACellOnceAndHandsItBackWhenTakenBack) {
  using TestCell = typename TypeParam::TestCell;
  this->pool.registerClass(TestCell::staticClassInfo(), "Cell");
  auto first = this->pool.dequeue("Cell");
  ASSERT_TRUE(std::dynamic_pointer_cast<TestCell>(first));
  EXPECT_EQ(first->reuseIdentifier(), "Cell");
  ASSERT_EQ(first->subviews().size(), 1u) << "the content view is made with the cell";
  EXPECT_EQ(first->subviews()[0], first->contentView());
  EXPECT_EQ(this->reusesOf(first), 0) << "a new cell is not prepared for reuse";

  // first is still out, so a second, new cell is made.
  auto second = this->pool.dequeue("Cell");
  EXPECT_NE(second, first) << "a cell in use is not handed out again";

  auto list = std::make_shared<UIView>();
  list->addSubview(first);
  // Taking a cell back removes it from its superview and queues it under its identifier "Cell".
  this->pool.enqueue(first);
  EXPECT_FALSE(first->superview()) << "a cell taken back leaves the list";
  EXPECT_FALSE(this->pool.dequeue("Other")) << "queues are per identifier";
  // The queued cell comes back once, prepared for reuse, so its count becomes 1.
  EXPECT_EQ(this->pool.dequeueRegistered("Cell"), first);
  EXPECT_EQ(this->reusesOf(first), 1);

  // The queue is empty again, so a third, new cell is made.
  auto third = this->pool.dequeue("Cell");
  EXPECT_NE(third, first) << "a queued cell is handed out once";
  EXPECT_NE(third, second);
  EXPECT_EQ(this->reusesOf(third), 0);
}

// A cell the caller made can be queued and handed back with no registration.
TYPED_TEST(CellPoolTest, ReusesCellsMadeByTheCaller) {
  auto own = TypeParam::madeByHand("Own");
  EXPECT_FALSE(this->pool.dequeue("Own")) << "nothing registered, nothing queued";
  this->pool.enqueue(own);
  EXPECT_EQ(this->pool.dequeueRegistered("Own"), own) << "a queued cell needs no registration";

  auto anonymous = TypeParam::madeByHand("");
  auto list = std::make_shared<UIView>();
  list->addSubview(anonymous);
  this->pool.enqueue(anonymous);
  EXPECT_FALSE(anonymous->superview());
  // A cell with an empty identifier leaves its list but is not queued.
  EXPECT_FALSE(this->pool.dequeue("")) << "a cell without an identifier is not kept";
}

TYPED_TEST(CellPoolTest, TheLatestRegistrationWins) {
  using TestCell = typename TypeParam::TestCell;
  using Cell = typename TypeParam::Cell;
  // The class registered after the nib replaces it, so the cell made is the kind's own plain
  // class.
  this->pool.registerNib(this->nib("One"), "Cell");
  this->pool.registerClass(Cell::staticClassInfo(), "Cell");
  auto fromClass = this->pool.dequeue("Cell");
  ASSERT_TRUE(fromClass);
  EXPECT_EQ(fromClass->className(), TypeParam::kind);

  // Registering the nib again replaces the class, and its cell gets the identifier "Cell" although
  // the nib sets none.
  this->pool.registerNib(this->nib("One"), "Cell");
  auto fromNib = this->pool.dequeue("Cell");
  ASSERT_TRUE(std::dynamic_pointer_cast<TestCell>(fromNib));
  EXPECT_EQ(fromNib->reuseIdentifier(), "Cell");

  this->pool.enqueue(fromNib);
  // A null nib clears the registration; fromNib, already queued, comes back once, then nothing
  // does.
  this->pool.registerNib(nullptr, "Cell");
  EXPECT_EQ(this->pool.dequeue("Cell"), fromNib) << "queued cells outlive their registration";
  EXPECT_FALSE(this->pool.dequeue("Cell")) << "a null nib removes the registration";
}

TYPED_TEST(CellPoolTest, ProgrammingErrorsNameTheListTheIdentifierAndTheKind) {
  const std::string list = TypeParam::list;
  const std::string kind = TypeParam::kind;
  auto& pool = this->pool;
  struct Case {
    std::string what;
    std::function<void()> act;
    std::string message;
  };
  // Each case runs as its own death check; the message must appear in what the dying process
  // prints.
  const std::vector<Case> cases = {
      {"a class of no cell kind", [&] { pool.registerClass(UILabel::staticClassInfo(), "L"); },
       list + ": class UILabel registered for 'L' is not a " + kind},
      {"a cell class of the other list",
       [&] { pool.registerClass(TypeParam::otherKindInfo(), "Row"); },
       list + ": class " + TypeParam::otherKindClass + " registered for 'Row' is not a " + kind},
      {"a class that cannot make its cell",
       [&] {
         // The message is about making a cell, so the dequeue is part of the case.
         pool.registerClass(TypeParam::abstractInfo(), "Cell");
         pool.dequeue("Cell");
       },
       list + ": class " + TypeParam::abstractClass + " cannot make a cell for 'Cell'"},
      {"a nib of two cells",
       [&] {
         // Two cells, no cell and the other list's cell all draw the same message: it names the
         // nib and asks for exactly one top-level object of the kind.
         pool.registerNib(this->nib("Two"), "Cell");
         pool.dequeue("Cell");
       },
       "nib 'Two' registered for the reuse identifier 'Cell' must hold exactly one top-level "
       "object, a " +
           kind},
      {"a nib of no cell",
       [&] {
         pool.registerNib(this->nib("Empty"), "Cell");
         pool.dequeue("Cell");
       },
       "nib 'Empty' registered for the reuse identifier 'Cell' must hold exactly one top-level "
       "object, a " +
           kind},
      {"a nib of the other list's cell",
       [&] {
         pool.registerNib(this->nib("OtherKind"), "Cell");
         pool.dequeue("Cell");
       },
       "nib 'OtherKind' registered for the reuse identifier 'Cell' must hold exactly one "
       "top-level object, a " +
           kind},
      {"an identifier with no registration", [&] { pool.dequeueRegistered("Ghost"); },
       list + ": no cell is registered for the reuse identifier 'Ghost'"},
  };
  for (const auto& c : cases) {
    // A failure names its case.
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(c.act(), c.message);
  }
}

}  // namespace
