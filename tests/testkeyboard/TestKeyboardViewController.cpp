/*
 * Drives the test keyboard. loadView makes the TestKeyboardView, and viewDidLoad copies its
 * subviews into the outlets, makes the controller the emoji view's delegate and the data source
 * and delegate of the accessory bar and the picker, then builds the key rows. Keys are rebuilt by
 * buildRows whenever the layout, shift or caps lock state changes; each key's tag carries its
 * KeyType raw value, which keyPressed reads back to decide what goes to the text document proxy.
 * Two repeating timers hold the controller only weakly: answer_ streams the answer into its label,
 * and repeat_ deletes while the delete key is held. The destructor invalidates answer_ and stops
 * repeat_. showPanel and showEmoji choose which of the keys, the emoji view and the panel is
 * shown.
 */
#include "tests/testkeyboard/TestKeyboardViewController.h"

#include <cctype>

#include "keyboard/KeyboardTables.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "tests/testkeyboard/TestKeyboardView.h"

// These names are the strings passed to addTarget in buildRows and viewDidLoad, so renaming a
// selector means changing both places.
KB_DEFINE_CLASS(TestKeyboardViewController, UIInputViewController, [](ClassInfo& c) {
  c.selector("keyPressed:", &TestKeyboardViewController::keyPressed);
  c.selector("deleteHeld:", &TestKeyboardViewController::deleteHeld);
  registerOutlets(c);
  c.selector("closeTapped:", &TestKeyboardViewController::closeTapped);
})

namespace {
// While the delete key is held, one character is deleted every 0.1 s.
constexpr TimeInterval kDeleteRepeat = 0.1;
// One answer word every 0.3 s: the four words are complete after about 1.2 s, and the fifth tick
// invalidates the timer.
constexpr TimeInterval kAnswerWordInterval = 0.3;
constexpr const char* kCellIdentifier = "OptionCell";
// The tag is how a reused cell's label is found again inside its content view.
constexpr long kCellLabelTag = 1;

std::string upper(std::string s) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}
}  // namespace

TestKeyboardViewController::~TestKeyboardViewController() {
  // The destructor invalidates answer_ and stops repeat_, so neither keeps ticking for this
  // controller once it is destroyed.
  stopRepeat();
  if (answer_) answer_->invalidate();
}

const std::vector<std::string>& TestKeyboardViewController::options() {
  // Both lists are built once, on the first call; an item's index in the bar is its index here.
  static const std::vector<std::string> list{"Improve",   "Write",       "Reply",     "Continue",
                                             "Translate", "Spell check", "Paraphrase"};
  return list;
}

const std::vector<std::string>& TestKeyboardViewController::languages() {
  // A picker row's index is its index here, so row 0 is "Auto Detect".
  static const std::vector<std::string> list{
      "Auto Detect", "Arabic",  "Chinese", "Danish",  "Dutch",   "English",  "Finnish",
      "French",      "German",  "Greek",   "Hindi",   "Italian", "Japanese", "Korean",
      "Polish",      "Russian", "Spanish", "Swedish", "Turkish", "Ukrainian"};
  return list;
}

void TestKeyboardViewController::loadView() {
  // root_ is a strong, typed pointer used for TestKeyboardView's accessors; the outlets are only
  // locked, as status() and the answer timer show.
  root_ = std::make_shared<TestKeyboardView>();
  root_->setBackgroundColor(UIColor::colorWithWhite(0.82));
  setView(root_);
}

void TestKeyboardViewController::viewDidLoad() {
  UIInputViewController::viewDidLoad();
  // The accessors build the subviews on first use, so the outlets are filled before any layout.
  keyboardView_ = root_->keysView();
  emojiView_ = root_->emojiView();
  lblLastKey_ = root_->statusLabel();
  accessoryCollectionView_ = root_->accessoryBar();
  panelView_ = root_->panel();
  languagePicker_ = root_->picker();
  lblAnswer_ = root_->answerLabel();
  btnClose_ = root_->closeButton();
  auto self = sharedAs<TestKeyboardViewController>();
  root_->emojiView()->setDelegate(self);
  // The cell class is registered under kCellIdentifier before the bar's cells are dequeued with
  // it.
  root_->accessoryBar()->registerClass(UICollectionViewCell::staticClassInfo(), kCellIdentifier);
  root_->accessoryBar()->setDataSource(self);
  root_->accessoryBar()->setDelegate(self);
  root_->picker()->setDataSource(self);
  root_->picker()->setDelegate(self);
  // Reloading after the data source is set gives the picker its 20 rows.
  root_->picker()->reloadAllComponents();
  root_->closeButton()->addTarget(self, "closeTapped:", UIControlEventTouchUpInside);
  // Keys are built last, once root_ and the targets are in place.
  buildRows();
}

void TestKeyboardViewController::status(const std::string& text) {
  // Nothing happens when the status label is gone.
  if (auto label = lblLastKey_.lock()) label->setText(text);
}

void TestKeyboardViewController::showPanel(bool shown) {
  root_->panel()->setHidden(!shown);
  root_->keysView()->setHidden(shown);
  // The emoji view is hidden both ways, so closing the panel returns to the keys, not to the emoji
  // view.
  root_->emojiView()->setHidden(true);
}

long TestKeyboardViewController::collectionViewNumberOfItemsInSection(UICollectionView&, long) {
  return static_cast<long>(options().size());
}

std::shared_ptr<UICollectionViewCell>
TestKeyboardViewController::collectionViewCellForItemAtIndexPath(UICollectionView& collectionView,
                                                                 const NSIndexPath& indexPath) {
  // A reused cell keeps the label it got earlier; the label is made, styled and pinned only when
  // the tag finds none.
  auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
  auto label = std::dynamic_pointer_cast<UILabel>(cell->contentView()->viewWithTag(kCellLabelTag));
  if (!label) {
    label = std::make_shared<UILabel>();
    label->setTag(kCellLabelTag);
    label->setFont(UIFont::systemFontOfSize(14));
    label->setTextAlignment(NSTextAlignment::center);
    auto content = cell->contentView();
    content->addSubview(label);
    content->setBackgroundColor(UIColor::whiteColor());
    content->layer()->setCornerRadius(8);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The label is pinned to all four edges of the content view, so it fills the rounded white
    // item.
    NSLayoutConstraint::activateConstraints({
        label->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
        label->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
        label->topAnchor().constraintEqualToAnchor(content->topAnchor()),
        label->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor()),
    });
  }
  // The item index indexes options() directly: the bar has 7 items.
  label->setText(options()[static_cast<std::size_t>(indexPath.item())]);
  return cell;
}

void TestKeyboardViewController::collectionViewDidSelectItemAtIndexPath(
    UICollectionView&, const NSIndexPath& indexPath) {
  status("option " + options()[static_cast<std::size_t>(indexPath.item())]);
  showPanel(true);
  // The answer comes word by word, like a streamed one.
  if (answer_) answer_->invalidate();
  // A new choice stops any answer still streaming and clears the label before the new timer
  // starts.
  if (auto label = lblAnswer_.lock()) label->setText("");
  std::weak_ptr<TestKeyboardViewController> weak = sharedAs<TestKeyboardViewController>();
  // The word count lives on the heap so the timer's closure can advance it from one tick to the
  // next.
  auto words = std::make_shared<std::size_t>(0);
  answer_ =
      NSTimer::scheduledTimerWithTimeInterval(kAnswerWordInterval, true, [weak, words](NSTimer& t) {
        static const char* const kWords[] = {"This", "is", "the", "answer"};
        auto self = weak.lock();
        auto label = self ? self->lblAnswer_.lock() : nullptr;
        // The timer stops when the controller or the label is gone, or after the fourth word:
        // ticks 1 to 4 write "This", "This is", "This is the", "This is the answer", and tick 5
        // invalidates it.
        if (!label || *words >= std::size(kWords)) {
          t.invalidate();
          return;
        }
        std::string text = label->text().value_or("");
        // The first word goes in without a leading space.
        label->setText(text.empty() ? kWords[*words] : text + " " + kWords[*words]);
        ++*words;
      });
}

void TestKeyboardViewController::closeTapped(const NSObjectPtr&) {
  // Closing the panel brings the keys back.
  showPanel(false);
  status("closed");
}

long TestKeyboardViewController::numberOfComponentsInPickerView(UIPickerView&) {
  return 1;
}

long TestKeyboardViewController::pickerViewNumberOfRowsInComponent(UIPickerView&, long) {
  return static_cast<long>(languages().size());
}

std::optional<std::string> TestKeyboardViewController::pickerViewTitleForRow(UIPickerView&,
                                                                             long row, long) {
  // Out-of-range rows get no title instead of an index past the list.
  if (row < 0 || row >= static_cast<long>(languages().size())) return std::nullopt;
  return languages()[static_cast<std::size_t>(row)];
}

void TestKeyboardViewController::pickerViewDidSelectRow(UIPickerView&, long row, long) {
  // Uses the same title lookup, so selecting row 0 shows "picked Auto Detect"; a row without a
  // title changes nothing.
  if (auto title = pickerViewTitleForRow(*root_->picker(), row, 0)) status("picked " + *title);
}

void TestKeyboardViewController::buildRows() {
  auto self = sharedAs<NSObject>();
  // Each rebuild makes new buttons, and setRows replaces the old ones with them.
  std::vector<std::vector<UIButtonPtr>> rows;
  // keysForState gives rows of key names for the current layout; KeyType::fromTitle classifies
  // each name.
  for (const auto& names : keysForState(layout_)) {
    std::vector<UIButtonPtr> row;
    for (const auto& name : names) {
      KeyType kind = KeyType::fromTitle(name);
      auto key = UIButton::buttonWithType(UIButtonType::system);
      // keyPressed reads this tag back to learn the key's kind.
      key->setTag(kind.rawValue());
      key->setBackgroundColor(UIColor::whiteColor());
      key->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
      key->setTintColor(UIColor::blackColor());
      key->layer()->setCornerRadius(4);
      switch (kind) {
        case KeyType::character:
          // With shift on, the title is upper-cased, and keyPressed inserts the title, so the case
          // of the inserted text comes from here.
          key->setTitle(shift_ ? upper(name) : name, UIControlStateNormal);
          key->titleLabel()->setFont(UIFont::systemFontOfSize(22));
          break;
        case KeyType::shift:
          // With caps lock on, the shift key is tagged as capsLock, so its next tap reaches the
          // capsLock case in keyPressed.
          if (capsLock_) key->setTag(KeyType(KeyType::capsLock).rawValue());
          key->setTitle("", UIControlStateNormal);
          key->setImage(UIImage::systemImageNamed(shift_ ? "shift.fill" : "shift"),
                        UIControlStateNormal);
          // Darker gray marks caps lock.
          key->setBackgroundColor(capsLock_ ? UIColor::grayColor() : UIColor::lightGrayColor());
          break;
        case KeyType::delete_:
        case KeyType::selectKeyboard:
          key->setTitle("", UIControlStateNormal);
          key->setImage(
              UIImage::systemImageNamed(kind == KeyType::delete_ ? "delete.left" : "globe"),
              UIControlStateNormal);
          key->setBackgroundColor(UIColor::lightGrayColor());
          break;
        case KeyType::emoji:
          key->setImage(UIImage::imageNamed("emoji-icon"), UIControlStateNormal);
          key->setBackgroundColor(UIColor::lightGrayColor());
          break;
        default:
          key->setTitle(name, UIControlStateNormal);
          key->titleLabel()->setFont(UIFont::systemFontOfSize(15));
          break;
      }
      // The globe key is hidden when no input mode switch key is needed, and hidden keys take no
      // width in layout.
      if (kind == KeyType::selectKeyboard) key->setHidden(!needsInputModeSwitchKey());
      // Keys act on touch-down, not on release.
      key->addTarget(self, "keyPressed:", UIControlEventTouchDown);
      if (kind == KeyType::delete_) {
        auto press = std::make_shared<UILongPressGestureRecognizer>();
        // The long press does not cancel the key's touches, so the touch-down still deletes one
        // character before any repeat starts.
        press->setCancelsTouchesInView(false);
        press->addTarget(self, "deleteHeld:");
        key->addGestureRecognizer(press);
      }
      row.push_back(key);
    }
    rows.push_back(std::move(row));
  }
  root_->setRows(std::move(rows));
}

void TestKeyboardViewController::keyPressed(const NSObjectPtr& sender) {
  auto key = std::dynamic_pointer_cast<UIButton>(sender);
  if (!key) return;
  // A tag that matches no KeyType is ignored.
  auto kind = KeyType::fromRawValue(static_cast<int>(key->tag()));
  if (!kind) return;
  auto proxy = textDocumentProxy();
  // The status shows the key's case name unless a character key replaces it with its title.
  std::string shown(kind->caseName());
  switch (*kind) {
    case KeyType::character: {
      std::string title = key->titleForState(UIControlStateNormal).value_or("");
      shown = title;
      if (proxy) proxy->insertText(title);
      // Shift lasts for one character unless caps lock is on; the rebuild brings back lowercase
      // titles.
      if (shift_ && !capsLock_) {
        shift_ = false;
        buildRows();
      }
      break;
    }
    case KeyType::shift:
      // First shift tap: shift_ = true. Second: capsLock_ = true, and the key is retagged as
      // capsLock. Third: the capsLock case clears both.
      if (shift_) {
        capsLock_ = true;
      } else {
        shift_ = true;
      }
      buildRows();
      break;
    case KeyType::capsLock:
      shift_ = capsLock_ = false;
      buildRows();
      break;
    case KeyType::delete_:
      if (proxy) proxy->deleteBackward();
      break;
    case KeyType::numeric:
      // Changing the layout keeps the shift and caps lock state; only the rows are rebuilt.
      layout_ = KeyboardState::numeric;
      buildRows();
      break;
    case KeyType::symbols:
      layout_ = KeyboardState::symbols;
      buildRows();
      break;
    case KeyType::letters:
      layout_ = KeyboardState::letters;
      buildRows();
      break;
    case KeyType::emoji:
      showEmoji(true);
      break;
    case KeyType::selectKeyboard:
      advanceToNextInputMode();
      break;
    case KeyType::space:
      if (proxy) proxy->insertText(" ");
      break;
    case KeyType::return_:
      if (proxy) proxy->insertText("\n");
      break;
  }
  status(shown);
}

void TestKeyboardViewController::deleteHeld(const NSObjectPtr& sender) {
  auto press = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
  if (!press) return;
  // began starts a new repeating timer after stopping any old one; changed keeps it running; any
  // other state stops it.
  if (press->state() == UIGestureRecognizerState::began) {
    stopRepeat();
    std::weak_ptr<TestKeyboardViewController> weak = sharedAs<TestKeyboardViewController>();
    // The first repeated deletion comes 0.1 s after began; the timer stops itself once the
    // controller is gone.
    repeat_ = NSTimer::scheduledTimerWithTimeInterval(kDeleteRepeat, true, [weak](NSTimer& t) {
      auto self = weak.lock();
      if (!self) {
        t.invalidate();
        return;
      }
      if (auto proxy = self->textDocumentProxy()) proxy->deleteBackward();
    });
  } else if (press->state() != UIGestureRecognizerState::changed) {
    stopRepeat();
  }
}

void TestKeyboardViewController::stopRepeat() {
  if (repeat_) repeat_->invalidate();
  // Dropping the pointer means the next began and the destructor find no old timer.
  repeat_.reset();
}

void TestKeyboardViewController::showEmoji(bool shown) {
  root_->emojiView()->setHidden(!shown);
  root_->keysView()->setHidden(shown);
  // The emoji view and the keys take each other's place, and the panel is hidden either way.
  root_->panel()->setHidden(true);
}

void TestKeyboardViewController::emojiChosen(const std::string& emoji) {
  if (auto proxy = textDocumentProxy()) proxy->insertText(emoji);
  status(emoji);
}

void TestKeyboardViewController::hideEmojiView() {
  // Hiding the emoji view brings the keys back.
  showEmoji(false);
}

void TestKeyboardViewController::emojiDeleteBackward() {
  // Deletion from the emoji view goes straight to the proxy.
  if (auto proxy = textDocumentProxy()) proxy->deleteBackward();
}
