/*
 * Checks that string keys set through setValueForKey reach the list views' real properties and
 * read back through valueForKey. The collection view keys are checked with a flow layout and then
 * with a plain layout. The table view keys cover separator text and single-side insets, and the
 * picker keys cover font settings that reload the picker. Each write goes through the fixture's
 * set helper, so a rejected key fails the test at the point of the write.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UITableView.h"
#include "views/UICollectionViewLumora.h"
#include "views/UIPickerViewLumora.h"
#include "views/UITableViewLumora.h"

namespace {
using json = nlohmann::json;

class ListViewExtensionsTest : public ::testing::Test {
 protected:
  // Fails, labelled with the key, whenever setValueForKey returns anything but an empty string, so
  // every write below must be accepted.
  static void set(NSObject& object, const std::string& key, const json& value) {
    EXPECT_EQ(object.setValueForKey(key, value), "") << key;
  }
};

// Counts how often a picker asks for its components, that is, reloads.
class CountingPickerSource : public UIPickerViewDataSource {
 public:
  // Each call counts as one reload, so reloads grows by one per pass the picker makes over its
  // components.
  long numberOfComponentsInPickerView(UIPickerView&) override {
    ++reloads;
    return 1;
  }
  long pickerViewNumberOfRowsInComponent(UIPickerView&, long) override { return 3; }
  int reloads = 0;
};
}  // namespace

TEST_F(ListViewExtensionsTest, FlowLayoutMetrics) {
  auto view = std::make_shared<UICollectionView>(CGRect{0, 0, 300, 40},
                                                 std::make_shared<UICollectionViewFlowLayout>());
  set(*view, "defaultItemSize", json{{"width", 75}, {"height", 35}});
  set(*view, "sectionInset", json{{"top", 1}, {"left", 8}, {"bottom", 2}, {"right", 9}});
  set(*view, "minimumInteritemSpacing", 6);
  set(*view, "minimumLineSpacing", 4);
  set(*view, "collectionScrollOnTopButton", false);
  set(*view, "collectionBackgroundColor", "#102030");
  auto flow = view->flowLayout();
  EXPECT_EQ(flow->itemSize(), (CGSize{75, 35}));
  EXPECT_EQ(flow->sectionInset(), (UIEdgeInsets{1, 8, 2, 9}));
  EXPECT_DOUBLE_EQ(flow->minimumInteritemSpacing(), 6);
  EXPECT_DOUBLE_EQ(flow->minimumLineSpacing(), 4);
  EXPECT_FALSE(view->scrollsToTop());
  // "#102030" reads back as "#102030FF", so the getter always spells out an opaque alpha byte.
  EXPECT_EQ(view->valueForKey("collectionBackgroundColor"), json("#102030FF"));
  // Integer inputs read back as doubles, e.g. left 8 becomes 8.0.
  EXPECT_EQ(view->valueForKey("sectionInset"),
            (json{{"top", 1.0}, {"left", 8.0}, {"bottom", 2.0}, {"right", 9.0}}));
}

// With a plain UICollectionViewLayout there is no flow layout to write into: every set is still
// accepted, even a bare number for sectionInset, but every read falls back to zero.
TEST_F(ListViewExtensionsTest, OtherLayoutsReadZeroAndIgnoreSets) {
  auto view = std::make_shared<UICollectionView>(CGRect{0, 0, 300, 40},
                                                 std::make_shared<UICollectionViewLayout>());
  ASSERT_FALSE(view->flowLayout());
  set(*view, "defaultItemSize", json{{"width", 75}, {"height", 35}});
  set(*view, "sectionInset", 5);
  set(*view, "minimumInteritemSpacing", 6);
  set(*view, "minimumLineSpacing", 4);
  // Reading through the Lumora helpers directly shows the zeros come from the missing flow layout,
  // not from values stored elsewhere.
  EXPECT_EQ(UICollectionViewLumora::defaultItemSize(*view), (CGSize{0, 0}));
  EXPECT_EQ(UICollectionViewLumora::sectionInset(*view), UIEdgeInsets{});
  EXPECT_DOUBLE_EQ(UICollectionViewLumora::minimumInteritemSpacing(*view), 0);
  EXPECT_DOUBLE_EQ(UICollectionViewLumora::minimumLineSpacing(*view), 0);
}

TEST_F(ListViewExtensionsTest, SeparatorStyleText) {
  struct Case {
    std::string text;
    UITableViewCellSeparatorStyle style;
  };
  // "none" matches without regard to case; any other text, including "etched" and the empty
  // string, falls back to singleLine.
  const Case cases[] = {{"none", UITableViewCellSeparatorStyle::none},
                        {"NONE", UITableViewCellSeparatorStyle::none},
                        {"singleline", UITableViewCellSeparatorStyle::singleLine},
                        {"etched", UITableViewCellSeparatorStyle::singleLine},
                        {"", UITableViewCellSeparatorStyle::singleLine}};
  auto table = std::make_shared<UITableView>(CGRect{0, 0, 100, 100}, UITableViewStyle::plain);
  for (const Case& c : cases) {
    set(*table, "separatorStyleString", c.text);
    EXPECT_EQ(table->separatorStyle(), c.style) << c.text;
  }
  // singleLineEtched has no text of its own and reads back as "singleline", so only two strings
  // ever come out.
  table->setSeparatorStyle(UITableViewCellSeparatorStyle::singleLineEtched);
  EXPECT_EQ(table->valueForKey("separatorStyleString"), json("singleline"));
  table->setSeparatorStyle(UITableViewCellSeparatorStyle::none);
  EXPECT_EQ(table->valueForKey("separatorStyleString"), json("none"));
}

TEST_F(ListViewExtensionsTest, InsetsReplaceOneSideOnly) {
  auto table = std::make_shared<UITableView>(CGRect{0, 0, 100, 100}, UITableViewStyle::plain);
  table->setContentInset({1, 2, 3, 4});
  table->setVerticalScrollIndicatorInsets({5, 6, 7, 8});
  set(*table, "contentInsetTop", 10);
  EXPECT_EQ(table->contentInset(), (UIEdgeInsets{10, 2, 3, 4}));
  set(*table, "contentInsetBottom", 30);
  EXPECT_EQ(table->contentInset(), (UIEdgeInsets{10, 2, 30, 4}));
  set(*table, "scrollIndicatorInsetsTop", 50);
  set(*table, "scrollIndicatorInsetsBottom", 70);
  EXPECT_EQ(table->verticalScrollIndicatorInsets(), (UIEdgeInsets{50, 6, 70, 8}));
  EXPECT_EQ(table->valueForKey("contentInsetBottom"), json(30.0));
  set(*table, "defaultRowHeight", 44);
  EXPECT_DOUBLE_EQ(table->rowHeight(), 44);
  set(*table, "scrollOnTopButton", false);
  EXPECT_FALSE(table->scrollsToTop());
  set(*table, "tableBackgroundColor", "#FFFFFF");
  EXPECT_TRUE(UIColorEqual(table->backgroundColor(), UIColor::whiteColor()));
}

TEST_F(ListViewExtensionsTest, PickerFontSettingsOnlyReload) {
  auto picker = std::make_shared<UIPickerView>(CGRect{0, 0, 200, 150});
  auto source = std::make_shared<CountingPickerSource>();
  picker->setDataSource(source);
  EXPECT_DOUBLE_EQ(UIPickerViewLumora::fontSize(*picker), UIFont::systemFontSize());
  EXPECT_EQ(UIPickerViewLumora::fontWeight(*picker), "regular");
  // Counting from here leaves out any queries made while attaching the data source, so only the
  // two font writes are measured.
  const int before = source->reloads;
  set(*picker, "fontSize", 13);
  set(*picker, "fontWeight", "Semibold");
  // Each font write reloads exactly once: one for fontSize and one for fontWeight.
  EXPECT_EQ(source->reloads, before + 2);
  EXPECT_EQ(picker->valueForKey("fontSize"), json(13.0));
  // The weight text is stored as given, keeping the capital S.
  EXPECT_EQ(picker->valueForKey("fontWeight"), json("Semibold"));
  // Something else stored under the keys reads as the defaults.
  picker->setAssociatedValue(UIPickerViewLumora::fontSizeKey(), std::string("big"));
  picker->setAssociatedValue(UIPickerViewLumora::fontWeightKey(), 3.0);
  EXPECT_DOUBLE_EQ(UIPickerViewLumora::fontSize(*picker), UIFont::systemFontSize());
  EXPECT_EQ(UIPickerViewLumora::fontWeight(*picker), "regular");
}
