/*
 * Tests the keyboard view model's three lists: the accessory options, the write suggestions and
 * the reply tones. Each test builds a KeyboardViewModelImp from the shared letters keys, option
 * titles and icons, then reads back the titles, selection and types of its cell view models.
 * Selection goes through didSelectAccessoryOption and didSelectReplyOption. Flags such as
 * showCopyText and showAllReplyOptions are set directly, and they only show after
 * setupAccessoryOptionViewModels or setupReplyViewModels rebuilds the cells. Widths from
 * sizeForItem are compared against titles measured in the bold system font, chosen to sit just
 * under and just over 20 points.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/WriteSuggestionCVCellViewModelImp.h"
#include "platform/uikit/NSAttributedString.h"
#include "platform/uikit/UIFont.h"
#include "tests/keyboard/KeyboardTestSupport.h"

namespace {
// Every index path built here is in section 0; the tests pick the list through sizeForItem's
// second argument, not the section.
NSIndexPath at(std::size_t row) {
  return NSIndexPath(static_cast<long>(row), 0);
}

// Options delegate that records each reply request as text, " / ", then the tone's raw value, e.g.
// "hello / Formal", and ignores every other call; applyAnswer always reports nothing applied.
class RecordingOptions : public AIOptionsDelegate {
 public:
  void openContainingApp() override {}
  void requestReply(const std::string& text, ReplyCollectionType tone) override {
    replies.push_back(text + " / " + tone.rawValue());
  }
  void requestWriteFromDocument() override {}
  void requestWriteAbout(const std::string&) override {}
  void requestContinue() override {}
  void requestTranslation(const std::string&, const LanguageModel::Language&,
                          const LanguageModel::Language&) override {}
  void requestParaphrase() override {}
  void requestSpellCheck() override {}
  void requestImprove() override {}
  void requestAskAI() override {}
  void cancelRequest() override {}
  void retryRequest(std::uint64_t) override {}
  ApplyOutcome applyAnswer(std::uint64_t) override { return ApplyOutcome::nothing; }

  // One entry per requestReply call, in call order; tests compare the whole vector, so both count
  // and content are checked.
  std::vector<std::string> replies;
};

// Measures a title in the bold system font of the given size; the width tests compare sizeForItem
// against this measure plus fixed paddings.
double widthOf(const std::string& title, double fontSize) {
  return NSAttributedString(
             title, {{NSFontAttributeName, UIFont::systemFontOfSize(fontSize, UIFontWeightBold)}})
      .size()
      .width;
}

// Two titles on either side of 20 points in the bold system font of that size: the longest run
// of "i" that measures less, and the same with one more "i".
struct Boundary {
  std::string narrow, wide;
  // Width of wide, kept so expectations can add a padding to the exact figure instead of measuring
  // again.
  double wideWidth;
};
// Grows the run of "i" one at a time while one more would still measure under 20, so narrow ends
// under 20 and wide at or over it; the checks fail the test if the font leaves narrow at 17 or
// below, too far under 20 to test the threshold closely.
Boundary boundaryTitles(double fontSize) {
  std::string title = "i";
  while (widthOf(title + "i", fontSize) < 20) title += "i";
  Boundary b{title, title + "i", widthOf(title + "i", fontSize)};
  EXPECT_LT(widthOf(b.narrow, fontSize), 20);
  EXPECT_GT(widthOf(b.narrow, fontSize), 17) << "close to the threshold";
  EXPECT_GE(b.wideWidth, 20);
  return b;
}

// Each test makes its own view model with no view delegate (an empty weak pointer), so no state
// carries between tests; titles default to the shared list but can be swapped to test widths or
// extra entries.
std::shared_ptr<KeyboardViewModelImp> makeViewModel(
    std::vector<std::string> titles = accessoryOptionTitles()) {
  return std::make_shared<KeyboardViewModelImp>(lettersKeys(), std::move(titles),
                                                accessoryOptionIcons(),
                                                std::weak_ptr<KeyboardViewDelegate>(), true);
}

// Titles in the order the model holds its accessory cells, so comparisons check order as well as
// content.
std::vector<std::string> optionTitles(const KeyboardViewModelImp& vm) {
  std::vector<std::string> out;
  for (const auto& item : vm.viewModelsForAccessoryOptionCells)
    out.push_back(item->getOptionTitle());
  return out;
}
// Titles of the accessory cells that report selected; an empty vector means none is.
std::vector<std::string> selectedOptions(const KeyboardViewModelImp& vm) {
  std::vector<std::string> out;
  for (const auto& item : vm.viewModelsForAccessoryOptionCells)
    if (item->getIsSelected()) out.push_back(item->getOptionTitle());
  return out;
}
// Tone titles in display order, as the reply cells hold them after the latest rebuild.
std::vector<std::string> toneTitles(const KeyboardViewModelImp& vm) {
  std::vector<std::string> out;
  for (const auto& item : vm.viewModelsForReply) out.push_back(item->getTitle());
  return out;
}
std::vector<std::string> selectedTones(const KeyboardViewModelImp& vm) {
  std::vector<std::string> out;
  for (const auto& item : vm.viewModelsForReply)
    if (item->getIsSelected()) out.push_back(item->getTitle());
  return out;
}
// Row of a title in the current tone list; an absent title gives the list's size, a row past the
// end, which the selection calls ignore.
std::size_t rowOf(const KeyboardViewModelImp& vm, const std::string& title) {
  auto titles = toneTitles(vm);
  return static_cast<std::size_t>(std::find(titles.begin(), titles.end(), title) - titles.begin());
}

// The compact tone list: six tones, then "View all" at row 6, the row the tests tap to expand the
// list.
const std::vector<std::string> kCompact = {"Default",  "Formal",       "Informal", "Friendly",
                                           "Humorous", "Motivational", "View all"};

class ListsTest : public KeyboardTest {};
}  // namespace

// Pins the state right after construction: seven options, none selected; the compact tones with
// Default selected out of 22 titles; three write suggestions with only the last one marked last;
// 95 source languages against 94 targets; no delegates, no backspace timer, and shift off.
TEST_F(ListsTest, AFreshViewModel) {
  auto vm = makeViewModel();
  EXPECT_EQ(optionTitles(*vm),
            (std::vector<std::string>{"Improve", "Write", "Reply", "Continue", "Translate",
                                      "Spell check", "Paraphrase"}));
  EXPECT_TRUE(selectedOptions(*vm).empty());
  EXPECT_EQ(vm->viewModelsForAccessoryOptionCells[2]->getOptionIcon(),
            "arrowshape.turn.up.left.fill");
  EXPECT_EQ(vm->viewModelsForAccessoryOptionCells[2]->getCellType(),
            AccessoryOptionsCellType::reply);

  EXPECT_EQ(toneTitles(*vm), kCompact);
  EXPECT_EQ(selectedTones(*vm), std::vector<std::string>{"Default"});
  EXPECT_EQ(vm->viewModelsForReply[0]->getCellType(), ReplyCollectionType::default_);
  EXPECT_EQ(vm->viewModelsForReply[6]->getCellType(), ReplyCollectionType::ViewAll);
  // The array keeps all 22 tone titles even while only seven rows are shown.
  EXPECT_EQ(vm->replyCollectionArray.size(), 22u);

  ASSERT_EQ(vm->viewModelsForWrite.size(), 3u);
  EXPECT_EQ(vm->viewModelsForWrite[1]->getTitle(), "Converstion starter");
  EXPECT_FALSE(vm->viewModelsForWrite[0]->getIsLast());
  EXPECT_FALSE(vm->viewModelsForWrite[1]->getIsLast());
  EXPECT_TRUE(vm->viewModelsForWrite[2]->getIsLast());

  ASSERT_EQ(vm->fromLanguages.size(), 95u);
  EXPECT_EQ(vm->fromLanguages[0].name, "Auto Detect");
  EXPECT_EQ(vm->fromLanguages[0].code, LanguageModel::LanguageCode::ad);
  EXPECT_EQ(vm->fromLanguages[21].name, "English");
  ASSERT_EQ(vm->toLanguages.size(), 94u);
  // The target list is one entry shorter and has English one row earlier than the source list
  // does.
  EXPECT_EQ(vm->toLanguages[20].name, "English");

  EXPECT_FALSE(vm->isShiftKeyEnabled);
  EXPECT_FALSE(vm->setPermanentShift);
  EXPECT_EQ(vm->selectedReplyType, ReplyCollectionType::default_);
  EXPECT_TRUE(vm->showSelectKeyboardsButton);
  EXPECT_TRUE(vm->specialKeysDelegate.expired());
  EXPECT_TRUE(vm->aiOptionsDelegate.expired());
  EXPECT_TRUE(vm->mainViewRef.expired());
  EXPECT_FALSE(vm->backspaceTimer);
  EXPECT_DOUBLE_EQ(vm->throttleDelay, 0.05);
  EXPECT_EQ(vm->throttle.lastFireTime().time, now());
  EXPECT_TRUE(vm->feedbackGenerator);
}

// Each view model must own its key pop-up parts, its feedback generator and its throttle work
// item.
TEST_F(ListsTest, TwoViewModelsHaveTheirOwnParts) {
  // Clears the recorded prepare count, so only the two constructions below are counted.
  UIImpactFeedbackGenerator::resetRecord();
  auto a = makeViewModel(), b = makeViewModel();
  EXPECT_NE(a->keyPopChar, b->keyPopChar);
  EXPECT_NE(a->keyPopLayer, b->keyPopLayer);
  EXPECT_NE(a->feedbackGenerator, b->feedbackGenerator);
  EXPECT_NE(a->throttle.workItem(), b->throttle.workItem());
  EXPECT_EQ(a->feedbackGenerator->style(), UIImpactFeedbackStyle::light);
  EXPECT_EQ(UIImpactFeedbackGenerator::prepareCount(), 2) << "each prepared once";
  EXPECT_EQ(a->toLanguages.size(), b->toLanguages.size());
}

// Selecting row 4 marks Translate alone, and the selection is kept by cell type through a rebuild
// that adds Copy text first at row 2.
TEST_F(ListsTest, SelectingAnOptionMarksItAlone) {
  auto vm = makeViewModel();
  vm->didSelectAccessoryOption(at(4));
  EXPECT_EQ(selectedOptions(*vm), std::vector<std::string>{"Translate"});
  EXPECT_EQ(vm->selectedCellType, AccessoryOptionsCellType::translate);
  EXPECT_EQ(vm->selectedCellViewmodel->getOptionTitle(), "Translate");

  vm->showCopyText = true;
  // The rebuild must follow the flag change; Translate stays selected although it moves from row 4
  // to row 5.
  vm->setupAccessoryOptionViewModels();
  EXPECT_EQ(optionTitles(*vm),
            (std::vector<std::string>{"Improve", "Write", "Copy text first", "Reply", "Continue",
                                      "Translate", "Spell check", "Paraphrase"}));
  EXPECT_EQ(selectedOptions(*vm), std::vector<std::string>{"Translate"});
  vm->didSelectAccessoryOption(at(2));
  EXPECT_EQ(selectedOptions(*vm), std::vector<std::string>{"Copy text first"});
  vm->showCopyText = false;
  // With Copy text first gone from the list, the selected kind no longer matches any cell, so none
  // is selected and seven items remain.
  vm->setupAccessoryOptionViewModels();
  EXPECT_TRUE(selectedOptions(*vm).empty());
  EXPECT_EQ(optionTitles(*vm).size(), 7u);
}

// A title beyond the seven option kinds has nothing to pair with and is dropped.
TEST_F(ListsTest, MoreTitlesThanOptionKindsMakeNoItems) {
  auto titles = accessoryOptionTitles();
  titles.push_back("Ninth");
  auto vm = makeViewModel(titles);
  EXPECT_EQ(optionTitles(*vm).size(), 7u);
}

// Option cells (section 0) at font size 12 are always 35 high. A title under 20 points is 40 wide,
// and one at 20 or more gets its width plus 10 on each side. Copy text first is sized by the last
// argument instead of its title.
TEST_F(ListsTest, OptionWidths) {
  const Boundary b = boundaryTitles(12);
  auto titles = accessoryOptionTitles();
  titles[0] = b.narrow;
  titles[1] = b.wide;
  auto vm = makeViewModel(titles);
  // narrow is under 20 points, so the fixed 40 applies instead of its width plus 20, which would
  // be under 40.
  EXPECT_EQ(vm->sizeForItem(at(0), 0, false), (CGSize{40, 35}));
  // A title keeps 10 points on either side.
  EXPECT_EQ(vm->sizeForItem(at(1), 0, false), (CGSize{b.wideWidth + 20, 35}));
  // "Reply" is measured at size 12 and padded by 20, the same rule as the wide title.
  EXPECT_DOUBLE_EQ(vm->sizeForItem(at(2), 0, false).width, widthOf("Reply", 12) + 20);
  vm->showCopyText = true;
  vm->setupAccessoryOptionViewModels();
  ASSERT_EQ(vm->viewModelsForAccessoryOptionCells[2]->getCellType(),
            AccessoryOptionsCellType::copyTextFirst);
  // Copy text first is 125 wide when the flag is true and collapses to width 0 when it is false.
  EXPECT_EQ(vm->sizeForItem(at(2), 0, true), (CGSize{125, 35}));
  EXPECT_EQ(vm->sizeForItem(at(2), 0, false), (CGSize{0, 35}));
  EXPECT_EQ(vm->sizeForItem(at(1), 0, false), vm->sizeForItem(at(1), 0, true))
      << "the flag is for the hint";
}

// Section 1 holds the write suggestions at font size 14: under 20 points a cell is 91 wide, and
// from 20 on it is the width plus 11. Section 2 holds the tones, and so does any other section, as
// section 7 shows. The tones use font size 10 with 104 and plus 24 in the compact list, and size
// 12 with 110 and plus 30 when all tones are shown.
TEST_F(ListsTest, SuggestionAndToneWidths) {
  auto vm = makeViewModel();
  const Boundary b14 = boundaryTitles(14), b10 = boundaryTitles(10), b12 = boundaryTitles(12);
  // The suggestion list is replaced directly; sizes follow whatever list is set.
  vm->viewModelsForWrite = {std::make_shared<WriteSuggestionCVCellViewModelImp>(b14.narrow, false),
                            std::make_shared<WriteSuggestionCVCellViewModelImp>(b14.wide, true)};
  EXPECT_EQ(vm->sizeForItem(at(0), 1, false), (CGSize{91, 35}));
  EXPECT_EQ(vm->sizeForItem(at(1), 1, false), (CGSize{b14.wideWidth + 11, 35}));

  struct Case {
    bool showAll;
    Boundary boundary;
    double narrowWidth, added;
  };
  // Each case gives the list state, the titles measured at that state's font size, the width for a
  // title under 20 points, and the padding added to one at or over it.
  const Case cases[] = {{false, b10, 104, 24}, {true, b12, 110, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showAll);
    vm->replyCollectionArray = {c.boundary.narrow, c.boundary.wide};
    vm->showAllReplyOptions = c.showAll;
    // Rebuilds the tone cells after the array and flag change, so the sizes read the new titles.
    vm->setupReplyViewModels();
    // The flag makes no difference to tone or suggestion widths; both values must give the same
    // size.
    for (bool flag : {false, true}) {
      EXPECT_EQ(vm->sizeForItem(at(0), 2, flag), (CGSize{c.narrowWidth, 35}));
      EXPECT_EQ(vm->sizeForItem(at(1), 2, flag), (CGSize{c.boundary.wideWidth + c.added, 35}));
      EXPECT_EQ(vm->sizeForItem(at(1), 7, flag), vm->sizeForItem(at(1), 2, flag))
          << "any other kind";
    }
  }
}

// Out-of-range rows change nothing and send no reply: row 7 of the seven options and of the
// compact tones. Sizes are 0 wide for row 3 of the three suggestions and for row -1. The selection
// calls log the bad row on standard error.
TEST_F(ListsTest, RowsOutsideTheListsAreIgnored) {
  auto vm = makeViewModel();
  auto options = std::make_shared<RecordingOptions>();
  vm->aiOptionsDelegate = options;
  // Captures standard error around the calls, so the message naming "row 7" can be checked.
  testing::internal::CaptureStderr();
  vm->didSelectAccessoryOption(at(7));
  vm->didSelectReplyOption(at(7), "x");
  EXPECT_EQ(vm->sizeForItem(at(3), 1, false).width, 0);
  EXPECT_EQ(vm->sizeForItem(NSIndexPath(-1, 0), 0, false).width, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("row 7"), std::string::npos) << err;
  // An empty selectedCellType shows the bad option row selected nothing.
  EXPECT_FALSE(vm->selectedCellType);
  EXPECT_EQ(toneTitles(*vm), kCompact);
  EXPECT_TRUE(options->replies.empty());
}

// Tapping View all (row 6) only expands the list: every tone title shows in array order, Default
// stays selected and no reply is requested.
TEST_F(ListsTest, ViewAllExpandsWithoutARequest) {
  auto vm = makeViewModel();
  auto options = std::make_shared<RecordingOptions>();
  vm->aiOptionsDelegate = options;
  vm->didSelectReplyOption(at(6), "hello");
  EXPECT_TRUE(vm->showAllReplyOptions);
  EXPECT_EQ(toneTitles(*vm), vm->replyCollectionArray);
  EXPECT_EQ(vm->viewModelsForReply.size(), 22u);
  EXPECT_EQ(vm->selectedReplyType, ReplyCollectionType::default_);
  EXPECT_TRUE(options->replies.empty());
}

// Picking a tone collapses the list, selects the tone and requests a reply with the text and the
// tone's raw value ("Normal" for Default). The compact list then reads Default, the picked tone,
// the other compact tones in order, then View all; e.g. Humorous moves from row 4 to row 1 and
// Formal to Friendly shift down by one.
TEST_F(ListsTest, ChoosingATone) {
  struct Case {
    std::string name;
    bool expandFirst;
    std::vector<std::string> pick;  // titles picked in turn
    std::vector<std::string> compact;
    std::string selected;
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {"Curious from the expanded list",
       true,
       {"Curious"},
       {"Default", "Curious", "Formal", "Informal", "Friendly", "Humorous", "View all"},
       "Curious",
       {"hello / Curious"}},
      {"Default keeps the order", true, {"Default"}, kCompact, "Default", {"hello / Normal"}},
      {"the second tone stays second", false, {"Formal"}, kCompact, "Formal", {"hello / Formal"}},
      {"a compact tone moves to second",
       false,
       {"Humorous"},
       {"Default", "Humorous", "Formal", "Informal", "Friendly", "Motivational", "View all"},
       "Humorous",
       {"hello / Humorous"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto vm = makeViewModel();
    auto options = std::make_shared<RecordingOptions>();
    vm->aiOptionsDelegate = options;
    if (c.expandFirst) vm->didSelectReplyOption(at(6), "hello");
    // The row is looked up before each pick, in the list as the previous pick left it, because
    // picking reorders the rows.
    for (const auto& title : c.pick) vm->didSelectReplyOption(at(rowOf(*vm, title)), "hello");
    EXPECT_FALSE(vm->showAllReplyOptions);
    EXPECT_EQ(toneTitles(*vm), c.compact);
    EXPECT_EQ(selectedTones(*vm), std::vector<std::string>{c.selected});
    EXPECT_EQ(options->replies, c.replies);
  }
}

// With no options delegate a pick still changes the tone and collapses the list, and the reorder
// is made in replyCollectionArray itself: Instructional is moved to index 1.
TEST_F(ListsTest, WithoutTheOptionsDelegateAToneStillChanges) {
  auto vm = makeViewModel();
  vm->didSelectReplyOption(at(6), "hello");
  vm->didSelectReplyOption(at(rowOf(*vm, "Instructional")), "hello");
  EXPECT_EQ(vm->selectedReplyType, ReplyCollectionType::instructional);
  EXPECT_FALSE(vm->showAllReplyOptions);
  EXPECT_EQ(vm->replyCollectionArray[1], "Instructional");
}

// Titles map to tones ignoring case, so "formal" is the Formal tone and is selected, and "View
// All" is ViewAll; both "NORMAL" and "Unknown" come out as default_. The titles keep their own
// case.
TEST_F(ListsTest, TitlesFindTheirToneWithoutRegardToCase) {
  auto vm = makeViewModel();
  vm->replyCollectionArray = {"formal", "NORMAL", "Unknown", "View All"};
  vm->showAllReplyOptions = true;
  vm->selectedReplyType = ReplyCollectionType::formal;
  vm->setupReplyViewModels();
  ASSERT_EQ(vm->viewModelsForReply.size(), 4u);
  EXPECT_EQ(vm->viewModelsForReply[0]->getCellType(), ReplyCollectionType::formal);
  EXPECT_TRUE(vm->viewModelsForReply[0]->getIsSelected());
  EXPECT_EQ(vm->viewModelsForReply[1]->getCellType(), ReplyCollectionType::default_);
  EXPECT_EQ(vm->viewModelsForReply[2]->getCellType(), ReplyCollectionType::default_);
  EXPECT_EQ(vm->viewModelsForReply[3]->getCellType(), ReplyCollectionType::ViewAll);
  EXPECT_EQ(vm->viewModelsForReply[0]->getTitle(), "formal") << "titles stay as they are";
}
