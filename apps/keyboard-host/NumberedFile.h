#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

// A file this process has just created, open for writing.
struct NumberedFile {
  std::filesystem::path path;
  int fd = -1;
};

// Creates `stem-N.ext` in `folder` for the first N from 1 whose name is free, so that files of
// earlier runs are kept. Each name is taken with O_EXCL and O_NOFOLLOW: two hosts never write
// into one file, and a name already taken by anything (a file, a link, dangling or not) is
// passed over for the next number rather than followed. None, with `error`, when no name can be
// had (the folder is missing or not writable).
std::optional<NumberedFile> createNumberedFile(const std::filesystem::path& folder,
                                               const std::string& stem, const std::string& ext,
                                               mode_t mode, std::string& error);
