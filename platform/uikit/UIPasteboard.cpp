/*
 * Keeps the pasteboard's text behind a replaceable backend, with a mutex guarding the backend
 * pointer and the change counter. Reads and writes copy the backend pointer under the lock and
 * then call the backend outside it, so backend work never runs while the lock is held. setString
 * also bumps the counter inside that same locked step.
 */
#include "platform/uikit/UIPasteboard.h"

KB_DEFINE_CLASS(UIPasteboard, NSObject, [](ClassInfo&) {})

namespace {
// Default backend: it returns whatever optional string was written last, so absent text and empty
// text stay apart.
class MemoryBackend final : public UIPasteboard::Backend {
 public:
  std::optional<std::string> readString() override { return text_; }
  void writeString(const std::optional<std::string>& text) override { text_ = text; }

 private:
  std::optional<std::string> text_;
};
}  // namespace

UIPasteboard::UIPasteboard() : backend_(std::make_shared<MemoryBackend>()) {}

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
  static auto pasteboard = std::make_shared<UIPasteboard>();
  return pasteboard;
}

std::optional<std::string> UIPasteboard::string() const {
  std::shared_ptr<Backend> backend;
  {
    std::lock_guard lock(mutex_);
    // The local copy keeps this backend alive even if setBackend swaps it out before readString
    // runs.
    backend = backend_;
  }
  return backend->readString();
}

void UIPasteboard::setString(const std::optional<std::string>& text) {
  std::shared_ptr<Backend> backend;
  {
    std::lock_guard lock(mutex_);
    backend = backend_;
    ++changeCount_;
  }
  backend->writeString(text);
}

long UIPasteboard::changeCount() const {
  std::lock_guard lock(mutex_);
  return changeCount_;
}

void UIPasteboard::setBackend(std::shared_ptr<Backend> backend) {
  std::lock_guard lock(mutex_);
  backend_ = backend ? std::move(backend) : std::make_shared<MemoryBackend>();
}
