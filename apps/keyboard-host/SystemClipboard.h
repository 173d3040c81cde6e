#pragma once

#include <optional>
#include <string>

#include "platform/uikit/UIPasteboard.h"

// The general pasteboard's text kept on the system clipboard (SDL's, so the X11 clipboard under
// X). The system has no "absent" text: an empty clipboard reads as absent, unless the empty text
// was written here and nobody has replaced it since. Main thread only, with SDL's video up.
class SystemClipboard final : public UIPasteboard::Backend {
 public:
  std::optional<std::string> readString() override;
  void writeString(const std::optional<std::string>& text) override;

 private:
  bool wroteEmpty_ = false;
};
