#pragma once

#include <cstddef>
#include <string_view>

// Whether the JSON text nests arrays and objects deeper than `limit`. The text need not be valid;
// strings are skipped. Readers of outside files check this before parsing, so that a hostile
// nesting cannot exhaust the stack of a recursive parser or copy.
bool nestsDeeperThan(std::string_view text, std::size_t limit);
