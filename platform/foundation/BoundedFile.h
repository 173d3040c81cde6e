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

// "4 MiB", "1 kB", "100 bytes": a bound as a person reads it.
std::string describeByteCount(std::size_t bytes);
