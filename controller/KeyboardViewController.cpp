/*
 * Builds and drives the keyboard's interface from the system's view-controller callbacks.
 * viewDidLoad keeps the text-document proxy, adds a bottom-left next-keyboard button, then loads
 * the KeyboardView from its nib, pins it to the root view and makes the controller its view
 * model's delegates. Appearance and size transitions record the keyboard's width in
 * KeyboardUtilities before rebuilding the rows, and text changes recolour the button and turn
 * shift on in an empty document. The accessors and handlers that need the button or keyboard view
 * stop with programmingError when called before viewDidLoad. openContainingApp tries the extension
 * context first and falls back to the responder chain.
 */
#include "controller/KeyboardViewController.h"

#include <iostream>

#include "keyboard/KeyboardTables.h"
#include "keyboard/KeyboardUtilities.h"
#include "keyboard/KeyboardViewModelImp.h"
#include "keyboard/SharedDefaultsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/URL.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UINib.h"
#include "views/KeyboardView.h"

// The class is registered with its outlets, which registerOutlets adds to the class information.
KB_DEFINE_CLASS(KeyboardViewController, UIInputViewController,
                [](ClassInfo& c) { registerOutlets(c); })

KeyboardViewController::KeyboardViewController() : apiManager(ApiManager::shared()) {}

// The cast is only sound while the object is owned by a shared_ptr and really is a
// KeyboardViewController.
std::shared_ptr<KeyboardViewController> KeyboardViewController::self() {
  return std::static_pointer_cast<KeyboardViewController>(shared_from_this());
}

// keyboardView is set by setupKeyboardView; before that, any caller stops with a programming
// error.
KeyboardView& KeyboardViewController::requiredKeyboardView() const {
  if (!keyboardView) programmingError("KeyboardViewController: keyboardView is not loaded");
  return *keyboardView;
}

// proxy is only set in viewDidLoad, so this fails for any call made earlier.
UITextDocumentProxy& KeyboardViewController::requiredProxy() const {
  if (!proxy) programmingError("KeyboardViewController: proxy is missing");
  return *proxy;
}

// Clears the pointers that loading sets and takes the shared ApiManager again before the base
// initialisation runs.
void KeyboardViewController::initWithNibName(const std::optional<std::string>& nibName,
                                             const Bundle* bundle) {
  nextKeyboardButton = nullptr;
  keyboardView = nullptr;
  proxy = nullptr;
  apiManager = ApiManager::shared();
  UIInputViewController::initWithNibName(nibName, bundle);
}

// The coder is ignored: this does the same reset and then initialises the base with no nib and no
// bundle.
void KeyboardViewController::initWithCoder(const NSObjectPtr& coder) {
  (void)coder;
  nextKeyboardButton = nullptr;
  keyboardView = nullptr;
  proxy = nullptr;
  apiManager = ApiManager::shared();
  UIInputViewController::initWithNibName(std::nullopt, nullptr);
}

void KeyboardViewController::viewDidLoad() {
  UIInputViewController::viewDidLoad();

  proxy = textDocumentProxy();
  if (!proxy) programmingError("KeyboardViewController: the system gave no text-document proxy");
  UIViewPtr root = view();
  if (!root) programmingError("KeyboardViewController: the controller has no view");

  // Without the asset the view keeps no background colour.
  if (auto background = UIColor::colorNamed("main-bg-color")) root->setBackgroundColor(background);

  // The full-access state is written to the shared defaults on each load.
  SharedDefaultsManager::shared().setHasFullAccess(hasFullAccess());

  nextKeyboardButton = UIButton::buttonWithType(UIButtonType::system);
  // Title for 'Next Keyboard' button.
  nextKeyboardButton->setTitle(Bundle::main().localizedStringForKey("Next Keyboard"),
                               UIControlStateNormal);
  // The button is sized to its title, and its autoresizing mask is turned off so that the two
  // anchor constraints below alone place it.
  nextKeyboardButton->sizeToFit();
  nextKeyboardButton->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Every touch event on the button goes to the controller's input-mode-list selector.
  nextKeyboardButton->addTarget(
      shared_from_this(), "handleInputModeListFromView:withEvent:", UIControlEventAllTouchEvents);
  root->addSubview(nextKeyboardButton);
  nextKeyboardButton->leftAnchor().constraintEqualToAnchor(root->leftAnchor())->setActive(true);
  nextKeyboardButton->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor())->setActive(true);

  // The keyboard view is added after the button, so it lies above it in the root's subviews.
  setupKeyboardView();
}

void KeyboardViewController::setupKeyboardView() {
  // The controller is the nib's owner; only the first top-level object is used.
  auto objects = UINib::nibWithNibName("KeyboardView")->instantiateWithOwner(shared_from_this());
  keyboardView =
      objects.empty() ? nullptr : std::dynamic_pointer_cast<KeyboardView>(objects.front());
  if (!keyboardView) {
    programmingError(
        "KeyboardViewController: the first top-level object of the nib \"KeyboardView\" is not "
        "a KeyboardView");
  }
  // Turned off so the four edge constraints at the end decide the view's frame.
  keyboardView->setTranslatesAutoresizingMaskIntoConstraints(false);

  // The globe key is shown exactly when the system asks for a keyboard-switch key.
  keyboardView->viewModel = std::make_shared<KeyboardViewModelImp>(
      lettersKeys(), accessoryOptionTitles(), accessoryOptionIcons(),
      std::weak_ptr<KeyboardViewDelegate>(), !needsInputModeSwitchKey());

  // Shift is still off: these provisional rows are lower case until the first appearance.
  keyboardView->setupKeyboard();

  // Delegates are set only after setupKeyboard, and shift is turned on only then, so the rows
  // built just before stay lower case until viewDidAppear rebuilds them.
  auto me = self();
  if (auto& viewModel = keyboardView->viewModel) {
    viewModel->delegate = me;
    viewModel->aiOptionsDelegate = me;
    viewModel->isShiftKeyEnabled = true;
  }
  // The emoji panel starts hidden.
  keyboardView->emojiView->setHidden(true);

  UIViewPtr root = view();
  root->addSubview(keyboardView);
  NSLayoutConstraint::activateConstraints({
      keyboardView->topAnchor().constraintEqualToAnchor(root->topAnchor()),
      keyboardView->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
      keyboardView->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
      keyboardView->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
  });
}

void KeyboardViewController::viewWillAppear(bool animated) {
  UIInputViewController::viewWillAppear(animated);
  if (!nextKeyboardButton)
    programmingError("KeyboardViewController: nextKeyboardButton is missing");
  // The button is hidden on every appearance.
  nextKeyboardButton->setHidden(true);
}

void KeyboardViewController::viewDidAppear(bool animated) {
  UIInputViewController::viewDidAppear(animated);
  KeyboardView& keyboard = requiredKeyboardView();
  // The width is only known once the view has appeared, and it is stored before setupKeyboard so
  // the rows are built for it.
  KeyboardUtilities::shared().screenWidth = keyboard.frame().size.width;
  keyboard.setupKeyboard();
}

// keyboardView is null until setupKeyboardView has run, hence the check rather than
// requiredKeyboardView.
void KeyboardViewController::viewWillLayoutSubviews() {
  UIInputViewController::viewWillLayoutSubviews();
  // A panel opened or closed: the height is asked for before the rows are laid out in it.
  if (keyboardView) keyboardView->updateKeyboardHeight();
}

// Only forwards to the base class.
void KeyboardViewController::updateViewConstraints() {
  UIInputViewController::updateViewConstraints();
}

void KeyboardViewController::viewWillTransitionToSize(
    const CGSize& size, const std::shared_ptr<UIViewControllerTransitionCoordinator>& coordinator) {
  UIInputViewController::viewWillTransitionToSize(size, coordinator);
  // Without a coordinator the keyboard is not rebuilt for the new size.
  if (!coordinator) return;
  // The block keeps the controller until it has run.
  auto me = self();
  coordinator->animateAlongsideTransition(
      [me](const UIViewControllerTransitionCoordinatorContext&) {
        // The same height update and row rebuild as on appearance, run during the transition's
        // animation; the completion block is empty.
        me->viewWillLayoutSubviews();
        KeyboardView& keyboard = me->requiredKeyboardView();
        KeyboardUtilities::shared().screenWidth = keyboard.frame().size.width;
        keyboard.setupKeyboard();
      },
      {});
}

void KeyboardViewController::textWillChange(const std::shared_ptr<UITextDocumentProxy>& textInput) {
  (void)textInput;
  // The host's own change: the space before the cursor is no longer the period's.
  periodSpaceBeforeCursor_ = false;
}

void KeyboardViewController::textDidChange(const std::shared_ptr<UITextDocumentProxy>& textInput) {
  (void)textInput;
  // The proxy the system gives now, which need not be the one kept at load.
  auto current = textDocumentProxy();
  // The title is white only when a proxy exists, reports an appearance and that appearance is
  // dark; otherwise it is black.
  const bool dark = current && current->respondsToKeyboardAppearance() &&
                    current->keyboardAppearance() == UIKeyboardAppearance::Dark;
  if (!nextKeyboardButton)
    programmingError("KeyboardViewController: nextKeyboardButton is missing");
  nextKeyboardButton->setTitleColor(dark ? UIColor::whiteColor() : UIColor::blackColor(),
                                    UIControlStateNormal);

  std::optional<std::string> before =
      current ? current->documentContextBeforeInput() : std::nullopt;
  std::optional<std::string> after = current ? current->documentContextAfterInput() : std::nullopt;
  // Shift turns on when neither side has text: before "" and after absent enables it, before "a"
  // leaves shift as it is; a missing proxy gives both absent and also enables it.
  if ((!before || before->empty()) && (!after || after->empty())) enableShift();
}

void KeyboardViewController::enableShift() {
  KeyboardView& keyboard = requiredKeyboardView();
  if (keyboard.viewModel) keyboard.viewModel->isShiftKeyEnabled = true;
  // The rows are redrawn so the changed shift state shows.
  keyboard.updateKeyRows();
}

void KeyboardViewController::openContainingApp() {
  // An unparsable URL is only reported on standard output.
  auto url = URL::URLWithString(kContainingAppURL);
  if (!url) {
    std::cout << "Invalid URL" << std::endl;
    return;
  }
  if (auto context = extensionContext()) {
    std::weak_ptr<KeyboardViewController> weakSelf = self();
    // The completion holds the controller weakly, so it does not keep it alive; if opening fails
    // and the controller is gone, nothing else is tried.
    context->openURL(*url, [weakSelf, url = *url](bool success) {
      if (success) return;
      if (auto controller = weakSelf.lock()) controller->openThroughResponderChain(url);
    });
    return;
  }
  // Without an extension context, the responder chain is used at once.
  openThroughResponderChain(*url);
}

void KeyboardViewController::openThroughResponderChain(const URL& url) {
  // Walks up the responders to the first UIApplication; if none is found, nothing is opened.
  for (auto responder = nextResponder(); responder; responder = responder->nextResponder()) {
    if (auto application = std::dynamic_pointer_cast<UIApplication>(responder)) {
      application->openURL(url);
      return;
    }
  }
}

void KeyboardViewController::selectNextKeyboard() {
  advanceToNextInputMode();
}
