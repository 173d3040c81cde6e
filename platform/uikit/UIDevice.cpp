/*
 * Hands out one device object, made on first use and shared.
 */
#include "platform/uikit/UIDevice.h"

KB_DEFINE_CLASS(UIDevice, NSObject, [](ClassInfo&) {})

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
  static auto device = std::make_shared<UIDevice>();
  return device;
}
