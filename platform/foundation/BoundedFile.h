#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// Reads a whole file that is meant to be small (a script, Info, a resource table), never more
// than `maxBytes`: a device or a pipe that reads without end stops at the bound. None, with
// `error` saying why (it cannot be opened, is a directory, is larger than the bound), otherwise.
std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::string& error);

// The same for a file that must be a regular file (a resource): it is opened without waiting,
// so a FIFO in its place is refused at once instead of holding the process at open, and a
// device, socket or directory is refused before anything is read.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::string& error);

// "4 MiB", "1 kB", "100 bytes": a bound as a person reads it.
std::string describeByteCount(std::size_t bytes);
