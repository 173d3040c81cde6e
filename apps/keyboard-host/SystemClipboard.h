#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/uikit/UIPasteboard.h"

// The general pasteboard's text kept on the system clipboard (SDL's, so the X11 clipboard under
// X). The system has no "absent" text: an empty clipboard reads as absent, unless the empty text
// was written here and nobody has replaced it since. Main thread only, with SDL's video up.
//
// Under X another program's text is read here, on a connection of its own, rather than by SDL,
// which gives nothing for a text handed over in parts (the INCR protocol programs use for large
// selections). A text is read up to a bound, with a limit on how long the program holding it may
// take; one that cannot be read is absent, and the reason is kept for the host to show.
class SystemClipboard final : public UIPasteboard::Backend {
 public:
  static constexpr std::size_t kDefaultMaxBytes = std::size_t(1) << 20;
  static constexpr std::chrono::milliseconds kDefaultPatience{2000};

  explicit SystemClipboard(std::size_t maxBytes = kDefaultMaxBytes,
                           std::chrono::milliseconds patience = kDefaultPatience);
  ~SystemClipboard() override;
  SystemClipboard(const SystemClipboard&) = delete;
  SystemClipboard& operator=(const SystemClipboard&) = delete;

  std::optional<std::string> readString() override;
  void writeString(const std::optional<std::string>& text) override;

  // Why the last text could not be read, once; empty when there is nothing new to say.
  std::string takeProblem();

 private:
  struct X11;
  // The connection of its own to the X server; false when SDL is not on X.
  bool connect();
  std::optional<std::string> readOwnText();
  void report(std::string problem);

  std::size_t maxBytes_;
  std::chrono::milliseconds patience_;
  bool wroteEmpty_ = false;
  X11* x11_ = nullptr;
  std::string problem_;
};
