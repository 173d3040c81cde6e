/*
 * Finds the first free stem-N.ext in a folder by trying N from 1 upward until an exclusive create
 * succeeds.
 */
#include "apps/keyboard-host/NumberedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Enough for years of screenshots; a folder that has them all is full, not free.
constexpr int kMaxNumber = 100000;
}  // namespace

std::optional<NumberedFile> createNumberedFile(const std::filesystem::path& folder,
                                               const std::string& stem, const std::string& ext,
                                               mode_t mode, std::string& error) {
  // If shot-1.png and shot-2.png already exist, the third try opens shot-3.png. Each call starts
  // again from 1, so a gap left by a deleted file is filled first.
  for (int n = 1; n <= kMaxNumber; ++n) {
    auto path = folder / (stem + "-" + std::to_string(n) + ext);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return NumberedFile{std::move(path), fd};
    // Any failure other than the name existing, such as a missing folder or a permission error,
    // ends the search at once.
    if (errno != EEXIST) {
      error = path.string() + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
  error = "every name up to " + stem + "-" + std::to_string(kMaxNumber) + ext + " in " +
          folder.string() + " is taken";
  return std::nullopt;
}
