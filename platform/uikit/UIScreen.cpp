#include "platform/uikit/UIScreen.h"

KB_DEFINE_CLASS(UIScreen, NSObject, [](ClassInfo&) {})

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
  static auto screen = std::make_shared<UIScreen>();
  return screen;
}
