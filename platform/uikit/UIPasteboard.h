#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/runtime/NSObject.h"

// The general pasteboard. Its text lives in a backend: memory by default, the system clipboard
// when the host plugs one in. Absent text and empty text stay distinct.
class UIPasteboard : public NSObject {
  KB_DECLARE_CLASS(UIPasteboard)

 public:
  class Backend {
   public:
    virtual ~Backend() = default;
    virtual std::optional<std::string> readString() = 0;
    virtual void writeString(const std::optional<std::string>& text) = 0;
  };

  UIPasteboard();
  static std::shared_ptr<UIPasteboard> generalPasteboard();

  std::optional<std::string> string() const;
  // None clears the pasteboard.
  void setString(const std::optional<std::string>& text);
  bool hasStrings() const { return string().has_value(); }
  // Grows with every change made through this object.
  long changeCount() const;

  // Null goes back to the in-memory backend.
  void setBackend(std::shared_ptr<Backend> backend);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Backend> backend_;
  long changeCount_ = 0;
};
