/*
 * Describes the device as the host reports it, defaulting to a phone. The setters let the host
 * replace the name, model, system version and idiom, and each getter returns the stored value. The
 * system name has no setter, and the localized model is always the same string as the model.
 * Because currentDevice returns one shared object, a setter changes what every caller sees.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/runtime/NSObject.h"

enum class UIUserInterfaceIdiom { unspecified = -1, phone = 0, pad = 1 };

// The device the keyboard runs on; the host may describe another one.
class UIDevice : public NSObject {
  KB_DECLARE_CLASS(UIDevice)

 public:
  UIDevice() = default;
  static std::shared_ptr<UIDevice> currentDevice();

  const std::string& name() const { return name_; }
  const std::string& model() const { return model_; }
  const std::string& localizedModel() const { return model_; }
  const std::string& systemName() const { return systemName_; }
  const std::string& systemVersion() const { return systemVersion_; }
  UIUserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }

  void setName(std::string name) { name_ = std::move(name); }
  void setModel(std::string model) { model_ = std::move(model); }
  void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
  void setUserInterfaceIdiom(UIUserInterfaceIdiom idiom) { idiom_ = idiom; }

 private:
  std::string name_ = "iPhone";
  std::string model_ = "iPhone";
  std::string systemName_ = "iOS";
  std::string systemVersion_ = "17.0";
  UIUserInterfaceIdiom idiom_ = UIUserInterfaceIdiom::phone;
};
