/*
 * Reads a whole file into a string but never more than a byte bound, and describes that bound in
 * words for error text. Both public readers use one helper, which differs only in whether the file
 * must be regular. In that case it opens without blocking and refuses anything but a regular file
 * after fstat. Each failure returns none and leaves the reason in `error`.
 */
#include "platform/foundation/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Uses the largest unit that divides the count exactly: 1048576 gives "1 MiB" and 2048 gives "2
// KiB", but 1536 gives "1536 bytes" and 0 gives "0 bytes".
std::string describeByteCount(std::size_t bytes) {
  if (bytes >= (std::size_t(1) << 20) && bytes % (std::size_t(1) << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

namespace {

const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

std::optional<std::string> readBounded(const std::filesystem::path& path, std::size_t maxBytes,
                                       bool regularOnly, std::string& error) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : 0);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  // Closes the descriptor on every return below, whether the read succeeds or fails.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "it is a directory";
    return std::nullopt;
  }
  if (regularOnly && !S_ISREG(st.st_mode)) {
    error = std::string("it is not a regular file (") + kindOf(st.st_mode) + ")";
    return std::nullopt;
  }
  const std::string tooLarge = "it is larger than " + describeByteCount(maxBytes);
  // A regular file's size is checked before reading, so an oversized one is refused without being
  // read. Other kinds report no useful size and are held to the bound only by the loop.
  if (S_ISREG(st.st_mode) && std::uintmax_t(st.st_size) > maxBytes) {
    error = tooLarge;
    return std::nullopt;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    // A regular file that grows while it is read is held to the bound as well.
    if (text.size() + std::size_t(n) > maxBytes) {
      error = tooLarge;
      return std::nullopt;
    }
    text.append(buffer, std::size_t(n));
  }
  return text;
}

}  // namespace

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::string& error) {
  return readBounded(path, maxBytes, false, error);
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::string& error) {
  return readBounded(path, maxBytes, true, error);
}
